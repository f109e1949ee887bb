// The library's skews: made from a seed or a map, their ground truth, and the
// samplers that draw them.
#include <algorithm>
#include <bit>
#include <new>
#include <tuple>

#include "encode.h"
#include "lib/skew/corpus_row.h"
#include "skewgen/skewgen.h"

namespace skewgen {

namespace internal {
struct SkewData {
  CorpusRow row;
  std::vector<SkewedValue> skewed;  // each value once, as a map holds its keys
  // The indexes of `skewed` in ascending order of value, for Slots.
  std::vector<uint32_t> by_value;
  // The blocks cover slots 0 .. covered - 1; the slots after them keep their base
  // values.
  int64_t covered = 0;
  int64_t min = 0;
  int64_t max = 0;
};
}  // namespace internal

namespace {

// Returns the number of slots from `first` to the row's end that hold base value
// `value`.
int64_t BaseSlotsAfter(const CorpusRow& row, int64_t first, int64_t value) {
  return row.BaseSlots(first, row.length() - 1, value);
}

// Returns the refusal of a corpus of bound x precision slots, if any.
Error CheckCorpus(int64_t bound, int64_t precision) {
  if (bound < 1) return Error::Of(ErrorCode::kBoundTooSmall);
  if (precision < kMinPrecision || precision > kMaxPrecision) {
    return Error::Of(ErrorCode::kPrecisionOutOfRange);
  }
  if (!CorpusLength(bound, precision)) return Error::Of(ErrorCode::kCorpusTooLarge);
  return {};
}

constexpr Error kNoMemory = Error::Of(ErrorCode::kOutOfMemory);

// Keeps in *refusal the refusal of the share of least value that is not a number
// from 0 to 1, of those seen so far: this entry's, if it is one.
void CheckShare(int64_t value, double share, Error* refusal) {
  if (share >= 0.0 && share <= 1.0) return;  // NaN fails both
  if (!*refusal || value < refusal->value) {
    *refusal = Error::Of(ErrorCode::kShareOutOfRange, value, share);
  }
}

// Returns the refusal of the share of least value that is not a number from 0 to 1,
// if any.
Error CheckShares(const SkewMap& map) {
  Error refusal;
  for (const auto& [value, share] : map) CheckShare(value, share, &refusal);
  return refusal;
}
Error CheckShares(const std::vector<SkewedValue>& entries) {
  Error refusal;
  for (const SkewedValue& entry : entries) CheckShare(entry.value, entry.percent, &refusal);
  return refusal;
}

// Makes the skew of a map, given as its SkewMapEntries, over a corpus that
// CheckCorpus takes into *data. A block that would run past the corpus's end ends
// the skew there, as the command line has it, or, where `refuse_overrun`, refuses
// the map.
Error ApplyMap(std::vector<SkewedValue> entries, int64_t bound, int64_t precision,
               bool refuse_overrun, std::shared_ptr<internal::SkewData>* made) {
  auto data = std::make_shared<internal::SkewData>(
      internal::SkewData{*CorpusRow::Make(bound, precision), {}, {}, 0, 0, 0});
  data->row.SetFactsOwner(data.get());
  const size_t keys = entries.size();
  if (keys >= UINT32_MAX) return kNoMemory;
  OrderSkewEntries(&entries);
  // The entries in the order of their ranks, which is ascending order of value, while
  // `slots` still holds the rank; those that no block applies are taken out below.
  std::vector<uint32_t>& by_value = data->by_value;
  by_value.assign(keys, UINT32_MAX);
  for (size_t j = 0; j < entries.size(); ++j) {
    by_value[static_cast<size_t>(entries[j].slots)] = static_cast<uint32_t>(j);
  }
  data->row.ReserveRuns(entries.size());
  // Each block starts on the last slot of the one before, which it overwrites, so
  // that a block keeps all its slots but its last, and the final block all of them;
  // and a map names each value once, so these are a value's slots from the blocks.
  int64_t lastSkewIndex = 0;
  size_t applied = 0;
  for (; applied < entries.size(); ++applied) {
    SkewedValue& entry = entries[applied];
    const int64_t first = lastSkewIndex;
    if (ApplySkewBlock(&data->row, &lastSkewIndex, entry.value, entry.percent) ==
        SkewBlock::kOverrange) {
      if (refuse_overrun) {
        return Error::Of(ErrorCode::kSkewDoesNotFit, entry.value, entry.percent);
      }
      break;
    }
    if (applied > 0) --entries[applied - 1].slots;
    entry.slots = lastSkewIndex - first + 1;
    data->covered = lastSkewIndex + 1;
  }
  entries.resize(applied);
  entries.shrink_to_fit();
  for (SkewedValue& skewed : entries) {
    skewed.slots += BaseSlotsAfter(data->row, data->covered, skewed.value);
  }
  data->skewed = std::move(entries);
  std::erase_if(by_value, [applied](uint32_t j) { return j >= applied; });
  by_value.shrink_to_fit();
  std::tie(data->min, data->max) = data->row.ValueRange();
  if (!data->row.MakeValueBuffers()) return kNoMemory;
  *made = std::move(data);
  return {};
}

}  // namespace

int64_t Skew::length() const { return data().row.length(); }
int64_t Skew::bound() const { return data().row.bound(); }
int64_t Skew::precision() const { return data().row.repeats(); }
int64_t Skew::Slots(int64_t value) const {
  const internal::SkewData& data = this->data();
  const auto found =
      std::lower_bound(data.by_value.begin(), data.by_value.end(), value,
                       [&data](uint32_t index, int64_t v) { return data.skewed[index].value < v; });
  if (found != data.by_value.end() && data.skewed[*found].value == value) {
    return data.skewed[*found].slots;
  }
  return BaseSlotsAfter(data.row, data.covered, value);
}
std::span<const SkewedValue> Skew::skewed_values() const { return data().skewed; }
int64_t Skew::min() const { return data().min; }
int64_t Skew::max() const { return data().max; }

double Skew::Probability(int64_t value) const {
  return static_cast<double>(Slots(value)) / static_cast<double>(length());
}

bool Skew::DrawFrom(uint64_t random, int64_t* value) const {
  return data().row.DrawFrom(random, value);
}

bool operator==(const Skew& a, const Skew& b) {
  return &a.data() == &b.data() || a.data().row.SameSlots(b.data().row);
}

SkewResult MakeSkew(uint64_t skewseed, int64_t bound, int64_t precision) {
  if (Error error = CheckCorpus(bound, precision)) return {std::nullopt, error};
  try {
    std::shared_ptr<internal::SkewData> data;
    if (Error error =
            ApplyMap(SkewMapEntries(encode(skewseed, bound, static_cast<uint64_t>(precision))),
                     bound, precision, /*refuse_overrun=*/false, &data)) {
      return {std::nullopt, error};
    }
    return {Skew(data), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, kNoMemory};
  }
}

SkewResult MakeSkewFromMap(const SkewMap& map, int64_t bound, int64_t precision) {
  if (Error error = CheckCorpus(bound, precision)) return {std::nullopt, error};
  // One walk of the map's nodes, which lie all over memory: the entries are checked
  // and ordered as an array. Where there is no room for it, a share's refusal still
  // comes first.
  std::vector<SkewedValue> entries;
  try {
    entries = SkewMapEntries(map);
  } catch (const std::bad_alloc&) {
    if (Error error = CheckShares(map)) return {std::nullopt, error};
    return {std::nullopt, kNoMemory};
  }
  if (Error error = CheckShares(entries)) return {std::nullopt, error};
  try {
    std::shared_ptr<internal::SkewData> data;
    if (Error error =
            ApplyMap(std::move(entries), bound, precision, /*refuse_overrun=*/true, &data)) {
      return {std::nullopt, error};
    }
    return {Skew(data), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, kNoMemory};
  }
}

Skew::Skew(const std::shared_ptr<const internal::SkewData>& data)
    : data_(data, &data->row.draw_facts()) {}

Sampler::Sampler(const Skew& skew, uint64_t seed, uint64_t stream)
    : skew_(skew), engine_(seed, stream) {}

int64_t Sampler::NextDrawn() {
  const std::span<int64_t> room = ahead_.Room();
  skew_.data().row.DrawValues(&engine_, &pending_, room.data(), room.size());
  return ahead_.TakeFirstOfRoom();
}

void Sampler::PlanDraws(internal::DrawPlan* plan) const { skew_.data().row.PlanDraws(plan); }

void Sampler::Fill(std::span<int64_t> out) {
  const size_t ready = ahead_.TakeInto(out);
  if (ready == out.size()) return;
  skew_.data().row.DrawValues(&engine_, &pending_, out.data() + ready, out.size() - ready);
}

}  // namespace skewgen
