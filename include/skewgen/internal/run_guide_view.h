// The figures of a guide to a row's runs that a search reads, and the search
// itself: what a draw's loop copies in and looks a slot up with, in line. The
// library's own; not for users.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "skewgen/internal/pick.h"

namespace skewgen::internal {

// A block's entry in a guide is its cells' offset in the guide's words and their
// shift, in 64 bits.
inline constexpr int kGuideShiftBits = 6;
inline constexpr uint64_t kGuideShiftMask = (uint64_t{1} << kGuideShiftBits) - 1;

// The figures a search reads, to copy into a draw's loop, where no write to its
// output can change them.
struct RunGuideView {
  const uint32_t* words;
  int cell_shift;
  int block_shift;
  int64_t last;

  // Returns the first of `runs` that ends at or after `slot`, or the last one
  // where none does: the run that covers the slot where its first <= slot <= its
  // last, or else none does. REQUIRES: 0 <= slot, and the runs the guide was made
  // of.
  //
  // kSelect picks between a cell's run and the next by a conditional move, for a
  // loop of searches; without it, by a branch, as fewer instructions for a search
  // now and then.
  template <class Run, bool kSelect = true>
  [[gnu::always_inline]] const Run* Find(const Run* runs, int64_t slot) const {
    const int64_t at = Clamp(slot);
    return cell_shift >= 0 ? FindClamped<Run, true, kSelect>(runs, at)
                           : FindClamped<Run, false, kSelect>(runs, at);
  }

  // Find of at = Clamp(slot), for a loop that knows whether the guide's cells are of
  // one size (kEvenCells, cell_shift >= 0) and so tests it in none of its turns.
  template <class Run, bool kEvenCells, bool kSelect = true>
  [[gnu::always_inline]] const Run* FindClamped(const Run* runs, int64_t at) const {
    // Cells of one size are fine enough that a slot seldom steps: a branch there.
    if constexpr (kEvenCells) return Settle<Run, false>(runs + *EvenCell(at), at);
    return Settle<Run, kSelect>(runs + *BlockCell(at), at);
  }

  // Find in three steps, for a loop that does each for many slots in turn, so that
  // the reads of one step are on their way while the next slot's are made:
  // at = Clamp(slot), the cell Cell(at), then the run Settle(runs + *cell, at).
  [[gnu::always_inline]] int64_t Clamp(int64_t slot) const { return std::min(slot, last); }
  [[gnu::always_inline]] const uint32_t* Cell(int64_t at) const {
    return cell_shift >= 0 ? EvenCell(at) : BlockCell(at);
  }
  // Cell where the guide's cells are of one size (cell_shift >= 0), and where they
  // are not.
  [[gnu::always_inline]] const uint32_t* EvenCell(int64_t at) const {
    return words + (static_cast<uint64_t>(at) >> cell_shift);
  }
  [[gnu::always_inline]] const uint32_t* BlockCell(int64_t at) const {
    uint64_t entry = 0;
    std::memcpy(&entry, words + 2 * (static_cast<uint64_t>(at) >> block_shift), sizeof entry);
    return words + ((static_cast<int64_t>(entry) >> kGuideShiftBits) +
                    static_cast<int64_t>(static_cast<uint64_t>(at) >> (entry & kGuideShiftMask)));
  }
  template <class Run, bool kSelect = true>
  [[gnu::always_inline]] static const Run* Settle(const Run* run, int64_t at) {
    // The next run where this one ends before the slot: as often as not.
    if constexpr (kSelect) run = NextIfEndsBefore(run, at);
    while (run->last < at) ++run;  // seldom, or in cells made coarser
    return run;
  }

  // Returns the run after `run` where it ends before slot `at`, else `run`, by a
  // conditional move. Slots are not negative, so an unsigned compare orders them.
  template <class Run>
  [[gnu::always_inline]] static const Run* NextIfEndsBefore(const Run* run, int64_t at) {
    return PickIfNotAbove(static_cast<uint64_t>(at), static_cast<uint64_t>(run->last), run,
                          run + 1);
  }
};

}  // namespace skewgen::internal
