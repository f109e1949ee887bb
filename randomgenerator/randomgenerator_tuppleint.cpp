/*
 * Builds a row of value slots, lays skew blocks over its start and draws random chunks of its
 * texts. Data flows from the bound in lastInt to row 0, then to the texts made from that row, then
 * into the caller's list. The row must exist before a skew or a draw, and each skew block starts
 * where lastSkewIndex was left. Texts are made on the first draw and again after a skew value has
 * dropped them.
 */
#include "randomgenerator/randomgenerator_tuppleint.h"

#include <algorithm>

#include "platform/entropy.h"

Error BufferHandlerInt::initHandlerTuppleInt(int64_t decimalcount) {
  if (!corpusValue.empty() || decimalcount <= 0 || lastInt < 0) return {kNotSetProperly};
  std::optional<skewgen::CorpusRow> row = skewgen::CorpusRow::Make(lastInt, decimalcount);
  if (!row) return {kCorpusTooLarge};
  corpusValue.push_back(std::move(*row));
  decimalCount = static_cast<uint64_t>(decimalcount);
  return {};
}

std::optional<uint64_t> BufferHandlerInt::ChunkBytes(int64_t chunksize) {
  uint64_t bytes = 0;
  // The sign is tested first because the cast would turn -1 into 2^64 - 1.
  if (chunksize < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(chunksize), kListBytesPerText, &bytes) ||
      __builtin_add_overflow(bytes, ValueTextListBytes(0), &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

Error BufferHandlerInt::MakeChunkBuffers(int64_t chunksize, ValueTextList* retval) {
  if (corpusValue.empty()) return {kNotSetProperly};
  skewgen::CorpusRow& row = corpusValue[0];
  // The run guide comes before the texts, so made texts imply that a long row has its guide too;
  // the draw relies on this and tests only made().
  if ((RowTexts::DrawsLong(row) && !row.MakeRunGuide()) || !corpusTexts.Make(row)) {
    return {kNotSetProperly};
  }
  const auto count = static_cast<size_t>(std::max<int64_t>(chunksize, 0));
  if (retval->capacity() < count && !retval->Reserve(count)) return {kNotSetProperly};
  return {};
}

Error BufferHandlerInt::GetChunkTuppleIntAnyRow(int64_t chunksize, ValueTextList* retval) {
  // Clearing before the checks means a refused call leaves an empty list, not the previous chunk.
  retval->Clear();
  if (!source || corpusValue.empty() || corpusValue[0].length() == 0) return {kNotSetProperly};
  // Neither the chunk nor the row's buffers grow once a first chunk of this width
  // has set their size; a draw that finds no room for them leaves the source as it
  // was.
  const skewgen::CorpusRow& row = corpusValue[0];
  const auto count = static_cast<size_t>(std::max<int64_t>(chunksize, 0));
  if (retval->capacity() < count || !corpusTexts.made()) {
    if (Error error = MakeChunkBuffers(chunksize, retval)) return error;
  }
  if (count == 0) return {};
  callCount += count;
  retval->Written(corpusTexts.Draw(row, &source->engine, &source->pending, retval->data(), count),
                  count);
  return {};
}

Error BufferHandlerIntSkew::addMultiIntSkewMap(const SkewMap& skewmap) {
  if (corpusValue.empty()) return {kSkewNotSetProperly};
  if (!corpusSkew) corpusSkew.emplace();
  for (const skewgen::SkewEntry& entry : skewgen::SkewApplicationEntries(skewmap)) {
    if (Error error = addMultiIntSkew(entry.value, entry.percent)) return error;
  }
  return {};
}

Error BufferHandlerIntSkew::addMultiIntSkew(int64_t valInt0, double percentInt0) {
  if (corpusValue.empty()) return {kSkewNotSetProperly};
  if (!corpusSkew) corpusSkew.emplace();
  if (corpusSkew->contains(valInt0)) return {kValueAlreadySet};
  // Dropped before the row is touched, but after the duplicate check, so a repeated value keeps
  // the texts.
  corpusTexts.Clear();
  // With 10 slots and lastSkewIndex 0, a share of 0.6 fills slots 0 to 6; a following 0.5 is
  // refused, as 6 + 5 exceeds 10, while 0.4 reaches exactly 10 and is cut at slot 9.
  if (skewgen::ApplySkewBlock(corpusValue.data(), &lastSkewIndex, valInt0, percentInt0) ==
      skewgen::SkewBlock::kOverrange) {
    return {kOverrange};
  }
  (*corpusSkew)[valInt0] = percentInt0;
  return {};
}

std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew) {
  BufferHandlerIntSkew generator;
  generator.source.emplace(RunSeed());
  // Must precede initHandlerTuppleInt, which takes the row's bound from it.
  generator.lastInt = valmax;
  // Neither stage's refusal is passed on: the generator always comes back, without
  // a row when the first stage fails, and skewed as far as the second got.
  static_cast<void>(generator.initHandlerTuppleInt(precision));
  static_cast<void>(generator.addMultiIntSkewMap(corpusSkew));
  return {std::move(generator), Error{}};
}
