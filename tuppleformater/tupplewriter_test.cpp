#include "tuppleformater/tupplewriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

namespace {

TEST(FormatTuppleTest, WritesEachValueWithPointZero) {
  struct Case {
    std::vector<int64_t> values;
    std::string_view expected;
  };
  const Case cases[] = {
      {{10, 3, 15}, "10.0,3.0,15.0"},
      {{-9}, "-9.0"},
      {{std::numeric_limits<int64_t>::min(), 0, std::numeric_limits<int64_t>::max()},
       "-9223372036854775808.0,0.0,9223372036854775807.0"},
      {{}, ""},
  };
  // One list for every case, as a run reuses it: nothing of a longer line before
  // may show in a shorter one.
  ValueTextList list;
  ASSERT_TRUE(list.Reserve(3));
  for (const Case& c : cases) {
    list.Clear();
    for (const int64_t value : c.values) list.Append(MakeValueText(value));
    EXPECT_EQ(FormatTupple(list), c.expected);
  }
}

}  // namespace
