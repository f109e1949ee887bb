// A seeded bijection of the keys 0 .. n - 1, so that a distribution's likeliest
// keys are spread over its whole range rather than packed at its start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace skewgen::internal {

// A permutation of 0 .. 2^b - 1 (the smallest power of two not below n) made of
// four rounds of an odd multiplication, an addition and a right xorshift, each a
// bijection of b-bit words, with round keys spread from the seed by splitmix64;
// restricted to 0 .. n - 1 by walking its cycles until a value below n comes up,
// which takes fewer than two steps on average.
class KeyScramble {
 public:
  // REQUIRES: n >= 1.
  KeyScramble(uint64_t n, uint64_t seed);

  // Returns the key that `rank` maps to. REQUIRES: rank < n.
  uint64_t Forward(uint64_t rank) const {
    uint64_t x = Permute(rank);
    while (x >= n_) x = Permute(x);
    return x;
  }

  // Replaces each rank of `values` by its key, as Forward does, in passes over all of
  // them rather than a walk a value: one that turns every value once, which the
  // compiler makes vector code, and then passes over those still out of range, with
  // no branch on a walk's length to mispredict. REQUIRES: each rank below n, at most
  // kBatch of them.
  static constexpr size_t kBatch = 256;
  void ForwardAll(std::span<int64_t> values) const;

  // Returns the rank that maps to `key`: Inverse(Forward(x)) == x. REQUIRES: key < n.
  uint64_t Inverse(uint64_t key) const;

 private:
  static constexpr int kRounds = 4;

  uint64_t Permute(uint64_t x) const {
    for (int i = 0; i < kRounds; ++i) {
      x = (x * multiplier_[i] + addend_[i]) & mask_;
      x ^= x >> shift_;
    }
    return x;
  }
  uint64_t Unpermute(uint64_t x) const;

  uint64_t n_;
  uint64_t mask_;  // 2^b - 1
  int bits_;
  int shift_;
  std::array<uint64_t, kRounds> multiplier_{};
  std::array<uint64_t, kRounds> inverse_{};
  std::array<uint64_t, kRounds> addend_{};
};

}  // namespace skewgen::internal
