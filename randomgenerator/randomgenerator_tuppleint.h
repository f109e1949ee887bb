// The skewed value generator: a corpus of value texts in which every value below a
// bound occurs equally often, a skew laid over its first slots, and random draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/random_source.h"
#include "skewmap.h"
#include "valuetext.h"

// Rows of at most this many slots are drawn from a table of their texts (96 KiB),
// several slots from each random value; longer ones work each slot out. Measured, a
// table this size beats working the slot out; one of 20 000 slots no longer does.
inline constexpr int64_t kShortRowSlots = 4096;

// Slots first .. last of a row all hold `value`.
struct SkewRun {
  int64_t first = 0;
  int64_t last = 0;
  int64_t value = 0;
  ValueText text;
};

// One corpus row, computed rather than stored. Slot p holds the base value
// p mod lastInt unless a skew run covers it, so the row is its length, its bound and
// the runs that skew blocks wrote over it, whatever its length; what the draws keep
// besides (the smallest base values' texts, a short row's table) is at most 120 KiB.
struct CorpusRow {
  int64_t length = 0;   // repeats x lastInt, at most INT64_MAX
  int64_t lastInt = 0;  // the bound of the base values
  uint64_t repeats = 0;
  std::vector<SkewRun> runs;  // sorted, disjoint

  // The value in `position`, 0 <= position < length.
  int64_t Value(int64_t position) const;

  // The run that covers `position`, or nullptr where the slot holds its base value.
  const SkewRun* RunAt(int64_t position) const;

  // Works out what draws need from the length and the bound; called once they are set.
  void SetUp();

  // Writes `value` into slots first .. last, over whatever they held.
  void Overwrite(int64_t first, int64_t last, int64_t value);

  // Makes what draws of `count` slots need: a short row's table, a long row's cells
  // for the texts it works out. Throws std::bad_alloc where there is no room for them.
  void PrepareDraw(size_t count);

  // Fills out[0 .. count-1] with the texts of slots drawn uniformly at random, once
  // PrepareDraw(count) or more has been called since the row last changed. The texts
  // are the row's own and stay as they are until its next draw or change.
  void Draw(RandomSource* random, const ValueText** out, size_t count);

 private:
  bool DrawnFromTable() const { return length <= kShortRowSlots; }
  void BuildTable();
  void DrawShort(RandomSource* random, const ValueText** out, size_t count) const;
  void DrawLong(RandomSource* random, const ValueText** out, size_t count);

  // Draws reject the lowest products, so that every slot is exactly as likely as any
  // other: [n-1] is 2^64 mod length^n, for a batch of n slots from one random value
  // (a long row's draws are all single, [0]).
  std::array<uint64_t, 8> reject_below_{};
  size_t batch_ = 1;  // a short row's slots per random value, at most
  // A short row is drawn from a table of its slots' texts, which sits in the cache
  // and beats working each slot out; built at the first draw after a change.
  std::vector<ValueText> table_;
  // The texts of the smallest base values.
  std::vector<ValueText> base_texts_;
  // The texts a long row's last draw worked out, one cell per drawn slot.
  std::vector<ValueText> worked_out_;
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

  // Builds row 0: the values 0 .. lastInt-1, repeated `decimalcount` times.
  Error initHandlerTuppleInt(int64_t decimalcount);

  // Draws `chunksize` slot texts uniformly at random into *retval, replacing what
  // it held; a reused vector keeps its capacity. The texts are the generator's own,
  // unchanged until its next draw: a line is made of them without copying them out.
  Error GetChunkTuppleInt(int64_t chunksize, std::vector<const ValueText*>* retval);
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

// A generator seeded from the wall clock (mixed with what tells this process from
// others started at the same moment), filled and skewed. The errors of its stages
// are not passed on: a corpus that could not be built leaves corpusValue empty, and
// a refused skew value ends the skew there.
std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew);

// The number of slots of `repeats` repetitions of `bound` values, or nothing when
// that is more than a row can hold (INT64_MAX).
std::optional<int64_t> CorpusLength(int64_t bound, int64_t repeats);

inline constexpr std::string_view kNotSetProperly = "BufferHandlerInt not set properly";
inline constexpr std::string_view kSkewNotSetProperly = "BufferHandlerIntSkew not set properly";
inline constexpr std::string_view kValueAlreadySet = "value already set";
inline constexpr std::string_view kOverrange = "overrange of the skew index";
inline constexpr std::string_view kCorpusTooLarge =
    "BufferHandlerInt corpus has more slots than a row can hold";
