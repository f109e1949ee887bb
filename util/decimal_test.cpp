/*
 * Checks the decimal text of signed and unsigned values at zero, in the ordinary range and at the
 * type limits, and that new text lands after existing text.
 */
#include "util/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(AppendDecimalTest, Signed) {
  struct Case {
    int64_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-9, "-9"},
      {1000, "1000"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    // The prefix would vanish if the call assigned to the string instead of appending.
    std::string out = "x=";
    AppendDecimal(c.value, &out);
    EXPECT_EQ(out, std::string("x=") + c.text);
    EXPECT_EQ(DecimalText(c.value), c.text);
  }
}

TEST(AppendDecimalTest, Unsigned) {
  std::string out;
  AppendDecimal(uint64_t{0}, &out);
  out.push_back(',');
  AppendDecimal(uint64_t{22111100}, &out);
  out.push_back(',');
  AppendDecimal(std::numeric_limits<uint64_t>::max(), &out);
  EXPECT_EQ(out, "0,22111100,18446744073709551615");
}

}  // namespace
