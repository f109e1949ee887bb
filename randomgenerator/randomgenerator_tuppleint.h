// The skewed value generator: a corpus of value texts in which every value below a
// bound occurs equally often, a skew laid over its first slots, and random draws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/large_allocation.h"
#include "platform/random_source.h"
#include "skewmap.h"
#include "valuetext.h"

// One corpus row. A row of 2x10^8 texts as strings would take 32 bytes a slot and one
// decimal conversion each. A row holds only a few distinct values (the bound plus at
// most a handful of skew values), so a slot is a 4-byte index into `texts`, which holds
// each distinct text once: 4 bytes a slot plus 24 per distinct value, converted once.
struct CorpusRow {
  LargeArray<uint32_t> slots;
  uint64_t length = 0;
  LargeArray<ValueText> texts;  // base values at their own index, skew values after
  uint64_t textCount = 0;
  uint64_t textCapacity = 0;

  const ValueText& Slot(uint64_t position) const { return texts[slots[position]]; }
};

struct BufferHandler {
  int64_t recordCount = 0;
  std::string lastValue;
  int64_t seedValue = 0;
  std::vector<CorpusRow> corpusValue;  // at most one row; every operation uses row 0
  int64_t lenFormat = 0;
  uint64_t callCount = 0;  // values drawn so far
  std::optional<RandomSource> source;
};

struct BufferHandlerInt : BufferHandler {
  int64_t lastInt = 0;  // exclusive bound of the base values
  uint64_t decimalCount = 0;

  // Builds row 0: the values 0 .. lastInt-1 as texts, repeated `decimalcount` times.
  Error initHandlerTuppleInt(int64_t decimalcount);

  // Draws `chunksize` slot texts uniformly at random into *retval, replacing what
  // it held; a reused vector keeps its capacity. The texts live as long as the
  // generator does.
  Error GetChunkTuppleInt(int64_t chunksize, std::vector<const ValueText*>* retval);
};

struct BufferHandlerIntSkew : BufferHandlerInt {
  std::optional<SkewMap> corpusSkew;  // the values applied so far
  int64_t lastSkewIndex = 0;          // slot where the next skew block starts

  // Applies every value of the map, in ascending order of percentage.
  Error addMultiIntSkewMap(const SkewMap& skewmap);

  // Writes `valInt0` into round(L x percentInt0) + 1 slots from lastSkewIndex on;
  // the block's last slot is where the next block starts.
  Error addMultiIntSkew(int64_t valInt0, double percentInt0);
};

// A generator seeded from the wall clock, filled and skewed. The errors of its
// stages are not passed on: a corpus that could not be built leaves corpusValue
// empty, and a refused skew value ends the skew there.
std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew);

// What the corpus of `valmax` values repeated `precision` times needs, in bytes;
// UINT64_MAX where that is more than can be counted or built.
uint64_t CorpusBytes(int64_t valmax, int64_t precision);

inline constexpr std::string_view kNotSetProperly = "BufferHandlerInt not set properly";
inline constexpr std::string_view kSkewNotSetProperly = "BufferHandlerIntSkew not set properly";
inline constexpr std::string_view kValueAlreadySet = "value already set";
inline constexpr std::string_view kOverrange = "overrange of the skew index";
inline constexpr std::string_view kCorpusTooLarge =
    "BufferHandlerInt corpus does not fit in memory";
