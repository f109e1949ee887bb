#include "randomgenerator/randomgenerator_tuppleint.h"

#include "platform/entropy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

__extension__ using Product = unsigned __int128;

// Every row keeps the texts of base values up to this bound (24 KiB); the texts of
// larger values are written as they are drawn.
constexpr int64_t kBaseTexts = 1024;

// How many slots of a short row one 64-bit random value makes: the most, up to 8,
// whose product of lengths stays below 2^64.
size_t ShortRowBatch(uint64_t length) {
  size_t batch = 1;
  uint64_t power = length;
  while (batch < 8 && power <= UINT64_MAX / length) {
    power *= length;
    ++batch;
  }
  return batch;
}

// Halves away from zero; values beyond the 64-bit range saturate, and NaN gives 0.
int64_t RoundToInt64(double x) {
  const double rounded = std::round(x);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

// The n >= 1 slots of one random value x: the first the high half of x times the
// length, each next one the high half of the previous low half times the length.
// Returns the last low half, which the caller checks against its rejection bound.
// The loop carries the whole product, which keeps the chain of multiplications in
// registers; carrying the low half alone made the compiler spill it to the stack.
uint64_t DrawBatch(uint64_t x, uint64_t slots, const ValueText* table, const ValueText** into,
                   size_t n) {
  Product product = static_cast<Product>(x) * slots;
  const ValueText** const end = into + n;
  for (;;) {
    *into = &table[static_cast<uint64_t>(product >> 64)];
    if (++into == end) break;
    product = static_cast<Product>(static_cast<uint64_t>(product)) * slots;
  }
  return static_cast<uint64_t>(product);
}

}  // namespace

std::optional<int64_t> CorpusLength(int64_t bound, int64_t repeats) {
  int64_t length = 0;
  if (bound < 0 || repeats < 0 || __builtin_mul_overflow(bound, repeats, &length)) {
    return std::nullopt;
  }
  return length;
}

const SkewRun* CorpusRow::RunAt(int64_t position) const {
  // The last run that starts at or before the position, if it reaches that far.
  const auto after =
      std::upper_bound(runs.begin(), runs.end(), position,
                       [](int64_t slot, const SkewRun& run) { return slot < run.first; });
  if (after == runs.begin() || std::prev(after)->last < position) return nullptr;
  return &*std::prev(after);
}

int64_t CorpusRow::Value(int64_t position) const {
  const SkewRun* run = RunAt(position);
  return run != nullptr ? run->value : position % lastInt;
}

void CorpusRow::Overwrite(int64_t first, int64_t last, int64_t value) {
  // Runs that the block covers go; runs it cuts keep what lies outside it.
  std::vector<SkewRun> kept;
  kept.reserve(runs.size() + 2);
  for (const SkewRun& run : runs) {
    if (run.last < first || run.first > last) {
      kept.push_back(run);
      continue;
    }
    if (run.first < first) kept.push_back({run.first, first - 1, run.value, run.text});
    if (run.last > last) kept.push_back({last + 1, run.last, run.value, run.text});
  }
  kept.push_back({first, last, value, MakeValueText(value)});
  std::sort(kept.begin(), kept.end(),
            [](const SkewRun& a, const SkewRun& b) { return a.first < b.first; });
  runs = std::move(kept);
  table_.clear();  // rebuilt at the next draw
}

void CorpusRow::SetUp() {
  if (length <= 0) return;
  const auto slots = static_cast<uint64_t>(length);
  batch_ = DrawnFromTable() ? ShortRowBatch(slots) : 1;
  uint64_t power = 1;
  for (size_t n = 0; n < batch_; ++n) {
    power *= slots;
    reject_below_[n] = (0 - power) % power;  // 2^64 mod length^(n+1)
  }
  const auto texts = static_cast<size_t>(std::min(lastInt, kBaseTexts));
  base_texts_.resize(texts);
  for (size_t j = 0; j < texts; ++j) base_texts_[j] = MakeValueText(static_cast<int64_t>(j));
}

void CorpusRow::BuildTable() {
  // The base texts along the row, then the runs over them.
  const auto slots = static_cast<uint64_t>(length);
  const size_t texts = base_texts_.size();
  table_.resize(slots);
  const auto bound = static_cast<uint64_t>(lastInt);
  for (uint64_t j = 0; j < bound && j < slots; ++j) {
    if (j < texts) {
      table_[j] = base_texts_[j];
    } else {
      WriteValueText(j, &table_[j]);
    }
  }
  for (uint64_t p = bound; p < slots; ++p) table_[p] = table_[p - bound];
  for (const SkewRun& run : runs) {
    std::fill(table_.begin() + run.first, table_.begin() + run.last + 1, run.text);
  }
}

void CorpusRow::PrepareDraw(size_t count) {
  if (DrawnFromTable()) {
    // Built at the first draw, so that the skew stages do not each build one.
    if (table_.empty()) BuildTable();
  } else if (worked_out_.size() < count) {
    worked_out_.resize(count);
  }
}

void CorpusRow::Draw(RandomSource* random, const ValueText** out, size_t count) {
  if (DrawnFromTable()) {
    DrawShort(random, out, count);
  } else {
    DrawLong(random, out, count);
  }
}

// Lemire's multiply-shift: the high half of draw x length is a slot, uniform once the
// products whose low half falls below 2^64 mod length are drawn again. In both paths
// the source and the row's figures are copied into locals: the texts are written as
// bytes, which may alias anything, and would otherwise send the source's state
// through memory on every draw.
void CorpusRow::DrawShort(RandomSource* random, const ValueText** out, size_t count) const {
  // A batch: one random value makes up to batch_ slots, each the high half of the
  // previous low half times the length. A batch of n slots is one multiply-shift
  // draw from 0 .. length^n - 1 read digit by digit in base length, so rejecting a
  // final low half below 2^64 mod length^n keeps every slot exactly uniform and
  // independent of the others.
  RandomSource source = *random;
  const auto slots = static_cast<uint64_t>(length);
  const ValueText* const table = table_.data();
  const size_t batch = batch_;
  const uint64_t reject_below_batch = reject_below_[batch - 1];
  // Whole batches, then what is left as one shorter batch.
  size_t left = count;
  for (; left >= batch; left -= batch, out += batch) {
    while (DrawBatch(source.Next(), slots, table, out, batch) < reject_below_batch) {
    }
  }
  if (left > 0) {
    const uint64_t reject_below = reject_below_[left - 1];
    while (DrawBatch(source.Next(), slots, table, out, left) < reject_below) {
    }
  }
  *random = source;
}

void CorpusRow::DrawLong(RandomSource* random, const ValueText** out, size_t count) {
  RandomSource source = *random;
  // With length = repeats x lastInt, the same product taken in two steps gives the
  // repetition and the base value without a division: x * repeats = rep * 2^64 + r,
  // and then r * lastInt = base * 2^64 + low, with slot = rep * lastInt + base and
  // low the low half of x * length.
  const uint64_t reject_below = reject_below_[0];
  const uint64_t times = repeats;
  const auto bound = static_cast<uint64_t>(lastInt);
  // Runs lie within skew_first .. skew_last; none when the row has none.
  const int64_t skew_first = runs.empty() ? 0 : runs.front().first;
  const int64_t skew_last = runs.empty() ? -1 : runs.back().last;
  const ValueText* base_texts = base_texts_.data();
  const uint64_t base_text_count = base_texts_.size();
  ValueText* const worked_out = worked_out_.data();
  for (size_t i = 0; i < count; ++i) {
    uint64_t repetition = 0;
    uint64_t base = 0;
    for (;;) {
      const Product first = static_cast<Product>(source.Next()) * times;
      const Product second = static_cast<Product>(static_cast<uint64_t>(first)) * bound;
      repetition = static_cast<uint64_t>(first >> 64);
      base = static_cast<uint64_t>(second >> 64);
      if (static_cast<uint64_t>(second) >= reject_below) break;
    }
    const auto position = static_cast<int64_t>(repetition * bound + base);
    if (position <= skew_last && position >= skew_first) {
      if (const SkewRun* run = RunAt(position)) {
        out[i] = &run->text;
        continue;
      }
    }
    if (base < base_text_count) {
      out[i] = &base_texts[base];
    } else {
      WriteValueText(base, &worked_out[i]);
      out[i] = &worked_out[i];
    }
  }
  *random = source;
}

Error BufferHandlerInt::initHandlerTuppleInt(int64_t decimalcount) {
  if (!corpusValue.empty() || decimalcount <= 0 || lastInt < 0) return {kNotSetProperly};
  const std::optional<int64_t> length = CorpusLength(lastInt, decimalcount);
  if (!length) return {kCorpusTooLarge};

  CorpusRow row;
  row.length = *length;
  row.lastInt = lastInt;
  row.repeats = static_cast<uint64_t>(decimalcount);
  row.SetUp();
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
  // Neither the chunk nor the row's cells grow once the first chunk has set their
  // size; a draw that finds no room for them leaves the source as it was.
  CorpusRow& row = corpusValue[0];
  try {
    retval->resize(count);
    row.PrepareDraw(count);
  } catch (const std::exception&) {
    retval->clear();
    return {kNotSetProperly};
  }
  callCount += count;
  row.Draw(&*source, retval->data(), count);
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
  const int64_t length = row.length;
  const int64_t k = RoundToInt64(static_cast<double>(length) * percentInt0);
  const int64_t s = lastSkewIndex;
  // Written as a difference, since lastSkewIndex + k may not fit in 64 bits.
  if (k > length - s) return {kOverrange};

  if (length > 0) {
    // The block is slots s .. s+k, cut at the row's end; k <= 0 still writes slot s.
    const int64_t last = s + std::min(std::max<int64_t>(k, 0), length - 1 - s);
    row.Overwrite(s, last, valInt0);
    lastSkewIndex = last;
  }
  (*corpusSkew)[valInt0] = percentInt0;
  return {};
}

std::pair<BufferHandlerIntSkew, Error> Constructor(int64_t valmax, int64_t precision,
                                                   const SkewMap& corpusSkew) {
  BufferHandlerIntSkew generator;
  // Runs started side by side read the clock within the same microseconds; the
  // process id and the kernel's bytes keep their streams apart.
  generator.source.emplace(static_cast<int64_t>(RunSeed()));
  generator.lastInt = valmax;
  // Neither stage's refusal is passed on: the generator always comes back, without
  // a row when the first stage fails, and skewed as far as the second got.
  static_cast<void>(generator.initHandlerTuppleInt(precision));
  static_cast<void>(generator.addMultiIntSkewMap(corpusSkew));
  return {std::move(generator), Error{}};
}
