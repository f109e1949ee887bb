// splitmix64: spreads one 64-bit seed over as many well-mixed words as are asked
// for, the engine's state and a scramble's keys among them.
#pragma once

#include <cstdint>

namespace skewgen::internal {

// Returns the next word of the sequence that *x seeds, and moves *x on. Any seed,
// zero included, gives words that are not all zero.
inline uint64_t SplitMix64(uint64_t* x) {
  *x += 0x9e3779b97f4a7c15;
  uint64_t z = *x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

}  // namespace skewgen::internal
