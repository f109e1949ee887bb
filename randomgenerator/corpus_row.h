// The draw engine: one corpus row, computed rather than stored, the skew blocks
// written over it, and exactly uniform draws of its slots, as values or as texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "randomgenerator/short_row_draw.h"
#include "skewgen/skewgen.h"
#include "tuppleformater/valuetext.h"

namespace skewgen {

// Rows of at most this many slots are drawn from a table of their slots, several
// slots from each random value; longer ones work each slot out. Measured, a table
// of texts this size (96 KiB) beats working the slot out; one of 20 000 slots no
// longer does.
inline constexpr int64_t kShortRowSlots = 4096;

// The refusal of a skew block that would run past the row's end.
inline constexpr std::string_view kOverrange = "overrange of the skew index";

// Returns the number of slots of `repeats` repetitions of `bound` values, or nothing
// when either is negative or the product is more than a row can hold (INT64_MAX).
std::optional<int64_t> CorpusLength(int64_t bound, int64_t repeats);

// Slot p of a row holds the base value p mod bound unless a skew block covers it, so
// the row is its length, its bound and the runs that blocks wrote over it, whatever
// its length. A row keeps at most about 150 KiB besides its runs (its tables of
// values and of texts, when a short row's draws have made them).
class CorpusRow {
 public:
  // Returns the row of `repeats` repetitions of 0 .. bound - 1, or nothing where
  // CorpusLength refuses them. Requires repeats >= 1.
  static std::optional<CorpusRow> Make(int64_t bound, int64_t repeats);

  int64_t length() const { return length_; }
  int64_t bound() const { return bound_; }
  int64_t repeats() const { return static_cast<int64_t>(repeats_); }

  // Returns the value in slot `position`. Requires 0 <= position < length().
  int64_t Value(int64_t position) const;

  // Returns the number of slots that hold `value`.
  int64_t Slots(int64_t value) const;

  // Makes Slots() look its value up rather than walk the runs, until the row next
  // changes.
  void BuildSlotIndex();

  // Returns the smallest and the largest value that some slot holds. Requires
  // length() >= 1.
  int64_t MinValue() const;
  int64_t MaxValue() const;

  // Writes `value` into slots first .. last, over whatever they held. Drops what
  // the draws had made, which the next Make...Buffers call makes again.
  // Requires 0 <= first <= last < length().
  void Overwrite(int64_t first, int64_t last, int64_t value);

  // Whether draws come from a table of the row's slots, several slots from each
  // random value (a short row), or work each slot out, one per random value.
  bool DrawsFromTable() const { return length_ <= kShortRowSlots; }

  // Makes what DrawValues needs. Returns false where there is no room for it.
  bool MakeValueBuffers();

  // Makes what DrawTexts needs. Returns false where there is no room for it.
  bool MakeTextBuffers();

  // Whether MakeTextBuffers has nothing left to make.
  bool TextBuffersReady() const {
    return !DrawsFromTable() || length_ == 0 || !text_table_.empty() || !narrow_table_.empty();
  }

  // Fills out[0 .. count-1] with the values of slots drawn uniformly at random.
  // Slots of a batch that the fill did not use wait in *pending for the next one, so
  // the values drawn do not depend on how a stream is cut into fills.
  // Requires length() >= 1 and MakeValueBuffers() since the row last changed.
  void DrawValues(Engine* engine, internal::PendingSlots* pending, int64_t* out,
                  size_t count) const;

  // As DrawValues, the slots' texts, each with its suffix, written back to back at
  // `out` as a ValueTextList holds them: the same slots for the same engine and
  // pending slots. Returns the end of the last suffix.
  // Requires length() >= 1, MakeTextBuffers() since the row last changed, and
  // ValueTextListBytes(count) bytes of room at `out`.
  char* DrawTexts(Engine* engine, internal::PendingSlots* pending, char* out, size_t count) const;

  // Whether the row keeps its texts in narrow cells (see narrow_table_), as the
  // command line's default row does.
  bool HasNarrowCells() const { return !narrow_table_.empty(); }

  // DrawTexts of a row with narrow cells, inline, so that a caller's loop of tuple
  // lines makes each line's draw in the loop. Requires HasNarrowCells() and the
  // room DrawTexts requires.
  [[gnu::always_inline]] char* DrawNarrowTexts(Engine* engine, internal::PendingSlots* pending,
                                               char* out, size_t count) const {
    const uint64_t* const cells = narrow_table_.data();
    const uint8_t* const sizes = narrow_sizes_.data();
    return internal::DrawShort(engine, pending, static_cast<uint64_t>(length_), batch_,
                               batch_power_, batch_reject_below_, out, count,
                               [cells, sizes](char* into, uint64_t slot) {
                                 std::memcpy(into, &cells[slot], sizeof(uint64_t));
                                 return into + sizes[slot];
                               });
  }

  // One slot from the one random value `random`, as Skew::DrawFrom.
  // Requires length() >= 1.
  bool DrawFrom(uint64_t random, int64_t* value) const;

 private:
  // Slots first .. last all hold `value`.
  struct Run {
    int64_t first = 0;
    int64_t last = 0;
    int64_t value = 0;
    ValueText text;
  };

  CorpusRow() = default;

  // Returns the run that covers `position`, or nullptr where the slot holds its base
  // value.
  const Run* RunAt(int64_t position) const;

  // DrawValues of a short row, and of a long one.
  void DrawShortValues(Engine* engine, internal::PendingSlots* pending, int64_t* out,
                       size_t count) const;
  void DrawLongValues(Engine* engine, int64_t* out, size_t count) const;
  // Draws `count` slots of a long row; see the definition.
  template <class Emit>
  void DrawLong(Engine* engine, size_t count, Emit emit) const;

  // DrawTexts of a long row, its values' texts worked out in `Unsigned` arithmetic,
  // which must hold every base value.
  template <class Unsigned>
  char* DrawLongTexts(Engine* engine, char* out, size_t count) const;

  // Calls visit(first, last) for each stretch of slots that keep their base values.
  template <class Visit>
  void ForEachBaseStretch(Visit visit) const;

  int64_t length_ = 0;
  int64_t bound_ = 0;
  uint64_t repeats_ = 0;
  std::vector<Run> runs_;  // sorted, disjoint

  // Draws turn down the lowest products, so that every slot is exactly as likely as
  // any other: reject_below_ is 2^64 mod length, for a draw of one slot, and
  // batch_reject_below_ is 2^64 mod length^batch_ = batch_power_, for a batch of
  // batch_ slots from one random value (a long row's batches are single slots).
  size_t batch_ = 1;  // a short row's slots per random value
  uint64_t batch_power_ = 0;
  uint64_t batch_reject_below_ = 0;
  uint64_t reject_below_ = 0;
  // A long row's draws look for a run only where r <= run_r_limit_ (see DrawLong);
  // 0 before any run, which sends a draw in 2^64 on a needless look.
  uint64_t run_r_limit_ = 0;

  // What BuildSlotIndex makes: each run value with its slots, sorted by value, and
  // the stretches of slots that keep their base values.
  std::vector<std::pair<int64_t, int64_t>> slot_index_;
  std::vector<std::pair<int64_t, int64_t>> stretch_index_;

  // A short row's slots, as values and as texts, built on demand. Where every text
  // and its suffix fit in 8 bytes, as for the command line's default row, the texts
  // are kept in 8-byte cells with their sizes apart instead (narrow_table_ and
  // narrow_sizes_): a value then moves as one 8-byte copy rather than a 24-byte
  // cell.
  std::vector<int64_t> value_table_;
  std::vector<ValueText> text_table_;
  std::vector<uint64_t> narrow_table_;
  std::vector<uint8_t> narrow_sizes_;
  // The texts of the smallest base values.
  std::vector<ValueText> base_texts_;
};

// Returns the values of `map` in the order they are applied: ascending percentage,
// NaN first; each percentage that differs from the one before it (0 before the
// first, and NaN differs from all) collects its keys once, in the map's order. So
// keys of percentage NaN are left out, and so are those of 0 unless a NaN or a
// negative percentage comes before them.
std::vector<int64_t> SkewApplicationOrder(const SkewMap& map);

// A value of SkewApplicationOrder, its percentage, and its rank: its place among
// all the map's keys in ascending order.
struct SkewEntry {
  int64_t value = 0;
  double percent = 0.0;
  uint32_t rank = 0;
};

// SkewApplicationOrder's values with their percentages and ranks.
// Requires map.size() < 2^32.
std::vector<SkewEntry> SkewApplicationEntries(const SkewMap& map);

// Writes `value` into slots *lastSkewIndex .. *lastSkewIndex + k of `row`, with
// k = round(length x percent), halves away from zero; cut at the row's end; a k of 0
// or less still writes one slot. The block's last slot is where the next starts.
// Returns kOverrange, writing nothing, where *lastSkewIndex + k exceeds the length.
Error ApplySkewBlock(CorpusRow* row, int64_t* lastSkewIndex, int64_t value, double percent);

}  // namespace skewgen
