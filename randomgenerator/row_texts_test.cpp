#include "randomgenerator/row_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using skewgen::CorpusRow;
using skewgen::Engine;
using skewgen::internal::PendingSlots;

struct TextCase {
  int64_t bound;
  int64_t repeats;
  std::vector<std::pair<int64_t, double>> blocks;  // value and share, in this order
};

// Rows whose texts are kept each way: narrow cells up to texts of exactly 8 bytes
// with their suffix ("-9999.0,", "99999.0,"), a wide table from 9 ("999999.0,"),
// and long rows, with base values below and past the texts they keep, in 32-bit
// arithmetic and past it.
const TextCase kTextCases[] = {
    {20, 20, {{10, 1.11 / 20}, {15, 1.33 / 20}}},  // the command line's default row
    {30, 4, {{-9999, 0.1}, {99999, 0.2}}},         // narrow: 8 bytes
    {30, 4, {{99999, 0.1}, {999999, 0.2}}},        // wide: 9 bytes
    {30, 4, {{-99999, 0.1}}},                      // wide: 9 bytes, negative
    {99999, 1, {}},                                // long, narrow-sized texts
    {100000, 1, {}},                               // long, the largest base 8 bytes
    {4096, 1, {{-3, 0.25}}},                       // the longest table, base 7 bytes
    {2048, 3, {{7, 0.3}, {-123456789012, 0.2}}},   // long, runs past the first repetition
    {1000000, 20, {{-5, 0.01}, {5, 0.02}}},        // long, runs in the first repetition
    {int64_t{1} << 40, 10, {{7, 1e-12}}},          // long, bases past 32 bits
};

std::string Name(const TextCase& c) {
  return std::to_string(c.bound) + "x" + std::to_string(c.repeats);
}

// The texts a row's draws write are the texts of the values it draws from the same
// engine, each with its suffix, back to back, within exactly the room a list has,
// however the stream is cut (the sanitizer build sees any byte written past it).
TEST(RowTextsTest, DrawsTheTextsOfTheValuesDrawn) {
  for (const TextCase& c : kTextCases) {
    CorpusRow row = *CorpusRow::Make(c.bound, c.repeats);
    int64_t lastSkewIndex = 0;
    for (const auto& [value, share] : c.blocks) {
      ASSERT_EQ(skewgen::ApplySkewBlock(&row, &lastSkewIndex, value, share),
                skewgen::SkewBlock::kApplied)
          << Name(c);
    }
    ASSERT_TRUE(row.MakeValueBuffers());
    RowTexts texts;
    ASSERT_TRUE(texts.Make(row));
    EXPECT_TRUE(texts.made());
    Engine engine(12345);
    Engine text_engine(12345);
    PendingSlots pending;
    PendingSlots text_pending;
    for (const size_t width : {10, 10, 3, 1, 7, 5000, 2, 9}) {
      std::vector<int64_t> values(width);
      row.DrawValues(&engine, &pending, values.data(), width);
      std::vector<char> room(ValueTextListBytes(width));
      const char* const end = texts.Draw(row, &text_engine, &text_pending, room.data(), width);
      std::string expected;
      for (const int64_t value : values) expected += std::to_string(value) + ".0,";
      ASSERT_EQ(std::string_view(room.data(), static_cast<size_t>(end - room.data())), expected)
          << Name(c) << ", draw of " << width;
    }
  }
}

// Narrow cells hold a text and its suffix in 8 bytes: a row whose every text fits
// them has them, one with a single text of 9 bytes does not.
TEST(RowTextsTest, NarrowCellsUpToEightBytes) {
  const struct {
    int64_t value;
    bool narrow;
  } cases[] = {{-9999, true}, {99999, true}, {-99999, false}, {999999, false}};
  for (const auto& [value, narrow] : cases) {
    CorpusRow row = *CorpusRow::Make(20, 20);
    int64_t lastSkewIndex = 0;
    ASSERT_EQ(skewgen::ApplySkewBlock(&row, &lastSkewIndex, value, 0.01),
              skewgen::SkewBlock::kApplied);
    RowTexts texts;
    ASSERT_TRUE(texts.Make(row));
    EXPECT_EQ(texts.HasNarrowCells(), narrow) << value;
    texts.Clear();
    EXPECT_FALSE(texts.made());
    EXPECT_FALSE(texts.HasNarrowCells());
  }
}

}  // namespace
