#include "encode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Same values, and shares equal to within a few units in the last place.
void ExpectSkewMap(const SkewMap& actual, const SkewMap& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [value, percent] : expected) {
    ASSERT_TRUE(actual.contains(value)) << value;
    EXPECT_DOUBLE_EQ(actual.at(value), percent) << value;
  }
}

TEST(EncodeTest, DefaultSeedStopsAtTheFirstRepeatedValue) {
  // 22111100 rotates to 707555200: pairs 70, 75, 55, 20 give 10, 15, then 15 again.
  const SkewMap skewmap = encode(22111100, 20, 20);
  ASSERT_EQ(skewmap.size(), 2u);
  EXPECT_DOUBLE_EQ(skewmap.at(10), 0.0555);
  EXPECT_DOUBLE_EQ(skewmap.at(15), 0.0665);
}

TEST(EncodeTest, BoundsFoldPairsIntoFewerValues) {
  ExpectSkewMap(encode(22111100, 5, 20), {{0, 0.222}});
  // A share above 1 is legal here; the generator refuses to apply it.
  ExpectSkewMap(encode(22111100, 1, 20), {{0, 1.11}});
  ExpectSkewMap(encode(22111100, -1, 20), {{0, -1.11}});
}

TEST(EncodeTest, FactorFollowsTheCharacterOffset) {
  // 385802 rotates to 12345664: an even-length text never reads its last pair.
  ExpectSkewMap(encode(385802, 100, 20), {{12, 0.0111}, {34, 0.0133}, {56, 0.0155}});
}

TEST(EncodeTest, SeedWithBit58SetGivesANegativeValue) {
  // 2^58 rotates onto the sign bit: "-9223372036854775808", first pair "-9".
  const SkewMap skewmap = encode(uint64_t{1} << 58, 20, 20);
  ASSERT_TRUE(skewmap.contains(-9));
  EXPECT_DOUBLE_EQ(skewmap.at(-9), 0.0555);
  for (const auto& [value, percent] : skewmap) {
    EXPECT_GT(value, -20);
    EXPECT_LT(value, 20);
  }
}

TEST(EncodeTest, ShortRotatedTexts) {
  for (uint64_t seed = 0; seed <= 3; ++seed) EXPECT_TRUE(encode(seed, 20, 20).empty()) << seed;
  // 4 rotates to "128": one pair.
  ExpectSkewMap(encode(4, 20, 20), {{12, 0.0555}});
  EXPECT_TRUE(encode(22111100, 0, 20).empty());
}

TEST(EncodeTest, TenDecimalsGiveTheNearestDouble) {
  EXPECT_EQ(encode(22111100, 20, 10).at(10), 0.0555);
}

TEST(RoundFloatTest, RoundsHalvesAwayFromZero) {
  struct Case {
    double val;
    uint64_t precision;
    double expected;
  };
  const Case cases[] = {
      {0.5, 0, 1.0},         {-0.5, 0, -1.0},   {2.5, 0, 3.0},       {0.05551, 3, 0.056},
      {-0.05551, 3, -0.056}, {0.0665, 2, 0.07}, {123.456, 1, 123.5}, {1e300, 5, 1e300 * 1e5 / 1e5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundFloat(c.val, c.precision), c.expected) << c.val << " at " << c.precision;
  }
}

TEST(RoundFloatTest, LargeProductsAreOnlyScaled) {
  // From 2^52 on the rounding has nothing to do: only the multiply and divide remain.
  const double val = 1.11 / 20;
  EXPECT_EQ(roundFloat(val, 17), val * 1e17 / 1e17);
  EXPECT_EQ(roundFloat(val, 299), val * 1e299 / 1e299);
}

}  // namespace
