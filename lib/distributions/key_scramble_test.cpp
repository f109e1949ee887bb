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
  EXPECT_EQ(same, 0);
}

}  // namespace
}  // namespace skewgen::internal
