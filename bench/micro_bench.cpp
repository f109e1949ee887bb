// Micro-benchmarks of the operations that a run spends its time in: drawing a chunk,
// formatting it, the two together as one line, building the corpus, wide chunks over
// bounds small and large, and the skew map.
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
    static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValuesPerLine);
}
BENCHMARK(BM_GetChunkTuppleInt);

void BM_FormatTupple(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  std::vector<const ValueText*> chunk;
  static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
  std::vector<char> line(TuppleBytes(chunk.size()));
  size_t length = 0;
  for (auto _ : state) {
    length = FormatTupple(chunk, line.data());
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(BM_FormatTupple);

// What the run's loop does for a line, short of the write.
void BM_Line(benchmark::State& state) {
  BufferHandlerIntSkew generator = DefaultGenerator();
  std::vector<const ValueText*> chunk;
  std::vector<char> line(TuppleBytes(kValuesPerLine) + 1);
  for (auto _ : state) {
    static_cast<void>(generator.GetChunkTuppleInt(kValuesPerLine, &chunk));
    const size_t length = FormatTupple(chunk, line.data());
    line[length] = '\n';
    benchmark::DoNotOptimize(line.data());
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
  std::vector<const ValueText*> chunk;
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

}  // namespace
