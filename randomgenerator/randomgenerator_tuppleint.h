// The skewed value generator's records: a corpus of value texts in which every
// value below a bound occurs equally often, a skew laid over its first slots, and
// random draws of chunks of texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "lib/skew/corpus_row.h"
#include "randomgenerator/row_texts.h"
#include "skewmap.h"
#include "tuppleformater/valuetext.h"

// The random source of a generator: the engine, and the slots of a batch it drew
// that no chunk has used yet.
struct RandomSource {
  skewgen::Engine engine;
  skewgen::internal::PendingSlots pending;

  explicit RandomSource(uint64_t seed) : engine(seed) {}
};

// recordCount, lastValue, seedValue and lenFormat are part of the record that other
// generators share; no operation here reads or writes them.
struct BufferHandler {
  int64_t recordCount = 0;
  std::string lastValue;
  int64_t seedValue = 0;
  std::vector<skewgen::CorpusRow> corpusValue;  // at most one row; every operation uses row 0
  int64_t lenFormat = 0;
  uint64_t callCount = 0;  // values drawn so far
  std::optional<RandomSource> source;
};

struct BufferHandlerInt : BufferHandler {
  int64_t lastInt = 0;  // exclusive bound of the base values
  uint64_t decimalCount = 0;
  // The texts of row 0's draws, made by MakeChunkBuffers, dropped by whatever
  // changes the row: so, made, they are always those of the row as it is.
  RowTexts corpusTexts;

  // Builds row 0: the values 0 .. lastInt-1, repeated `decimalcount` times.
  Error initHandlerTuppleInt(int64_t decimalcount);

  // Returns the bytes of a chunk of `chunksize` texts, or nothing where 64 bits
  // cannot count them.
  static std::optional<uint64_t> ChunkBytes(int64_t chunksize);

  // Makes what chunks of up to `chunksize` texts drawn into *retval need, so that
  // drawing them cannot fail. Returns kNotSetProperly where the generator has no
  // row, or there is no room for them.
  Error MakeChunkBuffers(int64_t chunksize, ValueTextList* retval);

  // Draws `chunksize` slot texts uniformly at random into *retval, replacing what
  // it held; a reused list keeps its room. The texts are kept as a tuple line
  // holds them, so that the line is made of the chunk's own bytes.
  // Inline, so that a caller's loop of chunks keeps the draw in the loop.
  Error GetChunkTuppleInt(int64_t chunksize, ValueTextList* retval);

 private:
  // GetChunkTuppleInt for any row.
  Error GetChunkTuppleIntAnyRow(int64_t chunksize, ValueTextList* retval);
};

struct BufferHandlerIntSkew : BufferHandlerInt {
  std::optional<SkewMap> corpusSkew;  // the values applied so far
  int64_t lastSkewIndex = 0;          // slot where the next skew block starts

  // Applies every value of the map, in ascending order of percentage.
  Error addMultiIntSkewMap(const SkewMap& skewmap);

  // Writes `valInt0` into slots lastSkewIndex .. lastSkewIndex + k, with
  // k = round(L x percentInt0), cut at the row's end; a k of 0 or less writes one
  // slot. The block's last slot is where the next block starts.
  Error addMultiIntSkew(int64_t valInt0, double percentInt0);
};

// A generator seeded from the run's entropy (the wall clock, mixed with what tells
// this process from others started at the same moment), filled and skewed. The
// errors of its stages are not passed on: a corpus that could not be built leaves
// corpusValue empty, and a refused skew value ends the skew there.
std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew);

using skewgen::CorpusLength;
// The records' refusals; a corpus too large for a row is refused with the library's
// text for it.
using skewgen::kCorpusTooLarge;
inline constexpr std::string_view kOverrange = "overrange of the skew index";
inline constexpr std::string_view kNotSetProperly = "BufferHandlerInt not set properly";
inline constexpr std::string_view kSkewNotSetProperly = "BufferHandlerIntSkew not set properly";
inline constexpr std::string_view kValueAlreadySet = "value already set";

// Draws a chunk of a row with narrow cells in the caller, where all is ready for
// it; everything else, refusals included, in GetChunkTuppleIntAnyRow. Texts in
// narrow cells are made only for a row with slots, and since they are dropped
// whenever the row changes, they are those of row 0 as it is now.
[[gnu::always_inline]] inline Error BufferHandlerInt::GetChunkTuppleInt(int64_t chunksize,
                                                                        ValueTextList* retval) {
  if (source && corpusTexts.HasNarrowCells() && chunksize > 0 &&
      retval->capacity() >= static_cast<uint64_t>(chunksize)) [[likely]] {
    const auto count = static_cast<size_t>(chunksize);
    callCount += count;
    retval->Written(corpusTexts.DrawNarrow(corpusValue[0], &source->engine, &source->pending,
                                           retval->data(), count),
                    count);
    return {};
  }
  return GetChunkTuppleIntAnyRow(chunksize, retval);
}
