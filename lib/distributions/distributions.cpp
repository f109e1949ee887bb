// The library's named key distributions: Zipf and hotspot over the tables of
// zipf.h and hotspot.h, their keys scrambled by key_scramble.h, and their samplers.
#include "skewgen/distributions.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "lib/distributions/hotspot.h"
#include "lib/distributions/key_scramble.h"
#include "lib/distributions/power_law.h"
#include "lib/distributions/zipf.h"

namespace skewgen {

namespace internal {
struct KeyDistributionData {
  uint64_t n = 0;
  std::optional<ZipfTable> zipf;
  double harmonic = 0.0;
  std::optional<Hotspot> hotspot;
  std::optional<KeyScramble> scramble;

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    const uint64_t rank = zipf ? zipf->Draw(next) - 1 : hotspot->Draw(next);
    return scramble ? scramble->Forward(rank) : rank;
  }

  double ProbabilityOfRank(uint64_t rank) const {
    if (zipf) return std::pow(static_cast<double>(rank + 1), -zipf->s()) / harmonic;
    return hotspot->Probability(rank);
  }
};
}  // namespace internal

namespace {

using internal::KeyDistributionData;

// Fills out with Zipf's ranks from `engine`, mapped to keys by to_key, in chunks of
// to_key's size: the draws of a chunk, then all of its keys at once.
template <class ToKey>
void FillZipf(const internal::ZipfTable& table, Engine* engine, std::span<int64_t> out,
              ToKey to_key) {
  for (size_t at = 0; at < out.size();) {
    const std::span<int64_t> chunk = out.subspan(at, std::min(ToKey::kChunk, out.size() - at));
    table.FillKeys(engine, chunk);
    to_key.All(chunk);
    at += chunk.size();
  }
}

template <class ToKey>
void FillHotspot(const internal::Hotspot& hotspot, Engine* engine, std::span<int64_t> out,
                 ToKey to_key) {
  Engine local = *engine;
  auto next = [&local] { return local(); };
  for (int64_t& key : out) key = static_cast<int64_t>(to_key(hotspot.Draw(next)));
  *engine = local;
}

template <class ToKey>
void FillFrom(const KeyDistributionData& data, Engine* engine, std::span<int64_t> out,
              ToKey to_key) {
  if (!data.zipf) {
    FillHotspot(*data.hotspot, engine, out, to_key);
  } else {
    FillZipf(*data.zipf, engine, out, to_key);
  }
}

// A draw's rank as its key, one at a time or a chunk at once.
struct RankKeys {
  static constexpr size_t kChunk = SIZE_MAX;
  uint64_t operator()(uint64_t rank) const { return rank; }
  void All(std::span<int64_t> /*ranks*/) const {}
};

// A draw's rank mapped to its key by the scramble.
struct ScrambledKeys {
  static constexpr size_t kChunk = internal::KeyScramble::kBatch;
  const internal::KeyScramble* scramble;
  uint64_t operator()(uint64_t rank) const { return scramble->Forward(rank); }
  void All(std::span<int64_t> ranks) const { scramble->ForwardAll(ranks); }
};

}  // namespace

// Returns the distribution that make() sets up, or kOutOfMemory.
template <class Make>
KeyDistributionResult KeyDistribution::Made(Make make) {
  try {
    return {KeyDistribution(std::make_shared<const KeyDistributionData>(make())), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, Error::Of(ErrorCode::kOutOfMemory)};
  }
}

int64_t KeyDistribution::key_count() const { return static_cast<int64_t>(data_->n); }

double KeyDistribution::Probability(int64_t key) const {
  if (key < 0 || static_cast<uint64_t>(key) >= data_->n) return 0.0;
  const auto k = static_cast<uint64_t>(key);
  return data_->ProbabilityOfRank(data_->scramble ? data_->scramble->Inverse(k) : k);
}

int64_t KeyDistribution::KeyOfRank(int64_t rank) const {
  const auto r = static_cast<uint64_t>(rank);
  return static_cast<int64_t>(data_->scramble ? data_->scramble->Forward(r) : r);
}

size_t KeyDistribution::MostLikely(std::span<KeyProbability> out) const {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), data_->n));
  // A hotspot whose cold keys are the likelier has them first.
  uint64_t first_rank = 0;
  if (data_->hotspot && data_->hotspot->hot() < data_->n &&
      data_->hotspot->Probability(data_->hotspot->hot()) > data_->hotspot->Probability(0)) {
    first_rank = data_->hotspot->hot();
  }
  for (size_t i = 0; i < count; ++i) {
    const uint64_t rank = (first_rank + i) % data_->n;
    out[i] = {KeyOfRank(static_cast<int64_t>(rank)), data_->ProbabilityOfRank(rank)};
  }
  return count;
}

double KeyDistribution::harmonic_number() const { return data_->harmonic; }

int64_t KeyDistribution::DrawFrom(uint64_t (*word)(void* source), void* source) const {
  auto next = [word, source] { return word(source); };
  return static_cast<int64_t>(data_->Draw(next));
}

KeyDistributionResult MakeZipf(int64_t n, double s, std::optional<uint64_t> scramble) {
  if (n < 1) return {std::nullopt, Error::Of(ErrorCode::kKeyCountOutOfRange)};
  if (!(s > 0) || !std::isfinite(s))
    return {std::nullopt, Error::Of(ErrorCode::kExponentOutOfRange)};
  const auto keys = static_cast<uint64_t>(n);
  return KeyDistribution::Made([&] {
    KeyDistributionData data;
    data.n = keys;
    data.zipf.emplace(keys, s);
    data.harmonic = internal::HarmonicNumber(keys, s);
    if (scramble) data.scramble.emplace(keys, *scramble);
    return data;
  });
}

KeyDistributionResult MakeHotspot(int64_t n, int64_t hot, double share,
                                  std::optional<uint64_t> scramble) {
  if (n < 1) return {std::nullopt, Error::Of(ErrorCode::kKeyCountOutOfRange)};
  if (hot < 1 || hot > n) return {std::nullopt, Error::Of(ErrorCode::kHotKeysOutOfRange)};
  if (!(share >= 0 && share <= 1)) return {std::nullopt, Error::Of(ErrorCode::kHotShareOutOfRange)};
  if (hot == n && share != 1) return {std::nullopt, Error::Of(ErrorCode::kAllHotShare)};
  const auto keys = static_cast<uint64_t>(n);
  return KeyDistribution::Made([&] {
    KeyDistributionData data;
    data.n = keys;
    data.hotspot.emplace(keys, static_cast<uint64_t>(hot), share);
    if (scramble) data.scramble.emplace(keys, *scramble);
    return data;
  });
}

KeySampler::KeySampler(const KeyDistribution& distribution, uint64_t seed, uint64_t stream)
    : distribution_(distribution), engine_(seed, stream) {}

int64_t KeySampler::NextDrawn() {
  Draw(ahead_.Room());
  return ahead_.TakeFirstOfRoom();
}

void KeySampler::Fill(std::span<int64_t> out) {
  const size_t ready = ahead_.TakeInto(out);
  if (ready < out.size()) Draw(out.subspan(ready));
}

void KeySampler::Draw(std::span<int64_t> out) {
  const KeyDistributionData& data = *distribution_.data_;
  if (data.scramble) {
    FillFrom(data, &engine_, out, ScrambledKeys{&*data.scramble});
  } else {
    FillFrom(data, &engine_, out, RankKeys{});
  }
}

}  // namespace skewgen
