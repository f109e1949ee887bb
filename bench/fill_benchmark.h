// The loop that every fill benchmark times: one fill of a million values a turn, kept
// from the optimiser and counted as items, whatever draws them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skewgen_bench {

inline constexpr size_t kFillValues = 1000000;

// Times fill(values) for a span of kFillValues values.
template <class Fill>
void TimeFills(benchmark::State& state, Fill fill) {
  std::vector<int64_t> values(kFillValues);
  for (auto _ : state) {
    fill(std::span<int64_t>(values));
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFillValues));
}

}  // namespace skewgen_bench
