// The growing key samplers: through the public header, against the fixed
// distributions made at the same count, and the capacity that a count calls for.
#include "lib/distributions/growing_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "skewgen/distributions.h"

namespace {

using skewgen::ErrorCode;
using skewgen::GrowingKeySampler;
using skewgen::KeyAge;
using skewgen::KeyDistribution;
using skewgen::KeyProbability;
using skewgen::KeySampler;
using skewgen::MakeGrowingHotspot;
using skewgen::MakeGrowingZipf;

constexpr int64_t kMaxKeys = std::numeric_limits<int64_t>::max();

GrowingKeySampler Made(skewgen::GrowingKeySamplerResult result) {
  EXPECT_FALSE(result.error) << result.error.message;
  EXPECT_TRUE(result.sampler.has_value());
  return *std::move(result.sampler);
}

KeyDistribution Fixed(skewgen::KeyDistributionResult result) {
  EXPECT_FALSE(result.error) << result.error.message;
  return *result.distribution;
}

std::vector<int64_t> Filled(GrowingKeySampler& sampler, size_t count) {
  std::vector<int64_t> keys(count);
  sampler.Fill(keys);
  return keys;
}

void Grown(GrowingKeySampler& sampler, int64_t count) {
  const skewgen::Error error = sampler.Grow(count);
  ASSERT_FALSE(error) << error.message;
}

TEST(GrowingKeySamplerTest, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct ZipfCase {
    int64_t n;
    double s;
    KeyAge likeliest;
    std::optional<uint64_t> scramble;
    ErrorCode code;
  };
  for (const ZipfCase& c : {
           ZipfCase{0, 1, KeyAge::kOldest, std::nullopt, ErrorCode::kKeyCountOutOfRange},
           ZipfCase{-5, 1, KeyAge::kNewest, std::nullopt, ErrorCode::kKeyCountOutOfRange},
           ZipfCase{10, 0, KeyAge::kOldest, std::nullopt, ErrorCode::kExponentOutOfRange},
           ZipfCase{10, nan, KeyAge::kOldest, std::nullopt, ErrorCode::kExponentOutOfRange},
           ZipfCase{10, 1, KeyAge::kNewest, 3, ErrorCode::kScrambledNewest},
       }) {
    const skewgen::GrowingKeySamplerResult result =
        MakeGrowingZipf(c.n, c.s, 1, 0, c.likeliest, c.scramble);
    EXPECT_EQ(result.error.code, c.code) << c.n << " " << c.s;
    EXPECT_EQ(result.error.message, skewgen::ErrorMessage(c.code));
    EXPECT_FALSE(result.sampler.has_value());
  }
  struct HotspotCase {
    int64_t n;
    int64_t hot;
    double share;
    KeyAge likeliest;
    std::optional<uint64_t> scramble;
    ErrorCode code;
  };
  for (const HotspotCase& c : {
           HotspotCase{0, 1, 0.5, KeyAge::kOldest, std::nullopt, ErrorCode::kKeyCountOutOfRange},
           HotspotCase{10, 11, 0.5, KeyAge::kOldest, std::nullopt, ErrorCode::kHotKeysOutOfRange},
           HotspotCase{10, 2, 1.5, KeyAge::kOldest, std::nullopt, ErrorCode::kHotShareOutOfRange},
           HotspotCase{10, 10, 0.5, KeyAge::kOldest, std::nullopt, ErrorCode::kAllHotShare},
           HotspotCase{10, 2, 0.5, KeyAge::kNewest, 1, ErrorCode::kScrambledNewest},
       }) {
    const skewgen::GrowingKeySamplerResult result =
        MakeGrowingHotspot(c.n, c.hot, c.share, 1, 0, c.likeliest, c.scramble);
    EXPECT_EQ(result.error.code, c.code) << c.n << " " << c.hot << " " << c.share;
    EXPECT_FALSE(result.sampler.has_value());
  }
  // A count that would shrink, or pass 2^63 - 1, is refused and changes nothing:
  // the stream goes on as that of a sampler never asked.
  GrowingKeySampler zipf = Made(MakeGrowingZipf(100, 0.99, 5));
  GrowingKeySampler twin = zipf;
  EXPECT_EQ(zipf.Grow(99).code, ErrorCode::kKeyCountShrinks);
  EXPECT_EQ(zipf.Grow(-1).code, ErrorCode::kKeyCountShrinks);
  EXPECT_FALSE(zipf.Grow(100));
  EXPECT_EQ(zipf.key_count(), 100);
  EXPECT_EQ(Filled(zipf, 100), Filled(twin, 100));
  GrowingKeySampler full = Made(MakeGrowingZipf(kMaxKeys, 0.5, 5));
  EXPECT_EQ(full.Insert().code, ErrorCode::kKeyCountOutOfRange);
  EXPECT_EQ(full.key_count(), kMaxKeys);
  GrowingKeySampler hotspot = Made(MakeGrowingHotspot(10, 10, 1, 5));
  EXPECT_FALSE(hotspot.Insert());
  EXPECT_EQ(hotspot.key_count(), 11);
  EXPECT_EQ(hotspot.Grow(10).code, ErrorCode::kKeyCountShrinks);
}

TEST(GrowingKeySamplerTest, KnownAnswers) {
  // What seed 42, stream 0 draws through a sequence of growths: four keys, a growth
  // to 10^6, four keys, three inserts, four keys. Fixed in every 1.x release, on
  // every machine.
  struct Case {
    GrowingKeySampler sampler;
    std::vector<int64_t> keys;
  };
  Case cases[] = {
      {Made(MakeGrowingZipf(1000, 0.99, 42)),
       {85, 0, 6, 946, 981548, 984, 2243, 44725, 88176, 862, 219, 814}},
      {Made(MakeGrowingZipf(1000, 0.99, 42, 0, KeyAge::kNewest)),
       {914, 999, 993, 53, 18451, 999015, 997756, 955274, 911826, 999140, 999783, 999188}},
      {Made(MakeGrowingZipf(1000, 0.5, 42, 0, KeyAge::kOldest, 7)),
       {511, 878, 89, 735, 607746, 664249, 44725, 714878, 598653, 474245, 587899, 74189}},
      {Made(MakeGrowingZipf(70000, 1.2, 42, 3)), {1405, 7, 21, 36, 3, 18926, 0, 0, 7935, 1, 2, 5}},
      {Made(MakeGrowingHotspot(1000, 10, 0.9, 42)), {3, 9, 772, 8, 5, 2, 3, 8, 8, 7, 1, 6}},
      {Made(MakeGrowingHotspot(1000, 10, 0.9, 42, 0, KeyAge::kNewest)),
       {996, 990, 227, 991, 999994, 999997, 999996, 999991, 999994, 999995, 1000001, 999996}},
  };
  for (Case& c : cases) {
    GrowingKeySampler& sampler = c.sampler;
    std::vector<int64_t> keys;
    keys.reserve(12);
    for (int i = 0; i < 4; ++i) keys.push_back(sampler.Next());
    Grown(sampler, 1000000);
    for (int i = 0; i < 4; ++i) keys.push_back(sampler.Next());
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(sampler.Insert());
    for (int i = 0; i < 4; ++i) keys.push_back(sampler.Next());
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(GrowingKeySamplerTest, AtATablesOwnCountItDrawsWhatAFixedSamplerDraws) {
  // Where the count is its own capacity (a power of two up to 2^16), no rank is
  // turned down and the table is MakeZipf's: the keys are KeySampler's, reached by
  // any growths. A hotspot draws what MakeHotspot's does at every count.
  for (const int64_t n : {1, 2, 1024, 65536}) {
    GrowingKeySampler grown = Made(MakeGrowingZipf(1, 0.8, 9, 2));
    Grown(grown, n);
    KeySampler fixed(Fixed(skewgen::MakeZipf(n, 0.8)), 9, 2);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(grown.Next(), fixed.Next()) << n << " " << i;
  }
  for (const int64_t n : {int64_t{11}, int64_t{1000}, int64_t{123457}, kMaxKeys}) {
    GrowingKeySampler grown = Made(MakeGrowingHotspot(10, 3, 0.7, 9, 2));
    Grown(grown, n);
    KeySampler fixed(Fixed(skewgen::MakeHotspot(n, 3, 0.7)), 9, 2);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(grown.Next(), fixed.Next()) << n << " " << i;
  }
}

TEST(GrowingKeySamplerTest, OneStreamHoweverItIsDrawnAndGrown) {
  // The same draws at the same counts give the same keys: one at a time or in fills
  // of uneven sizes, and the count reached by inserts one at a time or by one growth,
  // across the table's head (2^16) and the capacities beyond it.
  struct Case {
    skewgen::GrowingKeySamplerResult (*make)();
    int64_t from;
    int64_t to;
  };
  const Case cases[] = {
      {[] { return MakeGrowingZipf(60000, 0.9, 4, 1); }, 60000, 80000},
      {[] { return MakeGrowingZipf(3, 0.3, 4, 1, KeyAge::kNewest); }, 3, 3000},
      {[] { return MakeGrowingZipf(1000, 1.5, 4, 1, KeyAge::kOldest, 77); }, 1000, 5000},
      {[] { return MakeGrowingHotspot(50, 5, 0.5, 4, 1, KeyAge::kNewest); }, 50, 3000},
  };
  for (const Case& c : cases) {
    GrowingKeySampler by_one = Made(c.make());
    GrowingKeySampler at_once = Made(c.make());
    GrowingKeySampler in_pieces = Made(c.make());
    std::vector<int64_t> one;
    std::vector<int64_t> pieces;
    const auto draw = [&](int64_t count) {
      for (int64_t i = 0; i < count; ++i) one.push_back(by_one.Next());
      const std::vector<int64_t> filled = Filled(in_pieces, static_cast<size_t>(count / 3));
      pieces.insert(pieces.end(), filled.begin(), filled.end());
      for (int64_t i = count / 3; i < count; ++i) pieces.push_back(in_pieces.Next());
    };
    draw(100);
    // Halfway by inserts, with draws between them; the other by two growths.
    const int64_t half = c.from + (c.to - c.from) / 2;
    for (int64_t n = c.from; n < half; ++n) {
      ASSERT_FALSE(by_one.Insert());
      if (n % 97 == 0) {
        Grown(in_pieces, by_one.key_count());
        draw(5);
      }
    }
    Grown(in_pieces, half);
    draw(1000);
    for (int64_t n = half; n < c.to; ++n) ASSERT_FALSE(by_one.Insert());
    Grown(in_pieces, c.to);
    draw(5000);
    draw(30000);  // a fill of several rounds, each with ranks turned down
    EXPECT_EQ(one, pieces) << c.from << " " << c.to;
    // The sampler grown at once, drawing only at the end, draws the end's keys.
    GrowingKeySampler fresh = Made(c.make());
    Grown(at_once, c.to);
    std::vector<int64_t> ends = Filled(at_once, 5000);
    GrowingKeySampler again = Made(c.make());
    for (int64_t n = c.from; n < c.to; ++n) ASSERT_FALSE(again.Insert());
    EXPECT_EQ(Filled(again, 5000), ends) << c.from << " " << c.to;
  }
}

TEST(GrowingKeySamplerTest, FillsDrawWhatNextDraws) {
  // A fill takes the attempts of the fixed Zipf's fill for its kind of table (the
  // head alone, blocks, or blocks that take a good share of the draws, branch-free):
  // each gives the keys of one draw at a time, ranks turned down and all.
  struct Case {
    int64_t n;
    double s;
    bool mixed;
  };
  for (const Case c :
       {Case{3000, 0.5, false}, Case{100000, 0.99, false}, Case{1000000001, 0.99, true}}) {
    const skewgen::internal::ZipfTable table(skewgen::internal::ZipfCapacity(c.n), c.s);
    ASSERT_EQ(table.mixed(), c.mixed) << c.n;
    GrowingKeySampler filled = Made(MakeGrowingZipf(c.n / 2 + 1, c.s, 5, 2, KeyAge::kNewest));
    GrowingKeySampler one = Made(MakeGrowingZipf(c.n / 2 + 1, c.s, 5, 2, KeyAge::kNewest));
    Grown(filled, c.n);
    Grown(one, c.n);
    const std::vector<int64_t> keys = Filled(filled, 20000);
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], one.Next()) << c.n << " " << i;
  }
}

// The counts at which the ground truth is compared with the fixed distribution's:
// small ones, both sides of the head's edge (2^16) and of capacities beyond it,
// within and at the end of blocks, and up to 2^63 - 1.
const int64_t kCounts[] = {1,
                           2,
                           3,
                           1000,
                           65535,
                           65536,
                           65537,
                           65536 + 1024,
                           73728,
                           73729,
                           1000000,
                           1000000007,
                           int64_t{1} << 40,
                           (int64_t{1} << 62) + 1,
                           kMaxKeys};

TEST(GrowingKeySamplerTest, GroundTruthIsTheFixedDistributionsAtTheCount) {
  // Bit for bit: Probability, KeyOfRank, MostLikely and harmonic_number of the grown
  // sampler are those of MakeZipf or MakeHotspot at the count (for the newest the
  // likeliest, with keys numbered from the newest).
  for (const KeyAge likeliest : {KeyAge::kOldest, KeyAge::kNewest}) {
    for (const double s : {0.3, 0.99, 1.0, 2.0}) {
      GrowingKeySampler zipf = Made(MakeGrowingZipf(1, s, 1, 0, likeliest));
      GrowingKeySampler hotspot = Made(MakeGrowingHotspot(1, 1, 1, 1, 0, likeliest));
      GrowingKeySampler cold = Made(MakeGrowingHotspot(2, 1, s / 4, 1, 0, likeliest));
      for (const int64_t n : kCounts) {
        Grown(zipf, n);
        Grown(hotspot, n);
        Grown(cold, std::max<int64_t>(n, 2));
        const auto key = [&](int64_t rank) {
          return likeliest == KeyAge::kOldest ? rank : zipf.key_count() - 1 - rank;
        };
        const KeyDistribution fixed = Fixed(skewgen::MakeZipf(n, s));
        EXPECT_EQ(zipf.harmonic_number(), fixed.harmonic_number()) << n << " " << s;
        for (const int64_t rank : {int64_t{0}, int64_t{1}, n / 2, n - 1}) {
          if (rank >= n) continue;
          EXPECT_EQ(zipf.KeyOfRank(rank), key(rank)) << n;
          EXPECT_EQ(zipf.Probability(key(rank)), fixed.Probability(rank)) << n << " " << rank;
        }
        EXPECT_EQ(zipf.Probability(-1), 0.0);
        EXPECT_EQ(zipf.Probability(n), 0.0);
        std::vector<KeyProbability> got(4);
        std::vector<KeyProbability> want(4);
        ASSERT_EQ(zipf.MostLikely(got), fixed.MostLikely(want));
        for (size_t i = 0; i < std::min<size_t>(4, static_cast<size_t>(n)); ++i) {
          EXPECT_EQ(got[i].key, key(want[i].key)) << n << " " << i;
          EXPECT_EQ(got[i].probability, want[i].probability) << n << " " << i;
        }
        const int64_t m = cold.key_count();
        for (const auto& [grown, made] :
             {std::pair{&hotspot, Fixed(skewgen::MakeHotspot(n, 1, 1))},
              std::pair{&cold, Fixed(skewgen::MakeHotspot(m, 1, s / 4))}}) {
          const int64_t count = grown->key_count();
          EXPECT_EQ(grown->harmonic_number(), 0.0);
          for (const int64_t rank : {int64_t{0}, int64_t{1}, count - 1}) {
            if (rank >= count) continue;
            const int64_t own = made.KeyOfRank(rank);
            const int64_t grown_key = likeliest == KeyAge::kOldest ? own : count - 1 - own;
            EXPECT_EQ(grown->KeyOfRank(rank), grown_key) << count << " " << rank;
            EXPECT_EQ(grown->Probability(grown_key), made.Probability(own)) << count;
          }
        }
      }
    }
  }
  // Scrambled: the starting keys as MakeZipf scrambles them, the later ones their own.
  GrowingKeySampler scrambled = Made(MakeGrowingZipf(1000, 0.99, 1, 0, KeyAge::kOldest, 5));
  const KeyDistribution start = Fixed(skewgen::MakeZipf(1000, 0.99, 5));
  Grown(scrambled, 5000);
  const KeyDistribution at_end = Fixed(skewgen::MakeZipf(5000, 0.99));
  std::set<int64_t> keys;
  for (int64_t rank = 0; rank < 5000; ++rank) {
    const int64_t key = scrambled.KeyOfRank(rank);
    keys.insert(key);
    EXPECT_EQ(key, rank < 1000 ? start.KeyOfRank(rank) : rank);
    EXPECT_EQ(scrambled.Probability(key), at_end.Probability(rank)) << rank;
  }
  EXPECT_EQ(keys.size(), 5000u);
}

// Returns the chi-square of `keys` against the sampler's probabilities, with ranks
// 0 .. 99 binned one by one and then in bins 1.25 times as wide as the one before,
// merged until each expects 20 draws or more; and its degrees of freedom.
std::pair<double, double> ChiSquare(const GrowingKeySampler& sampler,
                                    const std::vector<int64_t>& keys) {
  const int64_t n = sampler.key_count();
  const bool newest = sampler.likeliest() == KeyAge::kNewest;
  const auto rank_of = [&](int64_t key) { return newest ? n - 1 - key : key; };
  std::vector<int64_t> ends;  // bin i is the ranks ends[i - 1] .. ends[i] - 1
  int64_t width = 1;
  for (int64_t end = 1; end < n; end = std::min(n, end + width)) {
    ends.push_back(end);
    if (end >= 100) width = std::max<int64_t>(width + 1, width * 5 / 4);
  }
  ends.push_back(n);
  std::vector<double> expected(ends.size(), 0);
  std::vector<double> observed(ends.size(), 0);
  size_t bin = 0;
  for (int64_t rank = 0; rank < n; ++rank) {
    if (rank >= ends[bin]) ++bin;
    expected[bin] += sampler.Probability(newest ? n - 1 - rank : rank);
  }
  for (const int64_t key : keys) {
    const int64_t rank = rank_of(key);
    EXPECT_GE(rank, 0);
    EXPECT_LT(rank, n);
    ++observed[std::upper_bound(ends.begin(), ends.end(), rank) - ends.begin()];
  }
  double chi = 0;
  double bins = 0;
  double e = 0;
  double o = 0;
  const auto total = static_cast<double>(keys.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    e += expected[i] * total;
    o += observed[i];
    if (e >= 20 || i + 1 == ends.size()) {
      chi += (o - e) * (o - e) / e;
      ++bins;
      e = 0;
      o = 0;
    }
  }
  return {chi, bins - 1};
}

TEST(GrowingKeySamplerTest, DrawsFollowTheExactLawAfterGrowths) {
  // After growths, at counts on both sides of the head's edge and within
  // capacities (where ranks are turned down), the draws against the exact
  // probabilities, by chi-square at a bound that a correct sampler exceeds in far
  // fewer than one run in 10^6.
  struct Case {
    int64_t from;
    int64_t to;
    double s;
    KeyAge likeliest;
  };
  const Case cases[] = {
      {3, 10, 0.5, KeyAge::kOldest},
      {1, 1000, 0.99, KeyAge::kNewest},
      {600, 1100, 0.2, KeyAge::kOldest},
      {65000, 65537, 0.99, KeyAge::kOldest},
      {70000, 73729, 0.5, KeyAge::kNewest},
      {100000, 1000007, 1.0, KeyAge::kOldest},
      {2000000, 2000001, 1.5, KeyAge::kOldest},
  };
  for (const Case& c : cases) {
    GrowingKeySampler sampler = Made(MakeGrowingZipf(c.from, c.s, 3, 0, c.likeliest));
    Filled(sampler, 1000);
    for (int64_t n = c.from; n < std::min(c.to, c.from + 1000); ++n) {
      ASSERT_FALSE(sampler.Insert());
    }
    Grown(sampler, c.to);
    const std::vector<int64_t> keys = Filled(sampler, 2000000);
    const auto [chi, freedom] = ChiSquare(sampler, keys);
    EXPECT_LT(chi, freedom + 7 * std::sqrt(2 * freedom) + 10) << c.to << " " << c.s;
  }
  // A hotspot grown: its hot keys keep their share, the cold ones share the rest
  // evenly at the new count.
  for (const KeyAge likeliest : {KeyAge::kOldest, KeyAge::kNewest}) {
    GrowingKeySampler hotspot = Made(MakeGrowingHotspot(20, 4, 0.6, 8, 0, likeliest));
    Filled(hotspot, 100);
    Grown(hotspot, 40);
    const std::vector<int64_t> keys = Filled(hotspot, 1000000);
    const auto [chi, freedom] = ChiSquare(hotspot, keys);
    EXPECT_LT(chi, freedom + 7 * std::sqrt(2 * freedom) + 10);
  }
}

TEST(GrowingKeySamplerTest, Capacities) {
  using skewgen::internal::ZipfCapacity;
  // Powers of two up to 2^16, then eighths of the power of two below: never below
  // the count, at most 9/8 of it beyond 2^16, and 2^63 - 1 at the end.
  EXPECT_EQ(ZipfCapacity(1), 1u);
  EXPECT_EQ(ZipfCapacity(3), 4u);
  EXPECT_EQ(ZipfCapacity(65536), 65536u);
  EXPECT_EQ(ZipfCapacity(65537), 65536u + 8192);
  EXPECT_EQ(ZipfCapacity(131072), 131072u);
  EXPECT_EQ(ZipfCapacity(131073), 131072u + 16384);
  EXPECT_EQ(ZipfCapacity(uint64_t{1} << 62), uint64_t{1} << 62);
  EXPECT_EQ(ZipfCapacity((uint64_t{1} << 63) - 1), (uint64_t{1} << 63) - 1);
  uint64_t last = 0;
  for (uint64_t n = 1; n < (uint64_t{1} << 63); n += 1 + n / 3) {
    const uint64_t capacity = ZipfCapacity(n);
    EXPECT_GE(capacity, n);
    EXPECT_GE(capacity, last);
    EXPECT_EQ(ZipfCapacity(capacity), capacity) << n;
    if (n > 65536) {
      EXPECT_LE(static_cast<double>(capacity), static_cast<double>(n) * 1.125);
    }
    last = capacity;
  }
}
}  // namespace
