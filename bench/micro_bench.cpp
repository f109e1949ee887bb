// Micro-benchmarks of the operations that a run spends its time in: drawing a chunk,
// formatting it, the two together as one line, building the corpus, and the skew map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encode.h"
#include "randomgenerator/randomgenerator_tuppleint.h"
#include "tuppleformater/tupplewriter.h"

namespace {

constexpr uint64_t kSeed = 22111100;
constexpr int64_t kValuesPerLine = 10;

// The generator of a run with no options.
BufferHandlerIntSkew DefaultGenerator() { return Constructor(20, 20, encode(kSeed, 20, 20)).first; }

void BM_GetChunkTuppleInt(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  std::vector<const ValueText*> chunk;
  for (auto _ : state) {
    generator.GetChunkTuppleInt(kValuesPerLine, &chunk);
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValuesPerLine);
}
BENCHMARK(BM_GetChunkTuppleInt);

void BM_FormatTupple(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  std::vector<const ValueText*> chunk;
  generator.GetChunkTuppleInt(kValuesPerLine, &chunk);
  std::string line;
  for (auto _ : state) {
    FormatTupple(chunk, &line);
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_FormatTupple);

// What the run's loop does for a line, short of the write.
void BM_Line(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  std::vector<const ValueText*> chunk;
  std::string line;
  for (auto _ : state) {
    generator.GetChunkTuppleInt(kValuesPerLine, &chunk);
    FormatTupple(chunk, &line);
    line.push_back('\n');
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Line);

// Corpus build and skew for `randomhighint` = range(0), precision 20; items are slots.
void BM_Constructor(benchmark::State& state) {
  const int64_t valmax = state.range(0);
  constexpr int64_t kPrecision = 20;
  const SkewMap skewmap = encode(kSeed, valmax, kPrecision);
  for (auto _ : state) {
    auto [generator, error] = Constructor(valmax, kPrecision, skewmap);
    benchmark::DoNotOptimize(generator.corpusValue.data());
  }
  state.SetItemsProcessed(state.iterations() * valmax * kPrecision);
}
BENCHMARK(BM_Constructor)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  for (auto _ : state) {
    SkewMap skewmap = encode(kSeed, 20, 20);
    benchmark::DoNotOptimize(skewmap);
  }
}
BENCHMARK(BM_Encode);

}  // namespace
