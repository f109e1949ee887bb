// The growing key samplers: a Zipf drawn from a table made for a capacity, its ranks
// beyond the key count turned down; a hotspot whose cold part grows.
#include "lib/distributions/growing_keys.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "lib/distributions/power_law.h"

namespace skewgen {

namespace internal {

uint64_t ZipfCapacity(uint64_t n) {
  assert(n >= 1 && n <= uint64_t{1} << 63);
  constexpr uint64_t kHead = uint64_t{1} << ZipfTable::kMaxColumnBits;
  if (n <= kHead) return std::bit_ceil(n);
  const uint64_t below = std::bit_floor(n - 1);  // below < n <= 2 below
  const uint64_t step = below / 8;
  const uint64_t capacity = ((n - 1) / step + 1) * step;  // at most 2^63
  return std::min(capacity, uint64_t{std::numeric_limits<int64_t>::max()});
}

GrowingZipf MakeGrowingZipfTable(uint64_t capacity, double s, std::vector<double> prime_weights,
                                 ZipfTable* reuse) {
  ZipfTable table(capacity, s, &prime_weights, reuse);
  // Far past the head a table is made too seldom for the weights to pay for their
  // memory, which would then take a growing sampler's past a fixed Zipf's bound.
  if (capacity > kKeepPrimesUpTo) prime_weights = {};
  return {std::move(table), capacity, std::move(prime_weights)};
}

}  // namespace internal

namespace {

using internal::GrowingKeys;
using internal::GrowingZipf;
using internal::Hotspot;
using internal::ZipfTable;

constexpr int64_t kMaxKeys = std::numeric_limits<int64_t>::max();

// Fills out with key(rank) of Zipf's ranks below n from `engine`: the draws of
// ZipfTable::Draw, one after another, each turned down where its rank is beyond n.
// The slot of a rank turned down is written and then written over, so that the loop
// takes no branch on it. The attempts are those of the fixed Zipf's fill, the mixed
// ones where its table's draws go to the head and the blocks both often. The engine
// is kept in a local, as the fixed Zipf's fill keeps it.
template <bool kBlocks, bool kMixed, class ToKey>
void FillBelow(const ZipfTable& table, uint64_t n, Engine* engine, std::span<int64_t> out,
               ToKey to_key) {
  Engine local = *engine;
  const ZipfTable::Tables tables = table.tables();
  int64_t* const keys = out.data();
  const size_t size = out.size();
  size_t i = 0;
  while (i < size) {
    const uint64_t r = local();
    const uint64_t rank_word = kBlocks ? local() : 0;
    uint64_t rank0 = 0;
    bool decided = false;
    if constexpr (kMixed) {
      decided = tables.MixedAttempt(r, rank_word, &rank0);
    } else {
      const uint64_t rank = tables.Attempt(r, rank_word);
      decided = rank != 0;
      rank0 = rank - 1;
    }
    if (!decided) [[unlikely]] {
      Engine spare = local;
      auto next = [&spare] { return spare(); };
      rank0 = table.Finish(r, rank_word, next) - 1;
      local = spare;
    }
    keys[i] = static_cast<int64_t>(to_key(rank0));
    i += static_cast<size_t>(rank0 < n);
  }
  *engine = local;
}

// The hotspot's first rank in the ground truth's order: the cold keys come first
// where each is the likelier (as KeyDistribution orders them).
uint64_t FirstLikeliest(const Hotspot& hotspot) {
  const bool cold_likelier =
      hotspot.hot() < hotspot.n() && hotspot.Probability(hotspot.hot()) > hotspot.Probability(0);
  return cold_likelier ? hotspot.hot() : 0;
}

// Returns the sampler that make() sets up, or kOutOfMemory.
template <class Make>
GrowingKeySamplerResult Made(Make make) {
  try {
    return {make(), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, Error::Of(ErrorCode::kOutOfMemory)};
  }
}

}  // namespace

GrowingKeySampler::GrowingKeySampler(std::shared_ptr<const internal::GrowingKeys> keys, uint64_t n,
                                     uint64_t seed, uint64_t stream)
    : keys_(std::move(keys)),
      engine_(seed, stream),
      n_(n),
      capacity_(kMaxKeys),
      newest_(keys_->likeliest == KeyAge::kNewest),
      ahead_start_(seed, stream) {
  if (const auto* zipf = std::get_if<GrowingZipf>(&keys_->kind)) {
    capacity_ = zipf->capacity;
    plain_ = !keys_->scramble;
  }
}

void GrowingKeySampler::DropAhead() {
  const auto* zipf = std::get_if<GrowingZipf>(&keys_->kind);
  if (zipf == nullptr || ahead_at_ == kAhead) return;
  engine_ = ahead_start_;
  auto next = [this] { return engine_(); };
  for (uint32_t i = 0; i < ahead_at_; ++i) zipf->table.Draw(next);
  ahead_at_ = kAhead;
}

Error GrowingKeySampler::Grow(int64_t count) {
  if (count < key_count()) return Error::Of(ErrorCode::kKeyCountShrinks);
  const auto n = static_cast<uint64_t>(count);
  if (n == n_) return {};
  if (const auto* zipf = std::get_if<GrowingZipf>(&keys_->kind);
      zipf != nullptr && n > zipf->capacity) {
    try {
      const uint64_t capacity = internal::ZipfCapacity(n);
      DropAhead();  // the ranks drawn ahead are of the old table's capacity
      if (keys_.use_count() == 1) {
        // This sampler alone draws from the table: the new one is made in its memory,
        // which the process then need not take from the system again. Made
        // non-const, and held by none but this sampler.
        auto& mine = std::get<GrowingZipf>(const_cast<GrowingKeys&>(*keys_).kind);
        mine = internal::MakeGrowingZipfTable(capacity, keys_->s, mine.prime_weights, &mine.table);
      } else {
        keys_ = std::make_shared<GrowingKeys>(
            GrowingKeys{internal::MakeGrowingZipfTable(capacity, keys_->s, zipf->prime_weights),
                        keys_->likeliest, keys_->scramble, keys_->first_count, keys_->s});
      }
      capacity_ = capacity;
    } catch (const std::bad_alloc&) {
      return Error::Of(ErrorCode::kOutOfMemory);
    }
  }
  n_ = n;
  harmonic_ = 0.0;
  return {};
}

Error GrowingKeySampler::InsertPastCapacity() {
  if (key_count() == kMaxKeys) return Error::Of(ErrorCode::kKeyCountOutOfRange);
  return Grow(key_count() + 1);
}

uint64_t GrowingKeySampler::KeyOfKindRank(uint64_t rank) const {
  if (keys_->likeliest == KeyAge::kNewest) return n_ - 1 - rank;
  return keys_->scramble && rank < keys_->first_count ? keys_->scramble->Forward(rank) : rank;
}

int64_t GrowingKeySampler::NextDrawn() {
  if (const auto* zipf = std::get_if<GrowingZipf>(&keys_->kind)) {
    for (;;) {
      ahead_start_ = engine_;
      // The fixed Zipf's fill: its draws one after another, in fewer instructions.
      zipf->table.FillKeys(&engine_, std::span<int64_t>(ahead_));
      ahead_at_ = 0;
      while (ahead_at_ < kAhead) {
        const auto rank = static_cast<uint64_t>(ahead_[ahead_at_++]);
        if (rank < n_) return static_cast<int64_t>(KeyOfKindRank(rank));
      }
    }
  }
  auto next = [this] { return engine_(); };
  const uint64_t rank = std::get<Hotspot>(keys_->kind).WithKeys(n_).Draw(next);
  return static_cast<int64_t>(KeyOfKindRank(rank));
}

void GrowingKeySampler::Fill(std::span<int64_t> out) {
  const GrowingKeys& keys = *keys_;
  const uint64_t n = n_;
  // First the ranks drawn ahead, each taken where it is below the count.
  size_t taken = 0;
  while (taken < out.size() && ahead_at_ < kAhead) {
    const auto rank = static_cast<uint64_t>(ahead_[ahead_at_++]);
    if (rank < n) out[taken++] = static_cast<int64_t>(KeyOfKindRank(rank));
  }
  out = out.subspan(taken);
  // One dispatch a fill: how ranks become keys, then the kind.
  auto fill = [&](auto to_key) {
    if (const auto* zipf = std::get_if<GrowingZipf>(&keys.kind)) {
      if (zipf->table.mixed()) {
        FillBelow<true, true>(zipf->table, n, &engine_, out, to_key);
      } else if (zipf->table.has_blocks()) {
        FillBelow<true, false>(zipf->table, n, &engine_, out, to_key);
      } else {
        FillBelow<false, false>(zipf->table, n, &engine_, out, to_key);
      }
    } else {
      const Hotspot hotspot = std::get<Hotspot>(keys.kind).WithKeys(n);
      Engine local = engine_;
      auto next = [&local] { return local(); };
      for (int64_t& key : out) key = static_cast<int64_t>(to_key(hotspot.Draw(next)));
      engine_ = local;
    }
  };
  if (keys.likeliest == KeyAge::kNewest) {
    fill([n](uint64_t rank) { return n - 1 - rank; });
  } else if (keys.scramble) {
    const internal::KeyScramble& scramble = *keys.scramble;
    const uint64_t first = keys.first_count;
    fill(
        [&scramble, first](uint64_t rank) { return rank < first ? scramble.Forward(rank) : rank; });
  } else {
    fill([](uint64_t rank) { return rank; });
  }
}

uint64_t GrowingKeySampler::KindRank(uint64_t rank) const {
  const auto* hotspot = std::get_if<Hotspot>(&keys_->kind);
  if (hotspot == nullptr) return rank;
  const uint64_t first = FirstLikeliest(hotspot->WithKeys(n_));
  return rank < n_ - first ? rank + first : rank - (n_ - first);
}

double GrowingKeySampler::ProbabilityOfKindRank(uint64_t rank) const {
  if (const auto* hotspot = std::get_if<Hotspot>(&keys_->kind)) {
    return hotspot->WithKeys(n_).Probability(rank);
  }
  return std::pow(static_cast<double>(rank + 1), -keys_->s) / harmonic_number();
}

double GrowingKeySampler::Probability(int64_t key) const {
  if (key < 0 || static_cast<uint64_t>(key) >= n_) return 0.0;
  const auto k = static_cast<uint64_t>(key);
  uint64_t rank = k;
  if (keys_->likeliest == KeyAge::kNewest) {
    rank = n_ - 1 - k;
  } else if (keys_->scramble && k < keys_->first_count) {
    rank = keys_->scramble->Inverse(k);
  }
  return ProbabilityOfKindRank(rank);
}

int64_t GrowingKeySampler::KeyOfRank(int64_t rank) const {
  assert(rank >= 0 && static_cast<uint64_t>(rank) < n_);
  return static_cast<int64_t>(KeyOfKindRank(KindRank(static_cast<uint64_t>(rank))));
}

size_t GrowingKeySampler::MostLikely(std::span<KeyProbability> out) const {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), n_));
  for (size_t i = 0; i < count; ++i) {
    const uint64_t r = KindRank(i);
    out[i] = {static_cast<int64_t>(KeyOfKindRank(r)), ProbabilityOfKindRank(r)};
  }
  return count;
}

double GrowingKeySampler::harmonic_number() const {
  if (std::holds_alternative<Hotspot>(keys_->kind)) return 0.0;
  if (harmonic_ == 0.0) harmonic_ = internal::HarmonicNumber(n_, keys_->s);
  return harmonic_;
}

KeyAge GrowingKeySampler::likeliest() const { return keys_->likeliest; }

GrowingKeySamplerResult MakeGrowingZipf(int64_t n, double s, uint64_t seed, uint64_t stream,
                                        KeyAge likeliest, std::optional<uint64_t> scramble) {
  if (n < 1) return {std::nullopt, Error::Of(ErrorCode::kKeyCountOutOfRange)};
  if (!(s > 0) || !std::isfinite(s))
    return {std::nullopt, Error::Of(ErrorCode::kExponentOutOfRange)};
  if (scramble && likeliest == KeyAge::kNewest)
    return {std::nullopt, Error::Of(ErrorCode::kScrambledNewest)};
  const auto keys = static_cast<uint64_t>(n);
  return Made([&] {
    const uint64_t capacity = internal::ZipfCapacity(keys);
    std::optional<internal::KeyScramble> scrambled;
    if (scramble) scrambled.emplace(keys, *scramble);
    auto data = std::make_shared<GrowingKeys>(GrowingKeys{
        internal::MakeGrowingZipfTable(capacity, s, {}), likeliest, scrambled, keys, s});
    return GrowingKeySampler(std::move(data), keys, seed, stream);
  });
}

GrowingKeySamplerResult MakeGrowingHotspot(int64_t n, int64_t hot, double share, uint64_t seed,
                                           uint64_t stream, KeyAge likeliest,
                                           std::optional<uint64_t> scramble) {
  if (n < 1) return {std::nullopt, Error::Of(ErrorCode::kKeyCountOutOfRange)};
  if (hot < 1 || hot > n) return {std::nullopt, Error::Of(ErrorCode::kHotKeysOutOfRange)};
  if (!(share >= 0 && share <= 1)) return {std::nullopt, Error::Of(ErrorCode::kHotShareOutOfRange)};
  if (hot == n && share != 1) return {std::nullopt, Error::Of(ErrorCode::kAllHotShare)};
  if (scramble && likeliest == KeyAge::kNewest)
    return {std::nullopt, Error::Of(ErrorCode::kScrambledNewest)};
  const auto keys = static_cast<uint64_t>(n);
  return Made([&] {
    std::optional<internal::KeyScramble> scrambled;
    if (scramble) scrambled.emplace(keys, *scramble);
    auto data = std::make_shared<GrowingKeys>(GrowingKeys{
        Hotspot(keys, static_cast<uint64_t>(hot), share), likeliest, scrambled, keys, 0.0});
    return GrowingKeySampler(std::move(data), keys, seed, stream);
  });
}

}  // namespace skewgen
