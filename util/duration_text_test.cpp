/*
 * Compares whole duration strings with literal ones, in tables that step across the unit changes,
 * then for negative values and both ends of the 64-bit range.
 */
#include "util/duration_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct DurationCase {
  int64_t nanoseconds;
  const char* expected;
};

TEST(DurationTextTest, Units) {
  // Neighbours such as 999 and 1000 sit on either side of a unit change. 1010 leaves a remainder
  // of 010 out of three decimals, which must lose its trailing zero but keep the leading one:
  // 1.01.
  const DurationCase kCases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\xc2\xb5s"},
      {1001, "1.001\xc2\xb5s"},
      {1010, "1.01\xc2\xb5s"},
      {10000, "10\xc2\xb5s"},
      {850000, "850\xc2\xb5s"},
      {999999, "999.999\xc2\xb5s"},
      {1000000, "1ms"},
      {1234567, "1.234567ms"},
      {100000000, "100ms"},
      {999999999, "999.999999ms"},
      {1000000000, "1s"},
      {1000000001, "1.000000001s"},
      {2500000000, "2.5s"},
      {10000000000, "10s"},
      {59999999999, "59.999999999s"},
      {60000000000, "1m0s"},
      {63250000000, "1m3.25s"},
      {600000000000, "10m0s"},
      {3599999999999, "59m59.999999999s"},
      {3600000000000, "1h0m0s"},
      {3605000000000, "1h0m5s"},
      {3660100000000, "1h1m0.1s"},
      {360000000000000, "100h0m0s"},
  };
  for (const DurationCase& c : kCases) {
    EXPECT_EQ(DurationText(c.nanoseconds), c.expected) << c.nanoseconds;
  }
}

TEST(DurationTextTest, Negative) {
  const DurationCase kCases[] = {
      {-1, "-1ns"},
      {-1500, "-1.5\xc2\xb5s"},
      {-2500000000, "-2.5s"},
      {-3605000000000, "-1h0m5s"},
  };
  for (const DurationCase& c : kCases) {
    EXPECT_EQ(DurationText(c.nanoseconds), c.expected) << c.nanoseconds;
  }
}

TEST(DurationTextTest, Extremes) {
  // 9223372036 whole seconds are 2562047 hours and 2836 seconds, hence 47m16s. The minimum is one
  // nanosecond larger in magnitude.
  EXPECT_EQ(DurationText(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s");
  EXPECT_EQ(DurationText(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s");
}

}  // namespace
