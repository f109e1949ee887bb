/*
 * Checks unsigned decimal writing against std::to_string and, where the value fits int64_t,
 * against MakeValueText, mostly around powers of ten.
 */
#include "valuetext.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(ValueTextTest, WriteMatchesMake) {
  // Every length, at both of its edges, and the extremes.
  std::vector<uint64_t> values = {0, std::numeric_limits<uint64_t>::max(),
                                  uint64_t{std::numeric_limits<int64_t>::max()}};
  // The last step reaches 10^19, which still fits uint64_t, so the loop ends without wrapping.
  for (uint64_t power = 1; power <= 1000000000000000000; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, 9 * power, 5 * power + 7});
  }
  for (const uint64_t value : values) {
    ValueText cell;
    // A '#' shows up in view() if size counts a byte that was never written.
    std::memset(cell.digits, '#', sizeof cell.digits);
    WriteValueText(value, &cell);
    EXPECT_EQ(cell.view(), std::to_string(value));
    // Above this the cast would go negative: 2^64 - 1 would give "-1".
    if (value <= uint64_t{std::numeric_limits<int64_t>::max()}) {
      EXPECT_EQ(cell.view(), MakeValueText(static_cast<int64_t>(value)).view());
    }
  }
  EXPECT_EQ(MakeValueText(std::numeric_limits<int64_t>::min()).view(), "-9223372036854775808");
}

}  // namespace
