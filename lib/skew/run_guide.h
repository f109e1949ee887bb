// A guide table over sorted, disjoint runs of slots: finds the run that covers a slot
// in constant time whatever the number of runs, as the cut-point method finds a
// value of a discrete distribution, with cells as fine as the runs are short.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "skewgen/internal/run_guide_view.h"

namespace skewgen::internal {

// The slots up to the runs' end are cut into at most kMaxBlocks blocks of 2^B slots,
// and each block into cells of 2^f slots, f <= B of its own: the coarsest cells in
// which no more than one run ends before a cell's last slot. A cell holds the index
// of the first run that ends in it or after it, so that a slot's run is that run or
// the next, which a compare picks with no branch to foretell. Where runs are short a
// block's cells are fine, where they are long coarse, so that the cells number about
// as many as the runs. Where that would take more than two cells a run (runs of very
// different lengths side by side), blocks keep coarser cells and a slot steps on past
// further runs that end in its cell before it. Where cells of one size serve every
// block (few runs, or at most kMaxEvenCells cells), the guide is those cells alone,
// with no block to read. A slot past the runs is searched for as the runs' last slot,
// so that every search ends on a run, with no test for the end.
//
// The guide keeps 8 bytes a block and 4 a cell: at most 64 KiB, or else 24 KiB and 8
// bytes a run.
class RunGuide {
 public:
  static constexpr uint64_t kMaxBlocks = 2048;
  static constexpr uint64_t kMinCells = 4096;
  static constexpr uint64_t kMaxEvenCells = 16384;

  // Makes the guide of `runs`, which lie in 0 .. 2^63 - 1 and are sorted and
  // disjoint, each of a type with members `first` and `last`.
  // REQUIRES: 1 <= runs.size() < 2^32.
  template <class Run>
  void Build(std::span<const Run> runs) {
    assert(!runs.empty() && runs.size() < UINT32_MAX);
    words_.clear();
    last_ = runs.back().last;
    const auto end = static_cast<uint64_t>(last_);
    block_shift_ = 0;
    while ((end >> block_shift_) >= kMaxBlocks) ++block_shift_;
    const int block_shift = block_shift_;
    const size_t blocks = static_cast<size_t>(end >> block_shift) + 1;

    // Each block's cell shift: the largest f <= B with 2^f - 1 <= the least distance
    // between two runs' ends in the block, so that a cell's first 2^f - 1 slots hold
    // one end at most; and no finer than lets a cell's index fit beside its shift.
    const int least_shift = std::max(0, static_cast<int>(std::bit_width(end)) - kIndexBits);
    std::vector<uint8_t> shifts(blocks, static_cast<uint8_t>(block_shift));
    for (size_t j = 1; j < runs.size(); ++j) {
      const auto at = static_cast<uint64_t>(runs[j].last);
      const auto before = static_cast<uint64_t>(runs[j - 1].last);
      const auto block = static_cast<size_t>(at >> block_shift);
      if ((before >> block_shift) != block) continue;
      const int fits = static_cast<int>(std::bit_width(at - before + 1)) - 1;
      if (fits < shifts[block]) shifts[block] = static_cast<uint8_t>(std::max(fits, least_shift));
    }
    // Where cells of one size throughout, as many as kMinCells or two a run, are as
    // fine as every block needs, they are the guide, with no blocks to read: a slot
    // then steps past a run in its cell seldom enough for a branch to foretell. So
    // are cells as fine as the finest block needs, where kMaxEvenCells of them do.
    const uint64_t target = std::max<uint64_t>(kMinCells, 2 * uint64_t{runs.size()});
    int cell_shift = 0;
    while ((end >> cell_shift) + 1 > target) ++cell_shift;
    const int finest = *std::min_element(shifts.begin(), shifts.end());
    if (finest < cell_shift && (end >> finest) < kMaxEvenCells) cell_shift = finest;
    if (cell_shift <= finest) {
      cell_shift_ = cell_shift;
      words_.resize(static_cast<size_t>(end >> cell_shift) + 1);
      words_.shrink_to_fit();
      size_t run = 0;
      for (size_t cell = 0; cell < words_.size(); ++cell) {
        while (static_cast<uint64_t>(runs[run].last) < uint64_t{cell} << cell_shift) ++run;
        words_[cell] = static_cast<uint32_t>(run);
      }
      return;
    }
    cell_shift_ = -1;
    // No more than two cells a run besides one a block: coarser cells where needed.
    const uint64_t most_cells = 2 * uint64_t{runs.size()} + blocks;
    const auto cells_with = [&](int coarsest) {
      uint64_t cells = 0;
      for (const uint8_t shift : shifts) {
        cells += uint64_t{1} << (block_shift - std::max<int>(shift, coarsest));
      }
      return cells;
    };
    int coarsest = 0;
    while (cells_with(coarsest) > most_cells) ++coarsest;

    words_.resize(2 * blocks + cells_with(coarsest));
    words_.shrink_to_fit();
    size_t word = 2 * blocks;
    size_t run = 0;
    for (size_t block = 0; block < blocks; ++block) {
      const int shift = std::max<int>(shifts[block], coarsest);
      const uint64_t start = uint64_t{block} << block_shift;
      // The cell of slot s is word (s >> shift) + offset.
      const auto offset = static_cast<int64_t>(word) - static_cast<int64_t>(start >> shift);
      const uint64_t entry =
          static_cast<uint64_t>(offset) << kShiftBits | static_cast<uint64_t>(shift);
      std::memcpy(&words_[2 * block], &entry, sizeof entry);
      const uint64_t cells = uint64_t{1} << (block_shift - shift);
      for (uint64_t cell = 0; cell < cells; ++cell) {
        const uint64_t cell_start = start + (cell << shift);
        while (run + 1 < runs.size() && static_cast<uint64_t>(runs[run].last) < cell_start) ++run;
        words_[word++] = static_cast<uint32_t>(run);
      }
    }
  }

  bool empty() const { return words_.empty(); }

  // The figures a search reads (see there).
  using View = RunGuideView;
  View view() const { return {words_.data(), cell_shift_, block_shift_, last_}; }

  // View's Find.
  template <class Run, bool kSelect = true>
  [[gnu::always_inline]] const Run* Find(const Run* runs, int64_t slot) const {
    return view().Find<Run, kSelect>(runs, slot);
  }

  // Bytes the guide keeps.
  size_t bytes() const { return words_.capacity() * sizeof(uint32_t); }

 private:
  // A block's entry is its cells' offset in words_ and their shift, in 64 bits.
  static constexpr int kShiftBits = kGuideShiftBits;
  static constexpr int kIndexBits = 64 - kShiftBits - 2;  // a signed offset, and room

  // Cells of one size, or two words a block, its entry, then every block's cells in
  // turn.
  std::vector<uint32_t> words_;
  int cell_shift_ = -1;  // the cells' shift, where they are of one size, or -1
  int block_shift_ = 0;
  int64_t last_ = 0;  // the runs' last slot
};

}  // namespace skewgen::internal
