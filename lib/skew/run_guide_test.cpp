#include "lib/skew/run_guide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using skewgen::internal::RunGuide;

struct Span {
  int64_t first;
  int64_t last;
};
// The first run that ends at or after `slot`, or the last, by a binary search.
size_t Searched(const std::vector<Span>& runs, int64_t slot) {
  const auto found = std::partition_point(runs.begin(), runs.end(),
                                          [slot](const Span& run) { return run.last < slot; });
  return static_cast<size_t>(found - runs.begin()) - (found == runs.end() ? 1 : 0);
}

// Runs of random lengths with random gaps (none where `gaps` is false) from `start`.
std::vector<Span> RandomRuns(std::mt19937_64* random, size_t count, int64_t start, int64_t longest,
                             bool gaps) {
  std::vector<Span> runs;
  int64_t next = start;
  for (size_t i = 0; i < count; ++i) {
    if (gaps && (*random)() % 2 == 0) next += static_cast<int64_t>((*random)() % longest) + 1;
    const int64_t length = static_cast<int64_t>((*random)() % longest) + 1;
    runs.push_back({next, next + length - 1});
    next += length;
  }
  return runs;
}

// Runs laid end to end from slot 0 as a map's skew blocks lay them, shortest first:
// the i-th of `count` from the end has about `longest` / i slots.
std::vector<Span> FallingRuns(size_t count, int64_t longest) {
  std::vector<Span> runs;
  int64_t next = 0;
  for (size_t i = count; i >= 1; --i) {
    const int64_t length = std::max<int64_t>(1, longest / static_cast<int64_t>(i));
    runs.push_back({next, next + length - 1});
    next += length;
  }
  return runs;
}

// Runs of one slot side by side, then a run of `longest` slots, by turns: no cells
// fine enough for the short runs fit two a run, so that blocks keep coarser ones.
std::vector<Span> PairsAndLongRuns(size_t pairs, int64_t longest) {
  std::vector<Span> runs;
  int64_t next = 5;
  for (size_t i = 0; i < pairs; ++i) {
    runs.push_back({next, next});
    runs.push_back({next + 1, next + 1});
    runs.push_back({next + 2, next + 1 + longest});
    next += 2 + longest + 3;  // and a gap
  }
  return runs;
}

// Slots at and beside every run's edges, past the runs and at random find what
// a search finds: contiguous runs as skew blocks lay them, runs with gaps, runs of a
// single slot, many runs to a cell, runs far out in the slot range, runs growing
// along the slots as a map's blocks lay them, and short runs beside long ones.
TEST(RunGuideTest, FindsWhatASearchFinds) {
  std::mt19937_64 random(5);
  struct Case {
    size_t count;
    int64_t start;
    int64_t longest;
    bool gaps;
  };
  const Case cases[] = {
      {1, 0, 1, false},
      {4, 0, 900, false},
      {4, 0, 900, true},
      {300, 0, 1, false},
      {20000, 0, 3, true},
      {20000, 7, 100000, false},
      {3, int64_t{1} << 61, int64_t{1} << 58, true},
      {5000, 0, 1000000, true},
  };
  std::vector<std::vector<Span>> shapes;
  for (const Case& c : cases) {
    shapes.push_back(RandomRuns(&random, c.count, c.start, c.longest, c.gaps));
  }
  shapes.push_back(FallingRuns(100000, 700000));
  shapes.push_back(FallingRuns(1000, int64_t{1} << 40));
  shapes.push_back(PairsAndLongRuns(3000, 1000000));
  shapes.push_back(PairsAndLongRuns(50, int64_t{1} << 50));
  for (const std::vector<Span>& runs : shapes) {
    RunGuide guide;
    guide.Build(std::span<const Span>(runs));
    std::vector<int64_t> slots = {0, 1, INT64_MAX - 1};
    for (const Span& run : runs) {
      for (const int64_t edge : {run.first, run.last}) {
        for (const int64_t d : {-1, 0, 1}) {
          if (edge + d >= 0) slots.push_back(edge + d);
        }
      }
    }
    const int64_t end = runs.back().last + 1;
    for (int i = 0; i < 2000; ++i) {
      slots.push_back(static_cast<int64_t>(random() % static_cast<uint64_t>(2 * end)));
    }
    for (const int64_t slot : slots) {
      ASSERT_EQ(static_cast<size_t>(guide.Find(runs.data(), slot) - runs.data()),
                Searched(runs, slot))
          << "slot " << slot << " of " << runs.size() << " runs from " << runs[0].first;
    }
    // Cells of one size, or 8 bytes a block and two cells of 4 bytes a run, and one
    // a block, at most.
    EXPECT_LE(guide.bytes(),
              std::max(4 * RunGuide::kMaxEvenCells, 12 * RunGuide::kMaxBlocks + 8 * runs.size()));
  }
}

}  // namespace
