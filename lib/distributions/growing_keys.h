// A key space that grows: the table a growing sampler draws from, made for a
// capacity at or above the key count, and the capacity that a count calls for.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "lib/distributions/hotspot.h"
#include "lib/distributions/key_scramble.h"
#include "lib/distributions/zipf.h"
#include "skewgen/distributions.h"

namespace skewgen::internal {

// Returns the capacity of the Zipf table for n keys: the smallest power of two at
// or above n up to 2^16 (the table's columns, so that a draw costs what a fresh
// table's does, with ranks turned down the only difference), then the next multiple
// of an eighth of the power of two below n, at most 2^63 - 1. Past 2^16 a table
// costs about the same to make whatever its count, so an eighth's growth covers
// that cost while turning down at most an eighth of the draws. A function of n
// alone, so that what a stream draws does not depend on the growths that reached n.
// REQUIRES: 1 <= n <= 2^63 - 1.
uint64_t ZipfCapacity(uint64_t n);

// The largest capacity whose table keeps its head primes' weights for the next.
inline constexpr uint64_t kKeepPrimesUpTo = uint64_t{1} << 20;

// Zipf's law over a table of `capacity` ranks, from which a count n draws by
// turning down the ranks beyond n.
struct GrowingZipf {
  ZipfTable table;  // ranks 1 .. capacity
  uint64_t capacity;
  // InversePower(p, s) of the primes of the table's head, in order, so that a table
  // made again for a larger capacity weighs only the primes it adds; kept up to a
  // capacity of kKeepPrimesUpTo, none beyond.
  std::vector<double> prime_weights;
};

// Returns Zipf's law with exponent s over a table of `capacity` ranks, taking the
// weights of the first primes from `prime_weights` (of the same s), and the memory
// of the table `reuse` where it is given and holds the new one's (as ZipfTable's
// constructor takes it: `reuse` is as it was where this throws).
GrowingZipf MakeGrowingZipfTable(uint64_t capacity, double s, std::vector<double> prime_weights,
                                 ZipfTable* reuse = nullptr);

// The part of a growing sampler that growths within its capacity leave: the kind
// and its table, how keys are numbered, and the scramble of the starting keys.
struct GrowingKeys {
  std::variant<GrowingZipf, Hotspot> kind;  // the hotspot as made, at the first count
  KeyAge likeliest = KeyAge::kOldest;
  // Of the first count's keys 0 .. first_count - 1, where the keys are scrambled.
  std::optional<KeyScramble> scramble;
  uint64_t first_count = 0;
  double s = 0.0;  // Zipf's exponent
};

}  // namespace skewgen::internal
