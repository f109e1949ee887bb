// A guide table over sorted, disjoint runs of slots: finds the run that covers a slot
// in constant expected time whatever the number of runs, as the cut-point method
// finds a value of a discrete distribution.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skewgen::internal {

// The slots up to the runs' end are cut into cells of 2^shift slots; a cell holds the
// index of the first run that ends in it or after it. A slot's search starts at its
// cell's run and steps on while a run ends before the slot: a step for each run that
// ends in the slot's cell before it, so that a uniform slot takes fewer steps on
// average than there are runs per cell. A slot past the runs is searched for as the
// runs' last slot, so that every search ends on a run, with no test for the end.
class RunGuide {
 public:
  // The guide keeps at least kMinCells cells, so that a few long runs rarely share
  // a cell, and at most about two a run, so that a guide of many runs keeps at most
  // 8 bytes a run.
  static constexpr size_t kMinCells = 4096;

  // Makes the guide of `runs`, which lie in 0 .. 2^63 - 1 and are sorted and
  // disjoint, each of a type with members `first` and `last`.
  // REQUIRES: 1 <= runs.size() < 2^32.
  template <class Run>
  void Build(std::span<const Run> runs) {
    assert(!runs.empty() && runs.size() < UINT32_MAX);
    cells_.clear();
    shift_ = 0;
    last_ = runs.back().last;
    const uint64_t target = std::max<uint64_t>(kMinCells, 2 * uint64_t{runs.size()});
    while ((static_cast<uint64_t>(last_) >> shift_) + 1 > target) ++shift_;
    const size_t cells = static_cast<size_t>(static_cast<uint64_t>(last_) >> shift_) + 1;
    cells_.resize(cells);
    cells_.shrink_to_fit();
    size_t run = 0;
    for (size_t cell = 0; cell < cells; ++cell) {
      const auto start = static_cast<int64_t>(static_cast<uint64_t>(cell) << shift_);
      while (runs[run].last < start) ++run;
      cells_[cell] = static_cast<uint32_t>(run);
    }
  }

  bool empty() const { return cells_.empty(); }

  // Returns the index of the first of the guide's `runs` that ends at or after
  // `slot`, or the last one where none does: the run that covers the slot where
  // its first <= slot <= its last, or else none does. REQUIRES: 0 <= slot, and the
  // runs the guide was made of.
  template <class Run>
  [[gnu::always_inline]] size_t Find(const Run* runs, int64_t slot) const {
    const int64_t at = std::min(slot, last_);
    size_t run = cells_[static_cast<uint64_t>(at) >> shift_];
    while (runs[run].last < at) ++run;
    return run;
  }

  // Bytes the guide keeps.
  size_t bytes() const { return cells_.capacity() * sizeof(uint32_t); }

 private:
  std::vector<uint32_t> cells_;
  int shift_ = 0;
  int64_t last_ = 0;  // the runs' last slot
};

}  // namespace skewgen::internal
