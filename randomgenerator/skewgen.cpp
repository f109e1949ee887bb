// The library's public face over the draw engine: skews from a seed or a map, their
// ground truth, the random engine's streams, and samplers.
#include "skewgen/skewgen.h"

#include <algorithm>
#include <new>

#include "encode.h"
#include "randomgenerator/corpus_row.h"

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
  DrawFacts facts;  // of the row's draws, made once the row is
};
}  // namespace internal

namespace {

// A polynomial over GF(2) of degree below 256: bit n, at word n / 64, is the
// coefficient of x^n.
using Polynomial = std::array<uint64_t, 4>;

// kStreamJumps[j][d - 1] moves an engine on by d x 16^j streams of 2^128 values:
// x^(d * 16^j * 2^128) mod the characteristic polynomial of xoshiro256's state
// transition, for each hexadecimal digit d of a stream number at position j. A
// stream is opened by at most 16 jumps, one per non-zero digit.
constexpr std::array<std::array<Polynomial, 15>, 16> kStreamJumps = {{
#include "randomgenerator/stream_jumps.inc"
}};

// splitmix64: spreads a seed over the engine's state; any seed, zero included,
// gives words that are not all zero.
uint64_t SplitMix64(uint64_t* x) {
  *x += 0x9e3779b97f4a7c15;
  uint64_t z = *x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// Returns the number of slots from `first` to the row's end that hold base value
// `value`: those of positions p with p mod bound = value.
int64_t BaseSlotsAfter(const CorpusRow& row, int64_t first, int64_t value) {
  const int64_t bound = row.bound();
  if (value < 0 || value >= bound || first >= row.length()) return 0;
  // Positions up to x hold base value v (x - v) / bound + 1 times, where x >= v.
  const auto up_to = [&](int64_t x) { return x < value ? 0 : (x - value) / bound + 1; };
  return up_to(row.length() - 1) - up_to(first - 1);
}

// Returns the refusal of a corpus of bound x precision slots, if any.
Error CheckCorpus(int64_t bound, int64_t precision) {
  if (bound < 1) return {kBoundTooSmall};
  if (precision < 10 || precision > 299) return {kPrecisionOutOfRange};
  if (!CorpusLength(bound, precision)) return {kCorpusTooLarge};
  return {};
}

}  // namespace

Engine::Engine(uint64_t seed, uint64_t stream) {
  uint64_t x = seed;
  for (uint64_t& word : state_) word = SplitMix64(&x);
  JumpStreams(stream);
}

void Engine::JumpStreams(uint64_t count) {
  for (size_t j = 0; count != 0; ++j, count >>= 4) {
    const auto digit = static_cast<size_t>(count & 15);
    if (digit == 0) continue;
    // The state after n steps, summed over the polynomial's terms x^n.
    const Polynomial& jump = kStreamJumps[j][digit - 1];
    std::array<uint64_t, 4> sum{};
    for (size_t n = 0; n < 256; ++n) {
      const uint64_t take = 0 - ((jump[n / 64] >> (n % 64)) & 1);
      for (size_t w = 0; w < 4; ++w) sum[w] ^= state_[w] & take;
      static_cast<void>((*this)());
    }
    state_ = sum;
  }
}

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

SkewResult MakeSkew(uint64_t skewseed, int64_t bound, int64_t precision) {
  if (Error error = CheckCorpus(bound, precision)) return {std::nullopt, error};
  try {
    return MakeSkewFromMap(encode(skewseed, bound, static_cast<uint64_t>(precision)), bound,
                           precision);
  } catch (const std::bad_alloc&) {
    return {std::nullopt, {kOutOfMemory}};
  }
}

SkewResult MakeSkewFromMap(const SkewMap& map, int64_t bound, int64_t precision) {
  if (Error error = CheckCorpus(bound, precision)) return {std::nullopt, error};
  try {
    auto data = std::make_shared<internal::SkewData>(
        internal::SkewData{*CorpusRow::Make(bound, precision), {}, {}, 0, 0, 0, {}});
    if (map.size() >= UINT32_MAX) return {std::nullopt, {kOutOfMemory}};
    const std::vector<SkewEntry> entries = SkewApplicationEntries(map);
    data->skewed.reserve(entries.size());
    // Each block starts on the last slot of the one before, which it overwrites, so
    // that a block keeps all its slots but its last, and the final block all of them;
    // and a map names each value once, so these are a value's slots from the blocks.
    int64_t lastSkewIndex = 0;
    for (const SkewEntry& entry : entries) {
      const int64_t first = lastSkewIndex;
      if (ApplySkewBlock(&data->row, &lastSkewIndex, entry.value, entry.percent)) break;
      if (!data->skewed.empty()) --data->skewed.back().slots;
      data->skewed.push_back({entry.value, entry.percent, lastSkewIndex - first + 1});
      data->covered = lastSkewIndex + 1;
    }
    for (SkewedValue& skewed : data->skewed) {
      skewed.slots += BaseSlotsAfter(data->row, data->covered, skewed.value);
    }
    // The applied values in the order of their ranks, which is ascending order of
    // value.
    std::vector<uint32_t> by_rank(map.size(), UINT32_MAX);
    for (size_t j = 0; j < data->skewed.size(); ++j) {
      by_rank[entries[j].rank] = static_cast<uint32_t>(j);
    }
    data->by_value.reserve(data->skewed.size());
    for (const uint32_t j : by_rank) {
      if (j != UINT32_MAX) data->by_value.push_back(j);
    }
    data->min = data->row.MinValue();
    data->max = data->row.MaxValue();
    if (!data->row.MakeValueBuffers()) return {std::nullopt, {kOutOfMemory}};
    const CorpusRow& row = data->row;
    data->facts = {row.draw_table(),
                   row.slot_table(),
                   static_cast<uint64_t>(row.length()),
                   static_cast<uint64_t>(row.bound()),
                   static_cast<uint64_t>(row.repeats()),
                   row.reject_below(),
                   row.run_base_limit(),
                   row.run_r_limit(),
                   data.get()};
    return {Skew(data), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, {kOutOfMemory}};
  }
}

Skew::Skew(const std::shared_ptr<const internal::SkewData>& data) : data_(data, &data->facts) {}

namespace {

// A sampler's state holds its pending slots in its first two words (see
// TakeReadySlot); the third is 0.
internal::PendingSlots Pending(const internal::SamplerState& state) {
  return {state[0], static_cast<uint8_t>(state[1])};
}

void Keep(const internal::PendingSlots& pending, internal::SamplerState* state) {
  *state = {pending.low, pending.left, 0};
}

}  // namespace

namespace {
// Programs built against an earlier header of this major version call Next out of
// line: the library keeps an exported definition of it for them.
[[gnu::used]] int64_t (Sampler::*const kOutOfLineNext)() = &Sampler::Next;
}  // namespace

Sampler::Sampler(const Skew& skew, uint64_t seed, uint64_t stream)
    : skew_(skew), engine_(seed, stream) {}

int64_t Sampler::NextDrawn() {
  int64_t value = 0;
  internal::PendingSlots pending = Pending(state_);
  skew_.data().row.DrawValues(&engine_, &pending, &value, 1);
  Keep(pending, &state_);
  return value;
}

void Sampler::Fill(std::span<int64_t> out) {
  internal::PendingSlots pending = Pending(state_);
  skew_.data().row.DrawValues(&engine_, &pending, out.data(), out.size());
  Keep(pending, &state_);
}

}  // namespace skewgen
