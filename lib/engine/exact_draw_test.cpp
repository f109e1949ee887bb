#include "lib/engine/exact_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/test_support.h"

namespace skewgen::internal {
namespace {

TEST(ExactDrawTest, UniformBelowTurnsDownTheUnevenRemainder) {
  // Bound 3: 2^64 mod 3 = 1 word of low half 0 is turned down, and no other.
  SequenceEngine words({0, 5, uint64_t{1} << 63});
  EXPECT_EQ(UniformBelow(3, words), 0u);  // 0 turned down; 5 x 3 has high half 0, low 15
  EXPECT_EQ(words.used(), 2u);
  EXPECT_EQ(UniformBelow(3, words), 1u);  // 2^63 x 3 = 1.5 x 2^64
  SequenceEngine top({UINT64_MAX});
  EXPECT_EQ(UniformBelow(UINT64_MAX, top), UINT64_MAX - 1);
  SequenceEngine one({0});
  EXPECT_EQ(UniformBelow(1, one), 0u);  // a bound of 1 turns nothing down
}

TEST(ExactDrawTest, BernoulliComparesTheUniformsBitsWithTheDouble) {
  struct Case {
    double p;
    std::vector<uint64_t> words;
    bool expected;
    size_t used;
  };
  const uint64_t half = uint64_t{1} << 63;
  const Case cases[] = {
      {0.0, {}, false, 0},
      {1.0, {}, true, 0},
      {0.5, {half - 1}, true, 1},
      {0.5, {half}, false, 1},
      // 0.75 = 0.11 in binary: U below it while its word is below 3 x 2^62.
      {0.75, {3 * (half / 2) - 1}, true, 1},
      {0.75, {3 * (half / 2)}, false, 1},
      // 2^-3: the word's first 2 bits 0, then the 64 bits after them below 2^63.
      {0.125, {uint64_t{1} << 62}, false, 1},
      {0.125, {uint64_t{1} << 61, 0}, false, 2},
      {0.125, {(uint64_t{1} << 61) - 1, 0}, true, 2},
      {0.125, {(uint64_t{1} << 61) - 1, UINT64_MAX}, true, 2},
      // 2^-70: a first word of 0, then 5 zero bits, then 64 bits below 2^63.
      {0x1p-70, {1}, false, 1},
      {0x1p-70, {0, (uint64_t{1} << 58) - 1, 0}, true, 3},
      {0x1p-70, {0, uint64_t{1} << 58, 0}, false, 3},
      {0x1p-70, {0, uint64_t{1} << 59}, false, 2},
      // The smallest subnormal, 2^-1074: 16 words of 0, then 49 zero bits and one more.
      {0x1p-1074, std::vector<uint64_t>(18, 0), true, 18},
  };
  for (const Case& c : cases) {
    SequenceEngine words(c.words);
    EXPECT_EQ(BernoulliExact(c.p, words), c.expected) << c.p;
    EXPECT_EQ(words.used(), c.used) << c.p;
  }
}

}  // namespace
}  // namespace skewgen::internal
