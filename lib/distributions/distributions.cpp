// The library's named key distributions: Zipf and hotspot over the tables of
// zipf.h and hotspot.h, their keys scrambled by key_scramble.h, and their samplers.
#include "skewgen/distributions.h"

#include <algorithm>
#include <cassert>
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
  // The tables' rank of the likeliest key: 0, or for a hotspot whose cold ranks are
  // the likelier, its first cold one. The draws yield the tables' ranks, as they
  // always have; the key of rank r is the tables' rank (r + first) mod n, scrambled
  // or not.
  uint64_t first = 0;

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    const uint64_t rank = zipf ? zipf->Draw(next) - 1 : hotspot->Draw(next);
    return scramble ? scramble->Forward(rank) : rank;
  }

  // The tables' rank of the key of `rank`. REQUIRES: rank < n.
  uint64_t TableRank(uint64_t rank) const {
    return rank < n - first ? rank + first : rank - (n - first);
  }

  double ProbabilityOfRank(uint64_t rank) const {
    if (zipf) return std::pow(static_cast<double>(rank + 1), -zipf->s()) / harmonic;
    return hotspot->Probability(rank);
  }
};
}  // namespace internal

namespace {

using internal::KeyDistributionData;

// Fills out with Zipf's ranks from `engine`, mapped by to_key. The engine is kept in
// a local whose address never escapes, so that it stays in registers: the rare
// attempt that Attempt leaves undecided is finished with a copy.
template <bool kBlocks, class ToKey>
void FillZipf(const internal::ZipfTable& table, Engine* engine, std::span<int64_t> out,
              ToKey to_key) {
  Engine local = *engine;
  const internal::ZipfTable::Tables tables = table.tables();
  for (int64_t& key : out) {
    const uint64_t r = local();
    const uint64_t rank_word = kBlocks ? local() : 0;
    uint64_t rank = tables.Attempt(r, rank_word);
    if (rank == 0) [[unlikely]] {
      Engine spare = local;
      auto next = [&spare] { return spare(); };
      rank = table.Finish(r, rank_word, next);
      local = spare;
    }
    key = static_cast<int64_t>(to_key(rank - 1));
  }
  *engine = local;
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
  } else if (data.zipf->has_blocks()) {
    FillZipf<true>(*data.zipf, engine, out, to_key);
  } else {
    FillZipf<false>(*data.zipf, engine, out, to_key);
  }
}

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
  assert(rank >= 0 && static_cast<uint64_t>(rank) < data_->n);
  const uint64_t r = data_->TableRank(static_cast<uint64_t>(rank));
  return static_cast<int64_t>(data_->scramble ? data_->scramble->Forward(r) : r);
}

size_t KeyDistribution::MostLikely(std::span<KeyProbability> out) const {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), data_->n));
  for (size_t i = 0; i < count; ++i) {
    const uint64_t r = data_->TableRank(i);
    const auto key = static_cast<int64_t>(data_->scramble ? data_->scramble->Forward(r) : r);
    out[i] = {key, data_->ProbabilityOfRank(r)};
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
    const internal::Hotspot& hotspot =
        data.hotspot.emplace(keys, static_cast<uint64_t>(hot), share);
    // The hot share below the hot keys' even share, hot / n: the others are likelier.
    if (hotspot.hot() < keys && hotspot.Probability(hotspot.hot()) > hotspot.Probability(0)) {
      data.first = hotspot.hot();
    }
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
    const internal::KeyScramble& scramble = *data.scramble;
    FillFrom(data, &engine_, out, [&scramble](uint64_t rank) { return scramble.Forward(rank); });
  } else {
    FillFrom(data, &engine_, out, [](uint64_t rank) { return rank; });
  }
}

}  // namespace skewgen
