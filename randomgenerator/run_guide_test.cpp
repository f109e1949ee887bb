#include "randomgenerator/run_guide.h"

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

// Slots at and beside every run's edges, past the runs and at random find what
// a search finds: contiguous runs as skew blocks lay them, runs with gaps, runs of a
// single slot, many runs to a cell, runs far out in the slot range.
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
  for (const Case& c : cases) {
    std::vector<Span> runs = RandomRuns(&random, c.count, c.start, c.longest, c.gaps);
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
      ASSERT_EQ(guide.Find(runs.data(), slot), Searched(runs, slot))
          << "slot " << slot << " of " << c.count << " runs from " << c.start;
    }
    // About two cells a run at most, and no fewer than the least.
    EXPECT_LE(guide.bytes(), 4 * std::max<size_t>(RunGuide::kMinCells, 2 * runs.size()));
  }
}

}  // namespace
