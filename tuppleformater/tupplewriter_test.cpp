#include "tuppleformater/tupplewriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FormatTuppleTest, WritesEachValueWithPointZero) {
  struct Case {
    std::vector<std::string_view> input;
    std::string_view expected;
  };
  const Case cases[] = {
      {{"10", "3", "15"}, "10.0,3.0,15.0"},
      {{"-9"}, "-9.0"},
      {{"0", "-9223372036854775808"}, "0.0,-9223372036854775808.0"},
  };
  std::string line = "left over from an earlier line";
  for (const Case& c : cases) {
    FormatTupple(c.input, &line);
    EXPECT_EQ(line, c.expected);
  }
}

}  // namespace
