// Micro-benchmarks of the operations that a run spends its time in: drawing a chunk,
// formatting it, the two together as one line, building the corpus, wide chunks over
// bounds small and large, and the skew map; and the library's bulk fill against its
// floor and against the standard library's weighted draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fill_benchmark.h"
#include "encode.h"
#include "lib/distributions/zipf.h"
#include "randomgenerator/randomgenerator_tuppleint.h"
#include "skewgen/skewgen.h"
#include "tuppleformater/tupplewriter.h"

namespace {

constexpr uint64_t kSeed = 22111100;
constexpr int64_t kValuesPerLine = 10;

// The generator of a run with no options.
BufferHandlerIntSkew DefaultGenerator() { return Constructor(20, 20, encode(kSeed, 20, 20)).first; }

void BM_GetChunkTuppleInt(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  ValueTextList chunk;
  for (auto _ : state) {
    static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValuesPerLine);
}
BENCHMARK(BM_GetChunkTuppleInt);

void BM_FormatTupple(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  ValueTextList chunk;
  static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
  size_t length = 0;
  for (auto _ : state) {
    length = FormatTupple(chunk).size();
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(BM_FormatTupple);

// What the run's loop does for a line, short of the write.
void BM_Line(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  ValueTextList chunk;
  for (auto _ : state) {
    static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
    const size_t length = FormatTupple(chunk).size();
    chunk.data()[length] = '\n';
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Line);

// Corpus build and skew for `randomhighint` = range(0), precision 20: the same cost
// whatever the bound, since the row is computed.
void BM_Constructor(benchmark::State& state) {
  const int64_t bound = state.range(0);
  constexpr int64_t kPrecision = 20;
  const SkewMap skewmap = encode(kSeed, bound, kPrecision);
  for (auto _ : state) {
    BufferHandlerIntSkew generator = Constructor(bound, kPrecision, skewmap).first;
    benchmark::DoNotOptimize(generator.corpusValue.data());
  }
}
BENCHMARK(BM_Constructor)->Arg(20)->Arg(200)->Arg(3000)->Arg(10000000)->Arg(1000000000000000);

// A wide chunk over a bound of range(0): the table draw for short rows, the
// computed draw and on-the-fly text for long ones.
void BM_WideChunk(benchmark::State& state) {
  const int64_t bound = state.range(0);
  constexpr int64_t kWidth = 10000;
  BufferHandlerIntSkew generator = Constructor(bound, 20, encode(kSeed, bound, 20)).first;
  ValueTextList chunk;
  for (auto _ : state) {
    static_cast<void>(generator.GetChunkTuppleInt(kWidth, &chunk));
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_WideChunk)
    ->Arg(20)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(1000000000)
    ->Arg(1000000000000000);

void BM_Encode(benchmark::State& state) {
  for (auto _ : state) {
    SkewMap skewmap = encode(kSeed, 20, 20);
    benchmark::DoNotOptimize(skewmap);
  }
}
BENCHMARK(BM_Encode);

// A Sampler's fill of a million values over the default seed's skew at bound range(0).
void BM_SamplerFill(benchmark::State& state) {
  const skewgen::Skew skew = *skewgen::MakeSkew(kSeed, state.range(0)).skew;
  skewgen::Sampler sampler(skew, 1);
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) { sampler.Fill(out); });
}
BENCHMARK(BM_SamplerFill)->Arg(20)->Arg(1000000)->Arg(1000000000)->Arg(1000000000000000);

// The floor of a fill: xoshiro256** values reduced into 0 .. bound - 1 by a
// multiply-shift, with no skew and no rejection.
void BM_FloorFill(benchmark::State& state) {
  const auto bound = static_cast<uint64_t>(state.range(0));
  skewgen::Engine engine(1);
  using skewgen::internal::Product;
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) {
    skewgen::Engine local = engine;
    for (int64_t& value : out) {
      value = static_cast<int64_t>((static_cast<Product>(local()) * bound) >> 64);
    }
    engine = local;
  });
}
BENCHMARK(BM_FloorFill)->Arg(20)->Arg(1000000)->Arg(1000000000)->Arg(1000000000000000);

// The standard peer: std::discrete_distribution over the skew's per-value weights
// (its slot counts), drawn with std::mt19937_64.
std::discrete_distribution<int64_t> StandardPeer(const skewgen::Skew& skew) {
  std::vector<double> weights(static_cast<size_t>(skew.bound()));
  for (size_t v = 0; v < weights.size(); ++v) {
    weights[v] = static_cast<double>(skew.Slots(static_cast<int64_t>(v)));
  }
  return {weights.begin(), weights.end()};
}

void BM_DiscreteDistributionFill(benchmark::State& state) {
  const skewgen::Skew skew = *skewgen::MakeSkew(kSeed, state.range(0)).skew;
  std::discrete_distribution<int64_t> dist = StandardPeer(skew);
  std::mt19937_64 engine(1);
  skewgen_bench::TimeFills(state, [&](std::span<int64_t> out) {
    for (int64_t& value : out) value = dist(engine);
  });
}
BENCHMARK(BM_DiscreteDistributionFill)->Arg(20)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The standard peer's set-up, which a Sampler does not have: weights of every value.
void BM_DiscreteDistributionSetUp(benchmark::State& state) {
  const skewgen::Skew skew = *skewgen::MakeSkew(kSeed, state.range(0)).skew;
  for (auto _ : state) benchmark::DoNotOptimize(StandardPeer(skew));
}
BENCHMARK(BM_DiscreteDistributionSetUp)->Arg(20)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Opening a far stream: one jump per non-zero hexadecimal digit of its number, so
// stream 2^40 takes one, 2^40 - 1 ten and the farthest, 2^64 - 1, sixteen.
void BM_OpenStream(benchmark::State& state) {
  const uint64_t streams[] = {uint64_t{1} << 40, (uint64_t{1} << 40) - 1, ~uint64_t{0}};
  const char* const labels[] = {"stream 2^40", "stream 2^40 - 1", "stream 2^64 - 1"};
  const auto which = static_cast<size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(skewgen::Engine(7, streams[which]));
  state.SetLabel(labels[which]);
}
BENCHMARK(BM_OpenStream)->Arg(0)->Arg(1)->Arg(2);

// discard(n): one squaring of the jump polynomial per bit of n, then one jump.
void BM_EngineDiscard(benchmark::State& state) {
  const auto bits = static_cast<int>(state.range(0));
  const unsigned long long count = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  skewgen::Engine engine(7);
  for (auto _ : state) {
    engine.discard(count);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_EngineDiscard)->Arg(10)->Arg(20)->Arg(40)->Arg(64);

// The making of a Zipf table of range(0) ranks, exponent range(1) hundredths, as a
// growing key space makes it again each time it outgrows one: with the weights of
// the head's primes kept (range(2) = 1), or computed again. Items are the table's
// columns, so that the rate is the columns made a second.
void BM_ZipfTableMake(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const double s = static_cast<double>(state.range(1)) / 100;
  const bool kept = state.range(2) != 0;
  std::vector<double> prime_weights;
  const size_t columns = skewgen::internal::ZipfTable(n, s, &prime_weights).columns();
  for (auto _ : state) {
    const skewgen::internal::ZipfTable table(n, s, kept ? &prime_weights : nullptr);
    benchmark::DoNotOptimize(table.column_table().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(columns));
}
BENCHMARK(BM_ZipfTableMake)
    ->ArgsProduct({{1024, 2048, 4096, 8192, 65536, 73728, 81920, 147456, 1 << 20},
                   {50, 99, 150, 200},
                   {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
