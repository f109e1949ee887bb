#include "lib/distributions/key_scramble.h"

#include <bit>
#include <cassert>

#include "lib/engine/splitmix.h"

namespace skewgen::internal {

namespace {

// Returns the inverse of the odd `m` modulo 2^64, by Newton's iteration: each step
// doubles the bits that are right, from the 3 of m itself.
uint64_t InverseOdd(uint64_t m) {
  uint64_t inverse = m;
  for (int i = 0; i < 5; ++i) inverse *= 2 - m * inverse;
  return inverse;
}

}  // namespace

KeyScramble::KeyScramble(uint64_t n, uint64_t seed) : n_(n) {
  assert(n >= 1);
  bits_ = n <= 1 ? 0 : 64 - std::countl_zero(n - 1);
  mask_ = bits_ == 64 ? UINT64_MAX : (uint64_t{1} << bits_) - 1;
  shift_ = bits_ <= 1 ? 1 : (bits_ + 1) / 2;
  uint64_t state = seed;
  for (int i = 0; i < kRounds; ++i) {
    multiplier_[i] = SplitMix64(&state) | 1;
    inverse_[i] = InverseOdd(multiplier_[i]);
    addend_[i] = SplitMix64(&state);
  }
}

uint64_t KeyScramble::Unpermute(uint64_t x) const {
  for (int i = kRounds - 1; i >= 0; --i) {
    // x ^= x >> shift undone: each pass makes another `shift` bits right.
    uint64_t y = x;
    for (int done = shift_; done < bits_; done += shift_) y = x ^ (y >> shift_);
    x = ((y - addend_[i]) * inverse_[i]) & mask_;
  }
  return x;
}

uint64_t KeyScramble::Inverse(uint64_t key) const {
  uint64_t x = Unpermute(key);
  while (x >= n_) x = Unpermute(x);
  return x;
}

}  // namespace skewgen::internal
