// The texts of a corpus row's slots, as a tuple line holds them, and their draws:
// the command line's side of the draw engine, which knows values only.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/skew/corpus_row.h"
#include "skewgen/skewgen.h"
#include "tuppleformater/valuetext.h"

// Rows of more slots than a short one (skewgen::kShortRowSlots), but at most this
// many, have a table of their texts in the order of a single slot's draw (see
// CorpusRow::DrawSingleSlots); longer ones are drawn by CorpusRow::DrawLong.
inline constexpr int64_t kDrawTextSlots = int64_t{1} << 14;

// What the texts of one row's draws are made from: a short row's table of its slots'
// texts; a table of them in the order of a single slot's draw for a row of up to
// kDrawTextSlots (384 KiB at most, 144 KiB in narrow cells); or a longer row's texts
// of its runs and of its smallest base values, those of larger ones being written as
// they are drawn (24 KiB and its runs' texts). Made for one row, and valid until it
// changes: the owner of the row drops them then (Clear).
class RowTexts {
 public:
  // Makes the texts of `row`'s draws, unless made(). Returns false, with nothing
  // made, where there is no room for them.
  bool Make(const skewgen::CorpusRow& row);

  // Whether Draw draws the texts of `row` by row.DrawLong, which looks the slots'
  // runs up in the guide that row.MakeRunGuide makes.
  static bool DrawsLong(const skewgen::CorpusRow& row) {
    return !row.DrawsFromTable() && row.length() > kDrawTextSlots;
  }

  // Drops the texts, for a row that changed.
  void Clear();

  // Whether Make has made the texts.
  bool made() const { return made_; }

  // Whether the texts are those of a short row kept in narrow cells (see
  // narrow_table_), as the command line's default row has them.
  bool HasNarrowCells() const { return !narrow_table_.empty() && !in_draw_order_; }

  // Writes the texts of `count` slots of `row`, each with its suffix, back to back at
  // `out`, as a ValueTextList holds them: the slots that row.DrawValues draws with the
  // same engine and pending slots. Returns the end of the last suffix.
  // Requires row.length() >= 1, made() since `row` last changed, and
  // ValueTextListBytes(count) bytes of room at `out`.
  char* Draw(const skewgen::CorpusRow& row, skewgen::Engine* engine,
             skewgen::internal::PendingSlots* pending, char* out, size_t count) const;

  // Draw of texts in narrow cells, inline, so that a caller's loop of tuple lines
  // makes each line's draw in the loop. Requires HasNarrowCells() and what Draw
  // requires.
  [[gnu::always_inline]] char* DrawNarrow(const skewgen::CorpusRow& row, skewgen::Engine* engine,
                                          skewgen::internal::PendingSlots* pending, char* out,
                                          size_t count) const {
    assert(HasNarrowCells());
    const uint64_t* const cells = narrow_table_.data();
    const uint8_t* const sizes = narrow_sizes_.data();
    return row.DrawTableSlots(engine, pending, out, count,
                              [cells, sizes](char* into, uint64_t slot) {
                                std::memcpy(into, &cells[slot], sizeof(uint64_t));
                                return into + sizes[slot];
                              });
  }

 private:
  // Draw of a long row, its base values' texts worked out in `Unsigned` arithmetic,
  // which must hold every base value.
  template <class Unsigned, bool kAlwaysLook>
  char* DrawLong(const skewgen::CorpusRow& row, skewgen::Engine* engine, char* out,
                 size_t count) const;

  bool made_ = false;
  // Whether the tables below are in the order of a single slot's draw (see
  // CorpusRow::DrawSingleSlots) rather than slot by slot.
  bool in_draw_order_ = false;
  // A short row's texts, slot by slot, or a longer one's in the draw's order. Where
  // every text and its suffix fit in 8 bytes, the texts are kept in 8-byte cells
  // with their sizes apart instead (narrow_table_ and narrow_sizes_): a value then
  // moves as one 8-byte copy rather than a 24-byte cell.
  std::vector<ValueText> text_table_;
  std::vector<uint64_t> narrow_table_;
  std::vector<uint8_t> narrow_sizes_;
  // A long row's texts of the base values 0 .. 1023, then those of its runs in the
  // order of row.runs(): one table of a fixed count of base texts, whether the row
  // has that many base values or not, so that a draw keeps no figure for either.
  std::vector<ValueText> kept_texts_;
};
