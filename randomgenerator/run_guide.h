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
// average than there are runs per cell. Slots past the last cell, and any slot of the
// last cell past the runs, end on the sentinel, a run that starts past every slot.
class RunGuide {
 public:
  // The most cells a guide of `runs` runs makes: at least kMinCells, so that a few
  // long runs rarely share a cell, and at most about two a run, so that a guide of
  // many runs keeps at most 8 bytes a run.
  static constexpr size_t kMinCells = 4096;

  // Makes the guide of `runs`, which lie in 0 .. 2^63 - 1 and are sorted and
  // disjoint, each of type Run with members `first` and `last`, and are to be
  // followed by a sentinel whose `first` and `last` are INT64_MAX, at runs.size().
  // REQUIRES: runs.size() < UINT32_MAX.
  template <class Run>
  void Build(std::span<const Run> runs) {
    assert(runs.size() < UINT32_MAX);
    cells_.clear();
    shift_ = 0;
    const int64_t end = runs.empty() ? 0 : runs.back().last + 1;  // the runs' end
    const uint64_t target = std::max<uint64_t>(kMinCells, 2 * uint64_t{runs.size()});
    while ((static_cast<uint64_t>(end) >> shift_) + 1 > target) ++shift_;
    const size_t cells = static_cast<size_t>(static_cast<uint64_t>(end) >> shift_) + 1;
    cells_.resize(cells + 1);
    size_t run = 0;
    for (size_t cell = 0; cell < cells; ++cell) {
      const auto start = static_cast<int64_t>(static_cast<uint64_t>(cell) << shift_);
      while (run < runs.size() && runs[run].last < start) ++run;
      cells_[cell] = static_cast<uint32_t>(run);
    }
    cells_[cells] = static_cast<uint32_t>(runs.size());  // the sentinel
  }

  bool empty() const { return cells_.empty(); }

  // Returns the index of the first run that ends at or after `slot`: the run that
  // covers it where that run's first <= slot, or else none does. `runs` are those
  // the guide was made of, with their sentinel. REQUIRES: 0 <= slot, and a guide.
  template <class Run>
  [[gnu::always_inline]] size_t Find(const Run* runs, int64_t slot) const {
    const size_t last_cell = cells_.size() - 1;
    const auto cell = std::min(static_cast<size_t>(static_cast<uint64_t>(slot) >> shift_),
                               last_cell);
    size_t run = cells_[cell];
    while (runs[run].last < slot) ++run;
    return run;
  }

  // Bytes the guide keeps.
  size_t bytes() const { return cells_.capacity() * sizeof(uint32_t); }

 private:
  std::vector<uint32_t> cells_;  // the cells, then the sentinel's index
  int shift_ = 0;
};

}  // namespace skewgen::internal
