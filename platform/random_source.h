// A seedable source of uniformly distributed unsigned 64-bit values: xoshiro256**,
// its state spread from the seed by splitmix64.
#pragma once

#include <bit>
#include <cstdint>

class RandomSource {
 public:
  explicit RandomSource(int64_t seed) {
    auto x = static_cast<uint64_t>(seed);
    for (uint64_t& word : state_) word = SplitMix64(&x);
  }

  // Folds `value` into the state, so that sources seeded alike but mixed with
  // different values (a process id, bytes from the kernel) give different streams.
  void Mix(uint64_t value) {
    uint64_t x = value;
    uint64_t any = 0;
    for (uint64_t& word : state_) {
      word ^= SplitMix64(&x);
      any |= word;
    }
    if (any == 0) state_[0] = 1;  // xoshiro's one state that never leaves itself
  }

  uint64_t Next() {
    const uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = std::rotl(state_[3], 45);
    return result;
  }

 private:
  // splitmix64: any seed, zero included, gives words that are not all zero.
  static uint64_t SplitMix64(uint64_t* x) {
    *x += 0x9e3779b97f4a7c15;
    uint64_t z = *x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  uint64_t state_[4];
};
