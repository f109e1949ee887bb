#include "lib/distributions/key_scramble.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <span>

#include "lib/engine/splitmix.h"
#include "lib/util/vector_versions.h"

namespace skewgen::internal {

namespace {

// Returns the inverse of the odd `m` modulo 2^64, by Newton's iteration: each step
// doubles the bits that are right, from the 3 of m itself.
uint64_t InverseOdd(uint64_t m) {
  uint64_t inverse = m;
  for (int i = 0; i < 5; ++i) inverse *= 2 - m * inverse;
  return inverse;
}

// The passes of PermuteAll below come in versions for wider vectors
// (SKEWGEN_VECTOR_VERSIONS): 64-bit multiplies of a vector at once.

// The rounds of a permutation, as values of their own, which stores to the values the
// rounds turn cannot alias.
struct Rounds {
  std::array<uint64_t, 4> multiplier;
  std::array<uint64_t, 4> addend;
  uint64_t mask;
  int shift;
};

// One pass of the rounds over kCount values in place, x = Permute(x) each: a loop of a
// fixed count and no branch, which the compiler makes vector code even where it
// vectorizes only such loops.
template <size_t kCount>
[[gnu::always_inline]] inline void PermuteEach(const Rounds& rounds, int64_t* values) {
  const Rounds k = rounds;
  for (size_t i = 0; i < kCount; ++i) {
    auto v = static_cast<uint64_t>(values[i]);
    for (int round = 0; round < 4; ++round) {
      v = (v * k.multiplier[round] + k.addend[round]) & k.mask;
      v ^= v >> k.shift;
    }
    values[i] = static_cast<int64_t>(v);
  }
}

// PermuteEach of a whole batch, and of the 32 values a sampler draws ahead.
SKEWGEN_VECTOR_VERSIONS void PermuteBatch(const Rounds& rounds, int64_t* values) {
  PermuteEach<KeyScramble::kBatch>(rounds, values);
}
SKEWGEN_VECTOR_VERSIONS void Permute32(const Rounds& rounds, int64_t* values) {
  PermuteEach<32>(rounds, values);
}

// Sets bit i % 64 of word i / 64 of marks where values[i] >= n, for a whole batch, in a
// loop of a fixed count.
SKEWGEN_VECTOR_VERSIONS void MarkOutOfRange(const int64_t* values, uint64_t n, uint64_t* marks) {
  for (size_t word = 0; word < KeyScramble::kBatch / 64; ++word) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 64; ++i) {
      bits |= static_cast<uint64_t>(static_cast<uint64_t>(values[word * 64 + i]) >= n) << i;
    }
    marks[word] = bits;
  }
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

void KeyScramble::ForwardAll(std::span<int64_t> values) const {
  static_assert(kRounds == 4);
  assert(values.size() <= kBatch);
  // A whole batch, or the 32 values a sampler draws ahead, in one pass; what is left of
  // a smaller fill value by value.
  const Rounds rounds{multiplier_, addend_, mask_, shift_};
  size_t done = 0;
  if (values.size() == kBatch) {
    PermuteBatch(rounds, values.data());
    done = kBatch;
  }
  for (; done + 32 <= values.size(); done += 32) Permute32(rounds, values.data() + done);
  for (; done < values.size(); ++done) {
    values[done] = static_cast<int64_t>(Permute(static_cast<uint64_t>(values[done])));
  }
  // The values still out of range, marked 64 to a word without a branch.
  std::array<uint64_t, kBatch / 64> out_of_range{};
  if (values.size() == kBatch) {
    MarkOutOfRange(values.data(), n_, out_of_range.data());
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      out_of_range[i / 64] |= static_cast<uint64_t>(static_cast<uint64_t>(values[i]) >= n_)
                              << (i % 64);
    }
  }
  // Those are gathered, turned again in passes of 32 together, and put back where they
  // came into range, until none is left. The arrays are written before they are read,
  // as far as they are, not cleared first: that would cost more than the walk where
  // few values walk on.
  std::array<uint16_t, kBatch> at;
  std::array<int64_t, kBatch + 31> walked;
  size_t count = 0;
  for (size_t word = 0; word < out_of_range.size(); ++word) {
    for (uint64_t bits = out_of_range[word]; bits != 0; bits &= bits - 1) {
      const size_t i = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      at[count] = static_cast<uint16_t>(i);
      walked[count++] = values[i];
    }
  }
  while (count > 0) {
    // The last pass of 32 turns values past the count too, which are then dropped.
    std::fill(walked.begin() + static_cast<std::ptrdiff_t>(count),
              walked.begin() + static_cast<std::ptrdiff_t>((count + 31) / 32 * 32), 0);
    for (size_t j = 0; j < count; j += 32) Permute32(rounds, walked.data() + j);
    size_t still = 0;
    for (size_t j = 0; j < count; ++j) {
      values[at[j]] = walked[j];
      at[still] = at[j];
      walked[still] = walked[j];
      still += static_cast<uint64_t>(walked[j]) >= n_ ? 1 : 0;
    }
    count = still;
  }
}

}  // namespace skewgen::internal
