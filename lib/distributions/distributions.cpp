// The library's named key distributions: Zipf, hotspot and histogram over the tables
// of zipf.h, hotspot.h and histogram.h, their keys scrambled by key_scramble.h, and
// their samplers.
#include "skewgen/distributions.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "lib/distributions/histogram.h"
#include "lib/distributions/hotspot.h"
#include "lib/distributions/key_scramble.h"
#include "lib/distributions/power_law.h"
#include "lib/distributions/zipf.h"

namespace skewgen {

namespace internal {

// Each kind of distribution is a type over the ranks 0 .. n - 1 (0 the likeliest)
// with the same operations, which KeyDistribution and KeySampler reach through one
// std::visit:
//   Draw(next)              a rank from next(), a callable of uniform 64-bit words;
//   Fill(engine, out, key)  out filled with the keys of ranks drawn from *engine
//                           (key, a RankKeys or ScrambledKeys, maps one rank or a
//                           chunk of them), the same as Draw gives one at a time:
//                           the fill's loop,
//                           so that a fill dispatches once, not once a key, kept
//                           out of line so that the dispatch around it takes none
//                           of the loop's registers;
//   ProbabilityOfRank(r)    the probability of rank r, r < n;
//   FirstLikeliest()        the kind's rank of the likeliest key: the key of rank r
//                           is the kind's rank (r + FirstLikeliest()) mod n, so
//                           that ranks follow probability;
//   harmonic_number()       what KeyDistribution::harmonic_number() gives.
// A kind whose ranks do not follow probability by a rotation (a histogram's ranks are
// its keys) gives instead, beside a FirstLikeliest() of 0,
//   OrderedRank(r)          the kind's rank of the key of rank r.
// A new distribution adds its type to KeyRanks, and its Make function.

// Fills out with Zipf's ranks from `engine`, mapped to keys by to_key, in chunks of
// to_key's size: the draws of a chunk, then all of its keys at once.
template <class ToKey>
void FillZipf(const ZipfTable& table, Engine* engine, std::span<int64_t> out, ToKey to_key) {
  for (size_t at = 0; at < out.size();) {
    const std::span<int64_t> chunk = out.subspan(at, std::min(ToKey::kChunk, out.size() - at));
    table.FillKeys(engine, chunk);
    to_key.All(chunk);
    at += chunk.size();
  }
}

// Zipf's law: ZipfTable's ranks 1 .. n less one, and H(n, s) for the ground truth.
struct ZipfRanks {
  ZipfTable table;
  double harmonic;

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    return table.Draw(next) - 1;
  }

  template <class ToKey>
  [[gnu::noinline]] void Fill(Engine* engine, std::span<int64_t> out, ToKey to_key) const {
    FillZipf(table, engine, out, to_key);
  }

  double ProbabilityOfRank(uint64_t rank) const {
    return std::pow(static_cast<double>(rank + 1), -table.s()) / harmonic;
  }
  static uint64_t FirstLikeliest() { return 0; }
  double harmonic_number() const { return harmonic; }
};

// The hotspot: Hotspot's ranks as they are.
struct HotspotRanks {
  Hotspot hotspot;

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    return hotspot.Draw(next);
  }

  template <class ToKey>
  [[gnu::noinline]] void Fill(Engine* engine, std::span<int64_t> out, ToKey to_key) const {
    Engine local = *engine;
    auto next = [&local] { return local(); };
    for (int64_t& key : out) key = static_cast<int64_t>(to_key(hotspot.Draw(next)));
    *engine = local;
  }

  double ProbabilityOfRank(uint64_t rank) const { return hotspot.Probability(rank); }
  // The hot share below the hot keys' even share, hot / n: the cold keys are the
  // likelier, and come first.
  uint64_t FirstLikeliest() const {
    const bool cold_likelier =
        hotspot.hot() < hotspot.n() && hotspot.Probability(hotspot.hot()) > hotspot.Probability(0);
    return cold_likelier ? hotspot.hot() : 0;
  }
  static double harmonic_number() { return 0.0; }
};

// A histogram: its ranks are its keys, which the table draws.
struct HistogramRanks {
  HistogramTable table;

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    return static_cast<uint64_t>(table.Draw(next));
  }

  // Tables beyond the caches are read ahead: a copy of the engine kAhead words on
  // picks the column of a later draw, which is fetched while this one is drawn, so
  // that more reads are under way than the processor would start of itself.
  static constexpr int kAhead = 16;
  static constexpr size_t kCachedColumns = size_t{1} << 16;

  // Where a table read ahead draws unlisted keys, they are looked up together
  // (kTogether); one that draws none has the loop without that, whose state would
  // take registers from it.
  template <class ToKey>
  [[gnu::noinline]] void Fill(Engine* engine, std::span<int64_t> out, ToKey to_key) const {
    if (table.items() <= kCachedColumns) {
      FillFrom<false, false>(engine, out, to_key);
    } else if (table.items() > table.listed()) {
      FillFrom<true, true>(engine, out, to_key);
    } else {
      FillFrom<true, false>(engine, out, to_key);
    }
  }

  // The engine in a local whose address never escapes, as FillZipf keeps it. With
  // kTogether, the unlisted keys' places wait in `places` for their keys, looked up
  // together, and the copy ahead moves on by the words a draw took beyond its first,
  // rather than kAhead from the engine again, as nearly every draw may take two.
  template <bool kReadAhead, bool kTogether, class ToKey>
  void FillFrom(Engine* engine, std::span<int64_t> out, ToKey to_key) const {
    Engine local = *engine;
    const HistogramTable::Tables tables = table.tables();
    Engine ahead = local;
    const auto move_ahead = [&ahead, &local] {
      ahead = local;
      for (int i = 0; i < kAhead; ++i) ahead();
    };
    std::array<uint64_t, HistogramTable::kPlacesTogether> places;
    std::array<int64_t*, HistogramTable::kPlacesTogether> places_at;
    size_t waiting = 0;
    const auto look_up = [&] {
      table.UnlistedKeys(std::span<uint64_t>(places).first(waiting));
      for (size_t c = 0; c < waiting; ++c) *places_at[c] = static_cast<int64_t>(to_key(places[c]));
      waiting = 0;
    };
    if constexpr (kReadAhead) move_ahead();
    for (int64_t& key : out) {
      if constexpr (kReadAhead) __builtin_prefetch(tables.ColumnOf(ahead()));
      const uint64_t r = local();
      int64_t drawn = tables.Attempt(r);
      if (drawn < 0) [[unlikely]] {
        Engine spare = local;
        if constexpr (kTogether) {
          uint64_t words = 0;
          auto next = [&spare, &words] {
            ++words;
            return spare();
          };
          drawn = table.FinishOrPlace(r, next, &places[waiting]);
          local = spare;
          for (; words > 0; --words) ahead();
          if (drawn < 0) {
            places_at[waiting] = &key;
            if (++waiting == places.size()) look_up();
            continue;
          }
        } else {
          auto next = [&spare] { return spare(); };
          drawn = table.Finish(r, next);
          local = spare;
          if constexpr (kReadAhead) move_ahead();
        }
      }
      key = static_cast<int64_t>(to_key(static_cast<uint64_t>(drawn)));
    }
    if constexpr (kTogether) look_up();
    *engine = local;
  }

  double ProbabilityOfRank(uint64_t key) const {
    return table.Probability(static_cast<int64_t>(key));
  }
  static uint64_t FirstLikeliest() { return 0; }
  uint64_t OrderedRank(uint64_t rank) const { return static_cast<uint64_t>(table.KeyOfRank(rank)); }
  static double harmonic_number() { return 0.0; }
};

using KeyRanks = std::variant<ZipfRanks, HotspotRanks, HistogramRanks>;

// The n keys: the ranks of one kind of distribution, and the bijection that takes
// them to keys where it scrambles.
struct KeyDistributionData {
  uint64_t n = 0;
  KeyRanks ranks;
  std::optional<KeyScramble> scramble;
  // The kind's FirstLikeliest(). The draws yield the kind's ranks, as they always
  // have; only the ground truth's order of ranks starts here.
  uint64_t first = 0;

  // The kind's rank of the key of `rank`. REQUIRES: rank < n.
  uint64_t TableRank(uint64_t rank) const {
    if (const auto* histogram = std::get_if<HistogramRanks>(&ranks)) {
      return histogram->OrderedRank(rank);
    }
    return rank < n - first ? rank + first : rank - (n - first);
  }

  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    const uint64_t rank = std::visit([&next](const auto& r) { return r.Draw(next); }, ranks);
    return scramble ? scramble->Forward(rank) : rank;
  }

  double ProbabilityOfRank(uint64_t rank) const {
    return std::visit([rank](const auto& r) { return r.ProbabilityOfRank(rank); }, ranks);
  }
};
}  // namespace internal

namespace {

using internal::KeyDistributionData;

// Returns the data of n keys of `ranks`, scrambled by the seed `scramble` where one
// is given.
KeyDistributionData DataOf(uint64_t n, internal::KeyRanks ranks,
                           const std::optional<uint64_t>& scramble) {
  KeyDistributionData data{n, std::move(ranks), std::nullopt, 0};
  data.first = std::visit([](const auto& r) { return r.FirstLikeliest(); }, data.ranks);
  if (scramble) data.scramble.emplace(n, *scramble);
  return data;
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

// Returns the distribution that make() sets up, or kOutOfMemory. A make() that
// returns an optional of none leaves the result with neither, for its caller to give
// the refusal.
template <class Make>
KeyDistributionResult KeyDistribution::Made(Make make) {
  try {
    if constexpr (std::is_same_v<decltype(make()), std::optional<KeyDistributionData>>) {
      std::optional<KeyDistributionData> data = make();
      if (!data) return {std::nullopt, {}};
      return {KeyDistribution(std::make_shared<const KeyDistributionData>(*std::move(data))), {}};
    } else {
      return {KeyDistribution(std::make_shared<const KeyDistributionData>(make())), {}};
    }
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

double KeyDistribution::harmonic_number() const {
  return std::visit([](const auto& r) { return r.harmonic_number(); }, data_->ranks);
}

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
    internal::ZipfRanks zipf{internal::ZipfTable(keys, s), internal::HarmonicNumber(keys, s)};
    return DataOf(keys, std::move(zipf), scramble);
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
    const internal::HotspotRanks hotspot{
        internal::Hotspot(keys, static_cast<uint64_t>(hot), share)};
    return DataOf(keys, hotspot, scramble);
  });
}

namespace {

// Refuses what MakeHistogram refuses before its table sorts the keys: the first entry,
// in the order given, of a weight or a key out of range.
Error HistogramEntriesRefusal(std::span<const int64_t> keys, std::span<const double> weights,
                              uint64_t n) {
  if (keys.size() != weights.size()) return Error::Of(ErrorCode::kKeysWeightsMismatch);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] < 0 || static_cast<uint64_t>(keys[i]) >= n) {
      return Error::Of(ErrorCode::kKeyOutOfRange, keys[i], weights[i]);
    }
    if (!(weights[i] >= 0) || !std::isfinite(weights[i])) {
      return Error::Of(ErrorCode::kWeightOutOfRange, keys[i], weights[i]);
    }
  }
  if (keys.size() > internal::HistogramTable::kMaxListed) return Error::Of(ErrorCode::kOutOfMemory);
  return {};
}

}  // namespace

KeyDistributionResult MakeHistogram(std::span<const int64_t> keys,
                                    std::span<const double> weights) {
  // The key count is the largest key's successor: at most 2^63 - 1.
  constexpr auto kMostKeys = static_cast<uint64_t>(INT64_MAX);
  if (Error error = HistogramEntriesRefusal(keys, weights, kMostKeys)) return {std::nullopt, error};
  if (keys.empty()) return {std::nullopt, Error::Of(ErrorCode::kAllWeightsZero)};
  const int64_t largest = *std::max_element(keys.begin(), keys.end());
  return MakeHistogram(keys, weights, largest + 1, 0.0);
}

KeyDistributionResult MakeHistogram(std::span<const int64_t> keys, std::span<const double> weights,
                                    int64_t n, double rest) {
  if (n < 1) return {std::nullopt, Error::Of(ErrorCode::kKeyCountOutOfRange)};
  if (!(rest >= 0 && rest <= 1)) return {std::nullopt, Error::Of(ErrorCode::kRestOutOfRange)};
  const auto keys_count = static_cast<uint64_t>(n);
  if (Error error = HistogramEntriesRefusal(keys, weights, keys_count)) {
    return {std::nullopt, error};
  }
  Error error;
  KeyDistributionResult made = KeyDistribution::Made([&]() -> std::optional<KeyDistributionData> {
    std::optional<internal::HistogramTable> table =
        internal::HistogramTable::Make(keys, weights, keys_count, rest, &error);
    if (!table) return std::nullopt;
    return DataOf(keys_count, internal::HistogramRanks{*std::move(table)}, std::nullopt);
  });
  if (error) return {std::nullopt, error};
  return made;
}

KeySampler::KeySampler(const KeyDistribution& distribution, uint64_t seed, uint64_t stream)
    : distribution_(distribution), engine_(seed, stream) {}

int64_t KeySampler::NextDrawn() {
  DrawKeys(ahead_.Room());
  return ahead_.TakeFirstOfRoom();
}

void KeySampler::Fill(std::span<int64_t> out) {
  const size_t ready = ahead_.TakeInto(out);
  if (ready < out.size()) DrawKeys(out.subspan(ready));
}

void KeySampler::DrawKeys(std::span<int64_t> out) {
  const KeyDistributionData& data = *distribution_.data_;
  // One dispatch a fill: whether it scrambles, then the kind of distribution.
  auto fill = [this, out, &data](auto to_key) {
    std::visit([&](const auto& ranks) { ranks.Fill(&engine_, out, to_key); }, data.ranks);
  };
  if (data.scramble) {
    fill(ScrambledKeys{&*data.scramble});
  } else {
    fill(RankKeys{});
  }
}

}  // namespace skewgen
