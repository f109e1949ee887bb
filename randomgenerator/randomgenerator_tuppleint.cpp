#include "randomgenerator/randomgenerator_tuppleint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Room kept in a row's text table for skew values outside 0 .. lastInt-1, so that
// adding them never moves a table that may be hundreds of megabytes.
constexpr uint64_t kSkewTextReserve = 16;
// Slots are 32-bit indices into the text table.
constexpr uint64_t kMaxBaseValues = std::numeric_limits<uint32_t>::max() - kSkewTextReserve;

// Halves away from zero; values beyond the 64-bit range saturate, and NaN gives 0.
int64_t RoundToInt64(double x) {
  const double rounded = std::round(x);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

// The index of `value`'s text in the row's table, adding the text if the value is
// not a base value; -1 if the table cannot take it.
int64_t TextIndex(CorpusRow* row, int64_t lastInt, int64_t value) {
  if (value >= 0 && value < lastInt) return value;
  const ValueText text = MakeValueText(value);
  for (auto i = static_cast<uint64_t>(lastInt); i < row->textCount; ++i) {
    if (row->texts[i].view() == text.view()) return static_cast<int64_t>(i);
  }
  if (row->textCount == row->textCapacity) {
    // Past the reserve, which only direct calls with many outside values reach.
    // Slots are 32-bit indices, so the table holds at most 2^32 texts.
    const uint64_t capacity = std::min(row->textCapacity * 2, uint64_t{1} << 32);
    if (capacity == row->textCapacity) return -1;
    LargeArray<ValueText> texts(
        static_cast<ValueText*>(AllocateLarge(capacity * sizeof(ValueText))));
    if (texts == nullptr) return -1;
    std::memcpy(texts.get(), row->texts.get(), row->textCount * sizeof(ValueText));
    row->texts = std::move(texts);
    row->textCapacity = capacity;
  }
  row->texts[row->textCount] = text;
  return static_cast<int64_t>(row->textCount++);
}

int64_t WallClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint64_t CorpusBytes(int64_t valmax, int64_t precision) {
  if (valmax <= 0 || precision <= 0) return 0;
  const auto values = static_cast<uint64_t>(valmax);
  if (values > kMaxBaseValues) return std::numeric_limits<uint64_t>::max();
  uint64_t slot_bytes = 0;
  uint64_t total = 0;
  if (__builtin_mul_overflow(values, static_cast<uint64_t>(precision), &slot_bytes) ||
      __builtin_mul_overflow(slot_bytes, sizeof(uint32_t), &slot_bytes) ||
      __builtin_add_overflow(slot_bytes, (values + kSkewTextReserve) * sizeof(ValueText), &total)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return total;
}

Error BufferHandlerInt::initHandlerTuppleInt(int64_t decimalcount) {
  if (!corpusValue.empty() || decimalcount <= 0 || lastInt < 0) return {kNotSetProperly};
  if (CorpusBytes(lastInt, decimalcount) == std::numeric_limits<uint64_t>::max()) {
    return {kCorpusTooLarge};
  }

  CorpusRow row;
  const auto values = static_cast<uint64_t>(lastInt);
  row.length = values * static_cast<uint64_t>(decimalcount);
  row.textCapacity = values + kSkewTextReserve;
  row.slots.reset(static_cast<uint32_t*>(AllocateLarge(row.length * sizeof(uint32_t))));
  row.texts.reset(static_cast<ValueText*>(AllocateLarge(row.textCapacity * sizeof(ValueText))));
  if (row.slots == nullptr || row.texts == nullptr) return {kCorpusTooLarge};

  // One decimal conversion per distinct value, not per slot.
  for (uint64_t j = 0; j < values; ++j) {
    row.texts[j] = MakeValueText(static_cast<int64_t>(j));
    row.slots[j] = static_cast<uint32_t>(j);
  }
  row.textCount = values;
  // The filled prefix is always a whole number of repetitions, so copying it onto
  // its own end repeats the sequence; doubling keeps this a handful of big copies.
  uint64_t filled = values;
  while (filled < row.length) {
    const uint64_t count = std::min(filled, row.length - filled);
    std::memcpy(&row.slots[filled], &row.slots[0], count * sizeof(uint32_t));
    filled += count;
  }

  corpusValue.push_back(std::move(row));
  decimalCount = static_cast<uint64_t>(decimalcount);
  return {};
}

Error BufferHandlerInt::GetChunkTuppleInt(int64_t chunksize,
                                          std::vector<const ValueText*>* retval) {
  if (!source || corpusValue.empty() || corpusValue[0].length == 0) {
    retval->clear();
    return {kNotSetProperly};
  }
  const auto count = static_cast<size_t>(std::max<int64_t>(chunksize, 0));
  try {
    retval->resize(count);  // a no-op once the first chunk has set the size
  } catch (const std::bad_alloc&) {
    retval->clear();
    return {kNotSetProperly};
  }

  const CorpusRow& row = corpusValue[0];
  RandomSource& random = *source;
  const ValueText** out = retval->data();
  for (size_t i = 0; i < count; ++i) out[i] = &row.Slot(random.Next() % row.length);
  callCount += count;
  return {};
}

Error BufferHandlerIntSkew::addMultiIntSkewMap(const SkewMap& skewmap) {
  if (corpusValue.empty()) return {kSkewNotSetProperly};
  if (!corpusSkew) corpusSkew.emplace();

  std::vector<double> keyFloat;
  keyFloat.reserve(skewmap.size());
  for (const auto& entry : skewmap) keyFloat.push_back(entry.second);
  std::sort(keyFloat.begin(), keyFloat.end(), [](double a, double b) {
    if (std::isnan(a)) return !std::isnan(b);  // NaN first
    return !std::isnan(b) && a < b;
  });

  // Each distinct percentage collects its keys once. Starting from 0.0 leaves keys
  // with a zero percentage out, and NaN equals no key, so it collects nothing.
  std::vector<int64_t> keyInt;
  double previousvfloat = 0.0;
  for (const double p : keyFloat) {
    if (p == previousvfloat) continue;
    for (const auto& [value, percent] : skewmap) {
      if (percent == p) keyInt.push_back(value);
    }
    previousvfloat = p;
  }

  for (const int64_t value : keyInt) {
    if (Error error = addMultiIntSkew(value, skewmap.at(value))) return error;
  }
  return {};
}

Error BufferHandlerIntSkew::addMultiIntSkew(int64_t valInt0, double percentInt0) {
  if (corpusValue.empty()) return {kSkewNotSetProperly};
  if (!corpusSkew) corpusSkew.emplace();
  if (corpusSkew->contains(valInt0)) return {kValueAlreadySet};

  CorpusRow& row = corpusValue[0];
  const auto length = static_cast<int64_t>(row.length);
  const int64_t k = RoundToInt64(static_cast<double>(length) * percentInt0);
  const int64_t s = lastSkewIndex;
  // Written as a difference, since lastSkewIndex + k may not fit in 64 bits.
  if (k > length - s) return {kOverrange};

  if (length > 0) {
    const int64_t index = TextIndex(&row, lastInt, valInt0);
    if (index < 0) return {kCorpusTooLarge};
    // The block is slots s .. s+k, cut at the row's end; k <= 0 still writes slot s.
    const int64_t last = s + std::min(std::max<int64_t>(k, 0), length - 1 - s);
    std::fill(&row.slots[s], &row.slots[last] + 1, static_cast<uint32_t>(index));
    lastSkewIndex = last;
  }
  (*corpusSkew)[valInt0] = percentInt0;
  return {};
}

std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew) {
  BufferHandlerIntSkew generator;
  generator.source.emplace(WallClockNanoseconds());
  generator.lastInt = valmax;
  // Neither stage's refusal is passed on: the generator always comes back.
  generator.initHandlerTuppleInt(precision);
  generator.addMultiIntSkewMap(corpusSkew);
  return {std::move(generator), Error{}};
}
