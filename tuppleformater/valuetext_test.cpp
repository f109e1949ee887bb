#include "tuppleformater/valuetext.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// The text and the suffix that follows it in the cell.
std::string_view WithSuffix(const ValueText& cell) {
  return {cell.digits, cell.size + kValueTextSuffix.size()};
}

TEST(ValueTextTest, WriteMatchesMake) {
  // Every length, at both of its edges, and the extremes.
  std::vector<uint64_t> values = {0, std::numeric_limits<uint64_t>::max(),
                                  uint64_t{std::numeric_limits<int64_t>::max()}};
  for (uint64_t power = 1; power <= 1000000000000000000; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, 9 * power, 5 * power + 7});
  }
  for (const uint64_t value : values) {
    ValueText cell;
    std::memset(cell.digits, '#', sizeof cell.digits);
    WriteValueText(value, &cell);
    EXPECT_EQ(cell.view(), std::to_string(value));
    EXPECT_EQ(WithSuffix(cell), std::to_string(value) + ".0,");
    if (value <= uint64_t{std::numeric_limits<int64_t>::max()}) {
      EXPECT_EQ(cell.view(), MakeValueText(static_cast<int64_t>(value)).view());
    }
  }
  EXPECT_EQ(WithSuffix(MakeValueText(std::numeric_limits<int64_t>::min())),
            "-9223372036854775808.0,");
  EXPECT_EQ(WithSuffix(MakeValueText(-9)), "-9.0,");
  EXPECT_EQ(WithSuffix(ValueText{}), ".0,");  // an empty cell is the empty text
}

}  // namespace
