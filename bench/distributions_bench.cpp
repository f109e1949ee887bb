// Micro-benchmarks of the key distributions: a Zipf fill against rejection-inversion
// samplers, the usual form and the lean one, and, where the keys fit a table, against the floor of
// one draw and one read of a table of n entries; Zipf's set-up; a hotspot's fill and
// a scrambled Zipf's. Arguments: n, then the exponent in hundredths.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "bench/fill_benchmark.h"
#include "bench/rejection_inversion.h"
#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

constexpr int64_t kMaxKeys = 9223372036854775807;

double Exponent(const benchmark::State& state) { return static_cast<double>(state.range(1)) / 100; }

void Fill(benchmark::State& state, const skewgen::KeyDistribution& distribution) {
  skewgen::KeySampler sampler(distribution, 1);
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) { sampler.Fill(out); });
}

void BM_ZipfFill(benchmark::State& state) {
  Fill(state, *skewgen::MakeZipf(state.range(0), Exponent(state)).distribution);
}

void BM_ScrambledZipfFill(benchmark::State& state) {
  Fill(state, *skewgen::MakeZipf(state.range(0), Exponent(state), 7).distribution);
}

// Zipf by rejection-inversion, each draw from the library's engine.
void BM_RejectionInversionFill(benchmark::State& state) {
  const skewgen_bench::RejectionInversionZipf zipf(static_cast<uint64_t>(state.range(0)),
                                                   Exponent(state));
  skewgen::Engine engine(1);
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) {
    skewgen::Engine local = engine;
    for (int64_t& value : out) value = static_cast<int64_t>(zipf(local)) - 1;
    engine = local;
  });
}

// Zipf by the lean form of rejection-inversion, a log and an exp a draw.
void BM_LeanRejectionInversionFill(benchmark::State& state) {
  const skewgen_bench::LeanRejectionInversionZipf zipf(static_cast<uint64_t>(state.range(0)),
                                                       Exponent(state));
  skewgen::Engine engine(1);
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) {
    skewgen::Engine local = engine;
    for (int64_t& value : out) value = static_cast<int64_t>(zipf(local)) - 1;
    engine = local;
  });
}

// The floor of a table method over n keys: one draw reduced into 0 .. n - 1 by a
// multiply-shift, then one read of a table of n entries at that index.
void BM_TableFloorFill(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  std::vector<int64_t> table(n);
  for (uint64_t i = 0; i < n; ++i) table[i] = static_cast<int64_t>(i * 0x9e3779b97f4a7c15 % n);
  skewgen::Engine engine(1);
  __extension__ using Product = unsigned __int128;
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) {
    skewgen::Engine local = engine;
    for (int64_t& value : out) {
      value = table[static_cast<size_t>((static_cast<Product>(local()) * n) >> 64)];
    }
    engine = local;
  });
}

void BM_ZipfSetUp(benchmark::State& state) {
  for (auto _ : state) {
    skewgen::KeyDistributionResult zipf = skewgen::MakeZipf(state.range(0), Exponent(state));
    benchmark::DoNotOptimize(zipf);
  }
}

void BM_HotspotFill(benchmark::State& state) {
  Fill(state, *skewgen::MakeHotspot(state.range(0), state.range(0) / 100, 0.9).distribution);
}

void ZipfGrid(benchmark::internal::Benchmark* benchmark) {
  for (const int64_t n : {int64_t{10}, int64_t{1000}, int64_t{65536}, int64_t{1000000},
                          int64_t{1000000000}, kMaxKeys}) {
    for (const int64_t s : {50, 99, 100, 150, 300}) benchmark->Args({n, s});
  }
}

void TableGrid(benchmark::internal::Benchmark* benchmark) {
  for (const int64_t n : {int64_t{10}, int64_t{1000}, int64_t{65536}}) benchmark->Args({n, 0});
}

BENCHMARK(BM_ZipfFill)->Apply(ZipfGrid);
BENCHMARK(BM_RejectionInversionFill)->Apply(ZipfGrid);
BENCHMARK(BM_LeanRejectionInversionFill)->Apply(ZipfGrid);
BENCHMARK(BM_TableFloorFill)->Apply(TableGrid);
BENCHMARK(BM_ScrambledZipfFill)->Args({1000000000, 99});
BENCHMARK(BM_HotspotFill)->Args({1000000000, 0});
BENCHMARK(BM_ZipfSetUp)->Apply(ZipfGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
