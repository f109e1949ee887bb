#include "keys/map_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skewgen_keys {
namespace {

TEST(ParseMapFileTest, ReadsEntriesBlanksCommentsAndLineEnds) {
  std::string error;
  const std::optional<MapFile> file = ParseMapFile(
      "# key,share\n"
      "5,0.25\r\n"
      "\n"
      "  -3 ,\t1e-2  \n"
      "   \n"
      "9223372036854775807,0\n"
      "7,0.5",
      "m.csv", &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->map, (skewgen::SkewMap{{5, 0.25}, {-3, 0.01}, {INT64_MAX, 0.0}, {7, 0.5}}));
  EXPECT_EQ(file->line_of.at(5), 2U);
  EXPECT_EQ(file->line_of.at(-3), 4U);
  EXPECT_EQ(file->line_of.at(7), 7U);
  EXPECT_TRUE(ParseMapFile("", "empty", &error)->map.empty());
}

TEST(ParseHistogramFileTest, KeepsTheEntriesInOrderWithWhereEachIs) {
  std::string error;
  const std::optional<HistogramFile> file =
      ParseHistogramFile("# key,weight\n17,1200\r\n\n  3 ,\t8e1\n17, -5\n", "h.csv", &error);
  ASSERT_TRUE(file) << error;
  // A key listed twice and a negative weight are the library's to refuse.
  EXPECT_EQ(file->keys, (std::vector<int64_t>{17, 3, 17}));
  EXPECT_EQ(file->weights, (std::vector<double>{1200, 80, -5}));
  ASSERT_EQ(file->places.size(), 3U);
  EXPECT_EQ(file->places[1].line, 4U);
  EXPECT_EQ(file->places[1].key_column, 3U);
  EXPECT_EQ(file->places[1].weight_column, 7U);
  EXPECT_EQ(file->places[2].weight_column, 5U);
  // What the map's reader refuses, in a weight's words.
  EXPECT_FALSE(ParseHistogramFile("1,0.5\n2,many\n", "h", &error));
  EXPECT_EQ(error, "h:2:3: expected a weight, a number of at least 0");
  EXPECT_FALSE(ParseHistogramFile("1;2\n", "h", &error));
  EXPECT_EQ(error, "h:1:2: expected ',' and a weight after the key");
}

TEST(ParseMapFileTest, NamesTheFileLineAndColumnOfWhatItRefuses) {
  using std::string_view_literals::operator""sv;
  struct Case {
    std::string_view text;
    const char* error;
  };
  for (const Case& c : {
           Case{"x,0.5\n", "m:1:1: expected a key, an integer, then ',' and a share"},
           Case{"1,0.5\n12a,0.5\n", "m:2:3: expected ',' and a share after the key"},
           Case{"1 0.5\n", "m:1:3: expected ',' and a share after the key"},
           Case{"1\n", "m:1:2: expected ',' and a share after the key"},
           Case{"1,\n", "m:1:3: expected a share, a number from 0 to 1"},
           Case{"1,half\n", "m:1:3: expected a share, a number from 0 to 1"},
           Case{"1,0.5x\n", "m:1:6: expected the end of the line after the share"},
           Case{"1,+0.5\n", "m:1:3: expected a share, a number from 0 to 1"},
           Case{"1,0.5,2\n", "m:1:6: expected the end of the line after the share"},
           Case{"1,0.5 2\n", "m:1:7: expected the end of the line after the share"},
           Case{"3;0.1\n", "m:1:2: expected ',' and a share after the key"},
           Case{"-,0.1\n", "m:1:1: expected a key, an integer, then ',' and a share"},
           Case{"99999999999999999999,0.5\n",
                "m:1:1: the key is outside -9223372036854775808 .. 9223372036854775807"},
           Case{"1,0.5\n2,0.1\n1,0.2\n", "m:3:1: key 1 is given again (first on line 1)"},
           Case{"1,0.5\0\n"sv, "m:1:6: expected the end of the line after the share"},
       }) {
    std::string error;
    EXPECT_FALSE(ParseMapFile(c.text, "m", &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseMapFileTest, LeavesTheShareToTheLibrary) {
  // Numbers all: the library says which it takes.
  std::string error;
  const std::optional<MapFile> file =
      ParseMapFile("1,1.5\n2,-0.5\n3,nan\n4,inf\n5,1e-400\n", "m", &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->map.at(1), 1.5);
  EXPECT_EQ(file->map.at(5), 0.0);
}

}  // namespace
}  // namespace skewgen_keys
