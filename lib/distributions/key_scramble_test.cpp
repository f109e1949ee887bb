/*
 * Checks the seeded key permutation against its own promises rather than against stored keys.
 * Forward has to stay in range and hit no key twice, Inverse has to lead back to the rank, and
 * ForwardAll has to agree with Forward value for value. The last test looks at the spread of the
 * first ranks, which a bijection alone does not give.
 */
#include "lib/distributions/key_scramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "skewgen/skewgen.h"
#include "tests/test_support.h"

namespace skewgen::internal {
namespace {

TEST(KeyScrambleTest, ABijectionOfEverySmallRange) {
  for (uint64_t n = 1; n <= 1100; n += n < 80 ? 1 : 37) {
    for (const uint64_t seed : {0, 1, 22111100}) {
      const KeyScramble scramble(n, seed);
      std::vector<bool> seen(n, false);
      // n ranks giving n different keys below n leave no key out, so this loop proves the map onto
      // as well as one-to-one.
      for (uint64_t rank = 0; rank < n; ++rank) {
        const uint64_t key = scramble.Forward(rank);
        ASSERT_LT(key, n) << n;
        ASSERT_FALSE(seen[key]) << "n " << n << " seed " << seed << ": key " << key << " twice";
        seen[key] = true;
        ASSERT_EQ(scramble.Inverse(key), rank) << n;
      }
    }
  }
}

TEST(KeyScrambleTest, InverseUndoesForwardOnLargeRanges) {
  Engine engine(5);
  // 2^32 fills its 32-bit words and never walks, while 2^32 + 1 needs 33 bits, so nearly half of
  // the permuted values are out of range and walk on.
  for (const uint64_t n : {uint64_t{1} << 32, (uint64_t{1} << 32) + 1, uint64_t{1000000000},
                           uint64_t{9223372036854775807}}) {
    const KeyScramble scramble(n, 42);
    for (int i = 0; i < 2000; ++i) {
      const uint64_t rank = engine() % n;
      const uint64_t key = scramble.Forward(rank);
      ASSERT_LT(key, n);
      ASSERT_EQ(scramble.Inverse(key), rank) << n;
    }
  }
}

TEST(KeyScrambleTest, ForwardAllMapsAsForwardDoes) {
  // Ranges where few, half or none of the values walk on, and batches of every path:
  // whole, in 32s, in 32s and a rest, a few.
  Engine engine(9);
  // At 2^64 - 1, ranks from 2^63 up are negative as int64_t, so a signed range check in ForwardAll
  // would fail here.
  for (const uint64_t n :
       {uint64_t{1}, uint64_t{3}, uint64_t{1000}, uint64_t{1025}, uint64_t{1000000000},
        (uint64_t{1} << 30) + 1, uint64_t{1} << 40, uint64_t{9223372036854775807}, ~uint64_t{0}}) {
    const KeyScramble scramble(n, 1234);
    for (const size_t size :
         {KeyScramble::kBatch, size_t{32}, size_t{100}, size_t{7}, size_t{1}, size_t{0}}) {
      for (int turn = 0; turn < 20; ++turn) {
        std::vector<int64_t> values(size);
        for (int64_t& value : values) value = static_cast<int64_t>(engine() % n);
        // ForwardAll overwrites its input, so the ranks are kept for Forward.
        const std::vector<int64_t> ranks = values;
        scramble.ForwardAll(values);
        for (size_t i = 0; i < size; ++i) {
          ASSERT_EQ(static_cast<uint64_t>(values[i]),
                    scramble.Forward(static_cast<uint64_t>(ranks[i])))
              << "n " << n << " size " << size << " value " << i;
        }
      }
    }
  }
}

TEST(KeyScrambleTest, SpreadsTheLikeliestRanks) {
  // The first ranks land all over the range, and other seeds put them elsewhere.
  const uint64_t n = 1000000000;
  const KeyScramble scramble(n, 7);
  const KeyScramble other(n, 8);
  double in_first_tenth = 0;
  int same = 0;
  for (uint64_t rank = 0; rank < 1000; ++rank) {
    in_first_tenth += scramble.Forward(rank) < n / 10 ? 1 : 0;
    same += scramble.Forward(rank) == other.Forward(rank) ? 1 : 0;
  }
  EXPECT_LT(ChiSquare({in_first_tenth, 1000 - in_first_tenth}, {100, 900}), ChiSquareLimit(1))
      << in_first_tenth;
  // Two unrelated maps would agree on a given rank about once in 10^9, so even one match in 1000
  // is suspect.
  EXPECT_EQ(same, 0);
}

}  // namespace
}  // namespace skewgen::internal
