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

// The longest texts fill a list's room exactly: a cell copy at the last text reaches
// its last byte (the sanitizer build sees any byte past it), and texts written in
// place and appended cells make the same bytes.
TEST(ValueTextListTest, LongestTextsFitItsRoom) {
  constexpr size_t kCount = 4;
  ValueTextList list;
  ASSERT_TRUE(list.Reserve(kCount));
  const std::string longest = "-9223372036854775808.0,";
  for (size_t i = 0; i < kCount; ++i)
    list.Append(MakeValueText(std::numeric_limits<int64_t>::min()));
  std::string expected;
  for (size_t i = 0; i < kCount; ++i) expected += longest;
  EXPECT_EQ(list.bytes(), expected);
  EXPECT_EQ(list.bytes().size() + 1, ValueTextListBytes(kCount));

  ASSERT_TRUE(list.Reserve(kCount));  // room made again, and the list emptied
  EXPECT_EQ(list.bytes(), "");
  char* out = list.data();
  out = WriteValueTextAt(std::numeric_limits<uint64_t>::max(), out);
  out = CopyValueText(MakeValueText(7), out);
  list.Written(out, 2);
  EXPECT_EQ(list.bytes(), "18446744073709551615.0,7.0,");
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
