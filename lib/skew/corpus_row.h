// The draw engine: one corpus row, computed rather than stored, the skew blocks
// written over it, its ground truth, and exactly uniform draws of its slots.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lib/skew/run_guide.h"
#include "lib/skew/short_row_draw.h"
#include "skewgen/internal/pick.h"
#include "skewgen/skewgen.h"

namespace skewgen {

// Rows of at most this many slots are drawn from a table of their slots, several
// slots from each random value; longer ones work each slot out. Measured, a table
// of a caller's entries this size (see DrawTableSlots), of 24 bytes each, beats
// working the slot out; one of 20 000 slots no longer does.
inline constexpr int64_t kShortRowSlots = 4096;

// A row of more slots than a short one, but at most this many, keeps a table of its
// values in the order of a single slot's draw (see DrawSingleSlots), 512 KiB at most,
// so that a draw there is one product and one read whatever the runs.
inline constexpr int64_t kDrawTableSlots = int64_t{1} << 16;

// Returns the number of slots of `repeats` repetitions of `bound` values, or nothing
// when either is negative or the product is more than a row can hold (INT64_MAX).
std::optional<int64_t> CorpusLength(int64_t bound, int64_t repeats);

// Slot p of a row holds the base value p mod bound unless a skew block covers it, so
// the row is its length, its bound and the runs that blocks wrote over it, whatever
// its length. A row keeps at most 512 KiB besides its runs, their guide (64 KiB, or
// else 24 KiB and 8 bytes a run, at most) and its index: a table of values, once
// MakeValueBuffers has made it.
class CorpusRow {
 public:
  // Slots first .. last all hold `value`.
  using Run = internal::SlotRun;

  // Returns the row of `repeats` repetitions of 0 .. bound - 1, or nothing where
  // CorpusLength refuses them. Requires repeats >= 1.
  static std::optional<CorpusRow> Make(int64_t bound, int64_t repeats);

  int64_t length() const { return length_; }
  int64_t bound() const { return bound_; }
  int64_t repeats() const { return static_cast<int64_t>(repeats_); }

  // The runs that skew blocks wrote, sorted and disjoint; every other slot p holds
  // p mod bound(). Valid until the row next changes.
  std::span<const Run> runs() const { return runs_; }

  // Returns the value in slot `position`. Requires 0 <= position < length().
  int64_t Value(int64_t position) const;

  // Returns the number of slots that hold `value`, in time linear in the runs; a
  // skew keeps its values' counts for its own ground truth.
  int64_t Slots(int64_t value) const;

  // Returns the number of positions first .. last whose base value (position mod
  // bound) is `value`, whatever runs cover them: 0 for a value outside 0 .. bound - 1
  // and for first > last.
  int64_t BaseSlots(int64_t first, int64_t last, int64_t value) const {
    if (value < 0 || value >= bound_ || first > last) return 0;
    // Positions 0 .. x hold base value v (x - v) / bound + 1 times, where x >= v.
    const auto up_to = [&](int64_t x) { return x < value ? 0 : (x - value) / bound_ + 1; };
    return up_to(last) - up_to(first - 1);
  }

  // Whether `other` holds the same value as this row in every slot: the same length
  // and bound, whatever runs wrote them. Takes time linear in the runs.
  bool SameSlots(const CorpusRow& other) const;

  // Returns the smallest and the largest value that some slot holds. Requires
  // length() >= 1.
  std::pair<int64_t, int64_t> ValueRange() const;

  // Writes `value` into slots first .. last, over whatever they held. Drops what
  // the draws had made, which the next MakeValueBuffers call makes again.
  // Requires 0 <= first <= last < length().
  void Overwrite(int64_t first, int64_t last, int64_t value);

  // Makes room for `count` runs in all, so that the blocks that make them, each laid
  // at or past the runs' end as skew blocks are, allocate nothing.
  void ReserveRuns(size_t count) { runs_.reserve(count); }

  // Whether draws come from a table of the row's slots, several slots from each
  // random value (a short row), or work each slot out, one per random value.
  bool DrawsFromTable() const { return length_ <= kShortRowSlots; }

  // Makes what DrawValues needs: a table of values, or else the run guide (see
  // MakeRunGuide). Returns false where there is no room for it.
  bool MakeValueBuffers();

  // What a draw of one value reads, kept up to date as the row changes: the draw
  // table (a row's of up to kDrawTableSlots slots, in the order of DrawSingleSlots,
  // once MakeValueBuffers has made it; null where there is none), 2^64 mod length,
  // and the limits past which a long row's draw (see DrawLong) looks for no run, with
  // whatever SetFactsOwner names. internal::DrawQuickly of these facts is DrawFrom
  // where it is quick.
  const internal::DrawFacts& draw_facts() const { return one_.facts; }

  // Names, in draw_facts(), the skew that holds this row, which finds itself from
  // them.
  void SetFactsOwner(const internal::SkewData* owner) { one_.facts.owner = owner; }

  // Makes the guide to the runs that DrawLong looks a slot up in, in constant
  // expected time whatever their number; without it DrawLong searches the runs.
  // MakeValueBuffers makes it for a row that DrawValues draws by DrawLong (one of
  // more than kDrawTableSlots slots); a caller that draws a shorter row by DrawLong
  // makes it itself. Returns false where there is no room for it.
  bool MakeRunGuide();

  // Fills out[0 .. count-1] with the values of slots drawn uniformly at random.
  // Slots of a batch that the fill did not use wait in *pending for the next one, so
  // the values drawn do not depend on how a stream is cut into fills.
  // Requires length() >= 1 and MakeValueBuffers() since the row last changed.
  void DrawValues(Engine* engine, internal::PendingSlots* pending, int64_t* out,
                  size_t count) const;

  // The two draws DrawValues is made of, for any engine of full-range 64-bit values,
  // so that a table of the slots' entries of the caller's own (its texts) is drawn
  // exactly as the values are: the same engine and pending slots draw the same
  // slots. Both use one random value for each draw and one more for each random
  // value turned down, and nothing else of the engine.
  //
  // A short row's draw: as internal::DrawShort, put(out, slot) writing the entry of
  // each slot drawn. Returns the end of the last entry.
  // Requires DrawsFromTable() and length() >= 1.
  template <class URBG, class Out, class Put>
  [[gnu::always_inline]] Out DrawTableSlots(URBG* engine, internal::PendingSlots* pending, Out out,
                                            size_t count, Put put) const {
    assert(DrawsFromTable() && length_ >= 1);
    return internal::DrawShort(engine, pending, static_cast<uint64_t>(length_), batch_,
                               batch_power_, batch_reject_below_, out, count, put);
  }

  // A long row's draw: emit(i, run, base) takes the i-th of `count` slots drawn, as
  // the run that covers it or, where none does (run == nullptr), its base value.
  // Pending slots play no part. Requires length() >= 1; any length, though a row
  // that DrawsFromTable() draws other slots this way than DrawValues.
  template <class URBG, class Emit>
  void DrawLong(URBG* engine, size_t count, Emit emit) const;

  // How a sampler's Draw draws this row one value at a time, with the figures it
  // reads: as DrawValues does. Requires MakeValueBuffers() since the row last changed.
  void PlanDraws(internal::DrawPlan* plan) const;

  // Whether DrawLong always looks for a run (see there), and DrawLong for a caller
  // that keeps the two ways in functions of their own, each with its own registers:
  // kAlwaysLook must be LooksAlways().
  bool LooksAlways() const { return look_ == Look::kAlways; }
  template <bool kAlwaysLook, class URBG, class Emit>
  [[gnu::always_inline]] void DrawLongLooking(URBG* engine, size_t count, Emit emit) const {
    DrawLongAs<kAlwaysLook ? Look::kAlways : Look::kWhereRunsMayLie>(
        engine, count,
        [&emit](size_t i, const Run* run, uint64_t base, int64_t)
            __attribute__((always_inline)) { emit(i, run, base); });
  }

  // The same slots as DrawLong, each from one product: x * length = t * 2^64 + low,
  // turned down where low < 2^64 mod length, is the slot DrawTableSlot(t). So a
  // table of the slots' entries in that order (at most length of them, as a draw
  // table) gives each draw by one read: put(out, t) writes the entry of t and returns
  // where the next goes. Returns the end of the last entry. Requires length() >= 1.
  template <class URBG, class Out, class Put>
  [[gnu::always_inline]] Out DrawSingleSlots(URBG* engine, Out out, size_t count, Put put) const {
    using internal::Product;
    URBG source = *engine;
    const auto slots = static_cast<uint64_t>(length_);
    const uint64_t reject_below = one_.facts.reject_below;
    for (size_t i = 0; i < count; ++i) {
      Product product = 0;
      do {
        product = static_cast<Product>(static_cast<uint64_t>(source())) * slots;
      } while (static_cast<uint64_t>(product) < reject_below);
      out = put(out, static_cast<uint64_t>(product >> 64));
    }
    *engine = source;
    return out;
  }

  // The slot of entry t of DrawSingleSlots's order: t = base x repeats + rep gives
  // slot rep x bound + base. Requires 0 <= t < length().
  int64_t DrawTableSlot(int64_t t) const {
    const auto times = static_cast<int64_t>(repeats_);
    return t % times * bound_ + t / times;
  }

  // One slot from the one random value `random`, as Skew::DrawFrom: true with
  // *value set, or false where the random value is turned down.
  // Requires length() >= 1.
  bool DrawFrom(uint64_t random, int64_t* value) const;

 private:
  CorpusRow() = default;

  // Returns the run that covers `position`, or nullptr where the slot holds its base
  // value.
  const Run* RunAt(int64_t position) const;
  // RunAt out of line, for a draw that seldom looks: its search then shapes none of
  // the loop's registers.
  [[gnu::noinline]] const Run* LookUp(int64_t position) const;

  // How a long row's draw looks for the run of its slot: only where the slot may lie
  // under one, or, where that is too often for a branch to foretell, always, in the
  // run guide, by a select rather than a branch.
  enum class Look { kWhereRunsMayLie, kAlways };

  // DrawValues of a short row, and of a long one.
  void DrawShortValues(Engine* engine, internal::PendingSlots* pending, int64_t* out,
                       size_t count) const;
  void DrawLongValues(Engine* engine, int64_t* out, size_t count) const;
  // DrawLongValues's loops, each a function of its own, so that none shapes how
  // another keeps its figures in registers.
  void DrawTableValues(Engine* engine, int64_t* out, size_t count) const;
  template <Look kLook>
  void DrawLongValuesAs(Engine* engine, int64_t* out, size_t count) const;

  // DrawLong in the way kLook says: emit(i, run, base, value) also takes the slot's
  // value. Picks one of the loops below for the row's runs and guide, and keeps the
  // engine in registers: a local copy that no emit can reach.
  template <Look kLook, class URBG, class Emit>
  void DrawLongAs(URBG* engine, size_t count, Emit emit) const;

  // What a long row's draw of one slot reads, copied out of the row into the draw's
  // loop, where no write of the emit can change it (see DrawLong).
  struct SlotDraw {
    uint64_t reject_below;  // 2^64 mod length
    uint64_t times;         // the row's repeats
    uint64_t bound;

    // One random value x as x * bound = base * 2^64 + r, drawn again while the low
    // half of r * times is below reject_below. Returns base, with r in *r.
    template <class URBG>
    [[gnu::always_inline]] uint64_t Base(URBG* source, uint64_t* r) const;
    // The slot of `base` and `r`: repetition (the high half of r * times) x bound +
    // base.
    [[gnu::always_inline]] int64_t SlotOf(uint64_t base, uint64_t r) const;
    // Base and SlotOf at once, from the one product r * times whose low half is
    // turned down and whose high half is the repetition. Returns the slot, with its
    // base value in *base.
    template <class URBG>
    [[gnu::always_inline]] int64_t Slot(URBG* source, uint64_t* base) const;
  };

  // DrawLongAs's loops; each calls emit(i, run, base, value) for i = 0 .. count - 1
  // with slots from *source.
  //
  // Looks for a run only where the slot may lie under one, by a branch that almost
  // never goes there, and out of line.
  template <class URBG, class Emit>
  void DrawSeldomLooking(URBG* source, SlotDraw draw, size_t count, Emit& emit) const;
  // Always looks, in the guide, slot by slot: one loop for each kind of guide (cells
  // of one size or blocks) and of runs (end to end from slot 0 or not), so that none
  // tests in its turns what its guide and runs are, nor keeps the figures of another.
  template <bool kEvenCells, bool kEndToEnd, class URBG, class Emit>
  void DrawAlwaysLooking(URBG* source, SlotDraw draw, const internal::RunGuide::View& guide,
                         const Run* runs, size_t count, Emit& emit) const;
  // Always looks, in batches of slots, each in three passes: the slots and their
  // cells, the cells' runs, then the slots' runs and values, so that a slot's reads,
  // each of which waits for the one before, are on their way while other slots are
  // worked out. For a guide and runs larger than the nearest caches hold.
  template <bool kEndToEnd, class URBG, class Emit>
  void DrawLookingInBatches(URBG* source, SlotDraw draw, const internal::RunGuide::View& guide,
                            const Run* runs, size_t count, Emit& emit) const;

  // The emit of a draw that always looks: slot `slot` of base value `base`, where
  // `found` is the run the guide gives it. By a select, not a branch, since a slot
  // there is under a run about as often as not. Runs that lie end to end from slot 0
  // (kEndToEnd) leave a slot to its base value only past their last, with no read of
  // the run's first slot.
  template <bool kEndToEnd, class Emit>
  [[gnu::always_inline]] static void EmitFound(const internal::RunGuide::View& guide, size_t i,
                                               int64_t slot, uint64_t base, const Run* found,
                                               Emit& emit);

  // Calls draw(i) for i = 0 .. count - 1, two a turn of the loop, which measured
  // faster than one.
  template <class Draw>
  [[gnu::always_inline]] static void InPairs(size_t count, Draw draw);

  // Calls visit(first, last) for each stretch of slots that keep their base values.
  template <class Visit>
  void ForEachBaseStretch(Visit visit) const;

  int64_t length_ = 0;
  int64_t bound_ = 0;
  uint64_t repeats_ = 0;
  std::vector<Run> runs_;  // sorted, disjoint

  // Draws turn down the lowest products, so that every slot is exactly as likely as
  // any other: facts.reject_below of one_ is 2^64 mod length, for a draw of one slot,
  // and batch_reject_below_ is 2^64 mod length^batch_ = batch_power_, for a batch of
  // batch_ slots from one random value (a long row's batches are single slots).
  size_t batch_ = 1;  // a short row's slots per random value
  uint64_t batch_power_ = 0;
  uint64_t batch_reject_below_ = 0;
  // The slots of the repetition that the runs' end lay in when facts.run_r_limit of
  // one_ was worked out, which it holds for while the end stays in them.
  int64_t run_r_first_ = 0;
  int64_t run_r_end_ = 0;

  // A short row's slots as values, built on demand.
  std::vector<int64_t> value_table_;

  // The guide to the runs, and how a long row's draws look in it; made by
  // MakeRunGuide.
  internal::RunGuide guide_;
  Look look_ = Look::kWhereRunsMayLie;
  // Whether a draw that always looks does so in batches (see DrawLongAs): where the
  // guide and the runs are larger than the nearest caches hold.
  bool batch_looks_ = false;
  // Whether the runs lie end to end from slot 0, as skew blocks lay them, so that a
  // slot lies under a run exactly where it is not past their last: made by
  // MakeRunGuide.
  bool runs_end_to_end_ = false;
  // The facts of a draw of one value, and the draw table they point into: one
  // member, so that a copy of the row points into a table of its own. A long row's
  // draws look for a run only where base <= facts.run_base_limit and r <=
  // facts.run_r_limit (see DrawLong); the latter is 0 before any run, which sends a
  // draw in 2^64 on a needless look.
  struct OneValueDraw {
    internal::DrawFacts facts;
    // A row of up to kDrawTableSlots slots: the value of each entry of
    // DrawSingleSlots's order, made by MakeValueBuffers.
    std::vector<int64_t> table;

    OneValueDraw() = default;
    OneValueDraw(const OneValueDraw& other) : facts(other.facts), table(other.table) { Point(); }
    OneValueDraw(OneValueDraw&& other) noexcept
        : facts(other.facts), table(std::move(other.table)) {
      Point();
      other.Point();
    }
    OneValueDraw& operator=(const OneValueDraw& other) {
      if (this != &other) *this = OneValueDraw(other);
      return *this;
    }
    OneValueDraw& operator=(OneValueDraw&& other) noexcept {
      facts = other.facts;
      table = std::move(other.table);
      Point();
      other.Point();
      return *this;
    }
    ~OneValueDraw() = default;

    // Points the facts at the table, or at none where it is empty.
    void Point() { facts.draw_table = table.empty() ? nullptr : table.data(); }
  };
  OneValueDraw one_;
};

// Inline, so that a draw's loop has no call in it to make it keep its figures in
// memory.
[[gnu::always_inline]] inline const CorpusRow::Run* CorpusRow::RunAt(int64_t position) const {
  if (!guide_.empty()) {
    const Run* run = guide_.Find<Run, /*kSelect=*/false>(runs_.data(), position);
    return run->first <= position && position <= run->last ? run : nullptr;
  }
  // The last run that starts at or before the position, if it reaches that far.
  const auto after =
      std::upper_bound(runs_.begin(), runs_.end(), position,
                       [](int64_t slot, const Run& run) { return slot < run.first; });
  if (after == runs_.begin() || std::prev(after)->last < position) return nullptr;
  return &*std::prev(after);
}

// One random value x makes one slot, in two steps that give its base value and its
// repetition without a division: x * bound = base * 2^64 + r, then r * repeats =
// rep * 2^64 + low. Together they are x * length = (base * repeats + rep) * 2^64 +
// low, so turning down a low below 2^64 mod length makes (base, rep) exactly
// uniform, and with it the slot rep * bound + base. A slot past the runs' last
// repetition holds its base value; which those are shows in r alone (r <= the
// facts' run_r_limit), and where the runs end within the first repetition, as skew
// blocks do in any row of more than a few repetitions, in base alone (base <= the
// runs' end). So the repetition is worked out only for the slots that may lie under a
// run; where the runs end in the first repetition, the test that sends a draw there
// almost never passes, and costs no mispredicted branch.
//
// Where the runs end late, as in a row of many hot values or of few repetitions
// past a short row's length, that test passes too often to be foretold; the draw then
// always looks, in the run guide, and selects the value rather than branch on it.
template <class URBG, class Emit>
[[gnu::always_inline]] inline void CorpusRow::DrawLong(URBG* engine, size_t count,
                                                       Emit emit) const {
  if (LooksAlways()) {
    DrawLongLooking<true>(engine, count, emit);
  } else {
    DrawLongLooking<false>(engine, count, emit);
  }
}

template <class URBG>
[[gnu::always_inline]] inline uint64_t CorpusRow::SlotDraw::Base(URBG* source, uint64_t* r) const {
  using internal::Product;
  for (;;) {
    const Product product = static_cast<Product>(static_cast<uint64_t>((*source)())) * bound;
    *r = static_cast<uint64_t>(product);
    if (*r * times >= reject_below) return static_cast<uint64_t>(product >> 64);
  }
}

[[gnu::always_inline]] inline int64_t CorpusRow::SlotDraw::SlotOf(uint64_t base, uint64_t r) const {
  using internal::Product;
  const auto repetition = static_cast<uint64_t>((static_cast<Product>(r) * times) >> 64);
  return static_cast<int64_t>(repetition * bound + base);
}

template <class URBG>
[[gnu::always_inline]] inline int64_t CorpusRow::SlotDraw::Slot(URBG* source,
                                                                uint64_t* base) const {
  using internal::Product;
  for (;;) {
    const Product product = static_cast<Product>(static_cast<uint64_t>((*source)())) * bound;
    const Product scaled = static_cast<Product>(static_cast<uint64_t>(product)) * times;
    if (static_cast<uint64_t>(scaled) >= reject_below) {
      *base = static_cast<uint64_t>(product >> 64);
      return static_cast<int64_t>(static_cast<uint64_t>(scaled >> 64) * bound + *base);
    }
  }
}

template <class Draw>
[[gnu::always_inline]] inline void CorpusRow::InPairs(size_t count, Draw draw) {
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    draw(i);
    draw(i + 1);
  }
  if (i < count) draw(i);
}

template <CorpusRow::Look kLook, class URBG, class Emit>
[[gnu::always_inline]] inline void CorpusRow::DrawLongAs(URBG* engine, size_t count,
                                                         Emit emit) const {
  assert(length_ >= 1);
  URBG source = *engine;
  const SlotDraw draw = {one_.facts.reject_below, repeats_, static_cast<uint64_t>(bound_)};
  // A draw that always looks keeps the guide's figures in the loop too.
  const internal::RunGuide::View guide =
      kLook == Look::kAlways ? guide_.view() : internal::RunGuide::View{};
  const Run* const runs = runs_.data();
  if constexpr (kLook == Look::kWhereRunsMayLie) {
    DrawSeldomLooking(&source, draw, count, emit);
  } else if (!batch_looks_) {
    if (guide.cell_shift >= 0) {
      if (runs_end_to_end_) {
        DrawAlwaysLooking<true, true>(&source, draw, guide, runs, count, emit);
      } else {
        DrawAlwaysLooking<true, false>(&source, draw, guide, runs, count, emit);
      }
    } else if (runs_end_to_end_) {
      DrawAlwaysLooking<false, true>(&source, draw, guide, runs, count, emit);
    } else {
      DrawAlwaysLooking<false, false>(&source, draw, guide, runs, count, emit);
    }
  } else if (runs_end_to_end_) {
    DrawLookingInBatches<true>(&source, draw, guide, runs, count, emit);
  } else {
    DrawLookingInBatches<false>(&source, draw, guide, runs, count, emit);
  }
  *engine = source;
}

template <class URBG, class Emit>
[[gnu::always_inline]] inline void CorpusRow::DrawSeldomLooking(URBG* source, SlotDraw draw,
                                                                size_t count, Emit& emit) const {
  // No slot of a base value past the runs' end lies under a run, where they end in
  // the first repetition. The loop keeps no more figures than these, which keeps
  // them all in registers.
  const uint64_t base_limit = one_.facts.run_base_limit;
  const uint64_t run_r_limit = one_.facts.run_r_limit;
  InPairs(
      count, [&](size_t i) __attribute__((always_inline)) {
        uint64_t r = 0;
        const uint64_t base = draw.Base(source, &r);
        const Run* run = nullptr;
        // The base first: where the runs end in the first repetition, it alone turns
        // most draws away.
        if (__builtin_expect_with_probability(base <= base_limit, 1, 0.01)) {
          if (__builtin_expect_with_probability(r <= run_r_limit, 1, 0.9)) {
            run = LookUp(draw.SlotOf(base, r));
          }
        }
        emit(i, run, base, run != nullptr ? run->value : static_cast<int64_t>(base));
      });
}

template <bool kEvenCells, bool kEndToEnd, class URBG, class Emit>
[[gnu::always_inline]] inline void CorpusRow::DrawAlwaysLooking(
    URBG* source, SlotDraw draw, const internal::RunGuide::View& guide, const Run* runs,
    size_t count, Emit& emit) const {
  InPairs(
      count, [&](size_t i) __attribute__((always_inline)) {
        uint64_t base = 0;
        const int64_t slot = draw.Slot(source, &base);
        const Run* const found =
            guide.template FindClamped<Run, kEvenCells>(runs, guide.Clamp(slot));
        EmitFound<kEndToEnd>(guide, i, slot, base, found, emit);
      });
}

template <bool kEndToEnd, class URBG, class Emit>
[[gnu::always_inline]] inline void CorpusRow::DrawLookingInBatches(
    URBG* source, SlotDraw draw, const internal::RunGuide::View& guide, const Run* runs,
    size_t count, Emit& emit) const {
  constexpr size_t kBatch = 64;
  struct Pending {
    int64_t slot;
    uint64_t base;
    const void* read;  // its cell, then the cell's run
  };
  Pending pending[kBatch];
  for (size_t start = 0; start < count; start += kBatch) {
    const size_t n = std::min(kBatch, count - start);
    for (size_t j = 0; j < n; ++j) {
      uint64_t base = 0;
      const int64_t slot = draw.Slot(source, &base);
      const uint32_t* const cell = guide.Cell(guide.Clamp(slot));
      __builtin_prefetch(cell);
      pending[j] = {slot, base, cell};
    }
    for (size_t j = 0; j < n; ++j) {
      const Run* const run = runs + *static_cast<const uint32_t*>(pending[j].read);
      __builtin_prefetch(run);
      __builtin_prefetch(&run[1].last);
      pending[j].read = run;
    }
    for (size_t j = 0; j < n; ++j) {
      const int64_t slot = pending[j].slot;
      EmitFound<kEndToEnd>(guide, start + j, slot, pending[j].base,
                           internal::RunGuide::View::Settle(
                               static_cast<const Run*>(pending[j].read), guide.Clamp(slot)),
                           emit);
    }
  }
}

template <bool kEndToEnd, class Emit>
[[gnu::always_inline]] inline void CorpusRow::EmitFound(const internal::RunGuide::View& guide,
                                                        size_t i, int64_t slot, uint64_t base,
                                                        const Run* found, Emit& emit) {
  auto offset = static_cast<uint64_t>(slot);
  auto span = static_cast<uint64_t>(guide.last);
  if constexpr (!kEndToEnd) {
    offset = static_cast<uint64_t>(slot - found->first);
    span = static_cast<uint64_t>(found->last - found->first);
  }
  const int64_t value =
      internal::PickIfNotAbove(offset, span, found->value, static_cast<int64_t>(base));
  emit(i, internal::PickIfNotAbove(offset, span, found, static_cast<const Run*>(nullptr)), base,
       value);
}

// Returns the values of `map` in the order they are applied: ascending percentage,
// NaN first; each percentage that differs from the one before it (0 before the
// first, and NaN differs from all) collects its keys once, in ascending order. So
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

// SkewApplicationEntries in two steps, for a caller that keeps the entries as a
// skew's values: a map's entries in the map's order, from one walk of it, each of 0
// slots; and those entries, each value once, put in SkewApplicationEntries's order,
// each with its rank in `slots`. REQUIRES: entries->size() < 2^32.
std::vector<SkewedValue> SkewMapEntries(const SkewMap& map);
void OrderSkewEntries(std::vector<SkewedValue>* entries);

// Whether ApplySkewBlock wrote its block. An overrange is no refusal of the
// library's own: MakeSkew ends the skew there, MakeSkewFromMap refuses the map with
// kSkewDoesNotFit, and the program's generator with a message of its own.
enum class SkewBlock : uint8_t { kApplied, kOverrange };

// Writes `value` into slots *lastSkewIndex .. *lastSkewIndex + k of `row`, with
// k = round(length x percent), halves away from zero; cut at the row's end; a k of 0
// or less still writes one slot. The block's last slot is where the next starts.
// Returns kOverrange, writing nothing, where *lastSkewIndex + k exceeds the length.
[[nodiscard]] SkewBlock ApplySkewBlock(CorpusRow* row, int64_t* lastSkewIndex, int64_t value,
                                       double percent);

}  // namespace skewgen
