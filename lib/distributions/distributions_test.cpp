// The key distributions as a user's program has them: through the public headers.
#include "skewgen/distributions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "test_support.h"

namespace {

using skewgen::KeyDistribution;
using skewgen::KeyProbability;
using skewgen::KeySampler;
using skewgen::MakeHistogram;
using skewgen::MakeHotspot;
using skewgen::MakeZipf;

constexpr int64_t kMaxKeys = std::numeric_limits<int64_t>::max();

KeyDistribution Made(skewgen::KeyDistributionResult result) {
  EXPECT_FALSE(result.error) << result.error.message;
  EXPECT_TRUE(result.distribution.has_value());
  return *result.distribution;
}

std::vector<int64_t> Drawn(const KeyDistribution& distribution, size_t count, uint64_t seed = 42,
                           uint64_t stream = 0) {
  KeySampler sampler(distribution, seed, stream);
  std::vector<int64_t> keys(count);
  sampler.Fill(keys);
  return keys;
}

TEST(KeyDistributionTest, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct ZipfCase {
    int64_t n;
    double s;
    std::string_view refusal;
    skewgen::ErrorCode code;
  };
  for (const ZipfCase& c :
       {ZipfCase{0, 1, skewgen::kKeyCountOutOfRange, skewgen::ErrorCode::kKeyCountOutOfRange},
        ZipfCase{-1, 1, skewgen::kKeyCountOutOfRange, skewgen::ErrorCode::kKeyCountOutOfRange},
        ZipfCase{10, 0, skewgen::kExponentOutOfRange, skewgen::ErrorCode::kExponentOutOfRange},
        ZipfCase{10, -1, skewgen::kExponentOutOfRange, skewgen::ErrorCode::kExponentOutOfRange},
        ZipfCase{10, nan, skewgen::kExponentOutOfRange, skewgen::ErrorCode::kExponentOutOfRange},
        ZipfCase{10, inf, skewgen::kExponentOutOfRange, skewgen::ErrorCode::kExponentOutOfRange}}) {
    const skewgen::KeyDistributionResult result = MakeZipf(c.n, c.s);
    EXPECT_EQ(result.error.message, c.refusal) << c.n << " " << c.s;
    EXPECT_EQ(result.error.code, c.code) << c.n << " " << c.s;
    EXPECT_FALSE(result.distribution.has_value());
  }
  struct HotspotCase {
    int64_t n;
    int64_t hot;
    double share;
    std::string_view refusal;
    skewgen::ErrorCode code;
  };
  for (const HotspotCase& c :
       {HotspotCase{0, 1, 0.5, skewgen::kKeyCountOutOfRange,
                    skewgen::ErrorCode::kKeyCountOutOfRange},
        HotspotCase{10, 0, 0.5, skewgen::kHotKeysOutOfRange,
                    skewgen::ErrorCode::kHotKeysOutOfRange},
        HotspotCase{10, 11, 0.5, skewgen::kHotKeysOutOfRange,
                    skewgen::ErrorCode::kHotKeysOutOfRange},
        HotspotCase{10, 2, -0.1, skewgen::kHotShareOutOfRange,
                    skewgen::ErrorCode::kHotShareOutOfRange},
        HotspotCase{10, 2, 1.5, skewgen::kHotShareOutOfRange,
                    skewgen::ErrorCode::kHotShareOutOfRange},
        HotspotCase{10, 2, nan, skewgen::kHotShareOutOfRange,
                    skewgen::ErrorCode::kHotShareOutOfRange},
        HotspotCase{10, 10, 0.5, skewgen::kAllHotShare, skewgen::ErrorCode::kAllHotShare}}) {
    const skewgen::KeyDistributionResult result = MakeHotspot(c.n, c.hot, c.share);
    EXPECT_EQ(result.error.message, c.refusal) << c.n << " " << c.hot << " " << c.share;
    EXPECT_EQ(result.error.code, c.code) << c.n << " " << c.hot << " " << c.share;
  }
  // The edges that are accepted.
  Made(MakeZipf(1, 1e-300));
  Made(MakeZipf(kMaxKeys, 1e300));
  Made(MakeHotspot(10, 10, 1));
  Made(MakeHotspot(10, 1, 0));
}

TEST(KeyDistributionTest, KnownAnswers) {
  // What seed 42, stream 0 draws: fixed in every 1.x release, on every machine.
  struct Case {
    KeyDistribution distribution;
    std::vector<int64_t> keys;
  };
  const Case cases[] = {
      {Made(MakeZipf(1000000000, 0.99)),
       {5496, 2848311, 237825, 5988077, 13354649, 44725, 28431692, 5130265}},
      {Made(MakeZipf(1000, 1.0, 7)), {511, 384, 27, 735, 39, 637, 533, 800}},
      {Made(MakeZipf(kMaxKeys, 1.5)), {5496, 4, 329, 5, 7, 4, 10, 5}},
      {Made(MakeHotspot(1000000, 1000, 0.9)), {378, 924, 769969, 850, 583, 290, 321, 877}},
      {Made(MakeHotspot(1000000, 1000, 0.9, 7)),
       {294791, 689773, 354313, 293785, 975391, 506691, 226710, 155810}},
      // Hot keys less likely than the others.
      {Made(MakeHotspot(10, 3, 0.01)), {5, 9, 8, 8, 7, 5, 5, 9}},
      {Made(MakeHotspot(1000, 990, 0.5, 7)), {8, 284, 678, 634, 934, 209, 825, 634}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Drawn(c.distribution, c.keys.size()), c.keys);
    KeySampler cursor(c.distribution, 42);
    std::vector<int64_t> by_cursor;
    cursor.Draw([&](auto& draws) {
      for (size_t i = 0; i < c.keys.size(); ++i) by_cursor.push_back(draws.Next());
    });
    EXPECT_EQ(by_cursor, c.keys);
  }
}

// A histogram of more keys than a fill draws without reading ahead, 70000, `rest` of
// the draws to its unlisted keys, which take words of their own.
KeyDistribution WideHistogram(double rest) {
  std::vector<int64_t> keys(70000);
  std::vector<double> weights(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i] = static_cast<int64_t>(i * 3);
    weights[i] = 1.0 / static_cast<double>(1 + i % 1000);
  }
  return Made(MakeHistogram(keys, weights, 1000000, rest));
}

TEST(KeyDistributionTest, OneStreamHoweverItIsDrawn) {
  for (const KeyDistribution& distribution :
       {Made(MakeZipf(10, 0.5)), Made(MakeZipf(1000000000, 0.99, 3)), Made(MakeZipf(kMaxKeys, 1)),
        Made(MakeHotspot(100, 7, 0.25, 1)),
        Made(MakeHistogram(std::vector<int64_t>{5, 3, 9}, std::vector<double>{1, 0.5, 7}, 1000,
                           0.4)),
        WideHistogram(0.5), WideHistogram(0)}) {
    const std::vector<int64_t> whole = Drawn(distribution, 5000, 9, 4);
    // One at a time, in fills of uneven sizes between runs of Next, and as
    // dist(engine) with the engine of the same seed and stream.
    KeySampler one(distribution, 9, 4);
    KeySampler pieces(distribution, 9, 4);
    skewgen::Engine engine(9, 4);
    std::vector<int64_t> by_pieces;
    for (size_t size = 1; by_pieces.size() < whole.size(); size = size * 3 % 97 + 1) {
      std::vector<int64_t> piece(std::min(size, whole.size() - by_pieces.size()));
      pieces.Fill(piece);
      by_pieces.insert(by_pieces.end(), piece.begin(), piece.end());
      for (size_t next = size % 41; next > 0 && by_pieces.size() < whole.size(); --next) {
        by_pieces.push_back(pieces.Next());
      }
    }
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_EQ(one.Next(), whole[i]) << i;
      ASSERT_EQ(distribution(engine), whole[i]) << i;
    }
    EXPECT_EQ(by_pieces, whole);
    // And in turns of fills, runs of Next and runs of Draw's cursor.
    KeySampler turns(distribution, 9, 4);
    EXPECT_EQ(DrawnInTurns(&turns, whole.size()), whole);
    // Other streams and seeds draw otherwise.
    EXPECT_NE(Drawn(distribution, 64, 9, 5),
              std::vector<int64_t>(whole.begin(), whole.begin() + 64));
    EXPECT_NE(Drawn(distribution, 64, 10, 4),
              std::vector<int64_t>(whole.begin(), whole.begin() + 64));
  }
}

TEST(KeyDistributionTest, GroundTruth) {
  // Zipf: rank r has (r + 1)^-s / H(n, s), scrambled or not; the probabilities sum to 1.
  for (const bool scrambled : {false, true}) {
    const KeyDistribution zipf = Made(scrambled ? MakeZipf(1000, 1.0, 5) : MakeZipf(1000, 1.0));
    double harmonic = 0;
    for (int k = 1000; k >= 1; --k) harmonic += 1.0 / k;
    EXPECT_NEAR(zipf.harmonic_number(), harmonic, 1e-13);
    double total = 0;
    std::set<int64_t> keys;
    for (int64_t rank = 0; rank < 1000; ++rank) {
      const int64_t key = zipf.KeyOfRank(rank);
      keys.insert(key);
      EXPECT_NEAR(zipf.Probability(key), 1.0 / (rank + 1) / harmonic, 1e-15);
      total += zipf.Probability(key);
    }
    EXPECT_EQ(keys.size(), 1000u);
    EXPECT_NEAR(total, 1.0, 1e-13);
    EXPECT_EQ(zipf.Probability(-1), 0.0);
    EXPECT_EQ(zipf.Probability(1000), 0.0);
    EXPECT_EQ(scrambled, zipf.KeyOfRank(0) != 0);
    std::vector<KeyProbability> top(3);
    ASSERT_EQ(zipf.MostLikely(top), 3u);
    for (int64_t rank = 0; rank < 3; ++rank) {
      EXPECT_EQ(top[rank].key, zipf.KeyOfRank(rank));
      EXPECT_EQ(top[rank].probability, zipf.Probability(top[rank].key));
    }
  }
  // More asked for than there are keys: all of them.
  std::vector<KeyProbability> all(5);
  EXPECT_EQ(Made(MakeZipf(2, 3)).MostLikely(all), 2u);
  EXPECT_NEAR(all[0].probability, 8.0 / 9, 1e-15);
  EXPECT_NEAR(all[1].probability, 1.0 / 9, 1e-15);

  // Far beyond a direct sum, with s below 1, where H(n, s) is nearly all its tail's
  // integral: the likeliest key's 1 / H and the least likely's n^-s / H within a
  // relative 2^-48, against values computed beforehand to 25 digits.
  struct Far {
    int64_t n;
    double s;
    long double first;
    long double last;
  };
  const Far far[] = {
      {kMaxKeys, 1e-6, 1.084248434505521015885816e-19L, 1.08420108828333194862062e-19L},
      {4000000000000000001, 0.0056, 3.159895062205466874193837e-19L,
       2.48599999999999999960858e-19L},
      {100000000000000000, 0.05, 6.725484951649311079861925e-17L, 9.500000000000000277622929e-18L},
      {4611686018427387905, 0.3, 6.031095816509469220660169e-14L, 1.517883041479789039099891e-19L},
  };
  for (const Far& c : far) {
    const KeyDistribution zipf = Made(MakeZipf(c.n, c.s));
    const auto relative = [](double got, long double want) {
      return std::fabs(static_cast<long double>(got) - want) / want;
    };
    EXPECT_LE(relative(zipf.Probability(zipf.KeyOfRank(0)), c.first), 0x1p-48L)
        << c.n << " " << c.s;
    EXPECT_LE(relative(zipf.Probability(zipf.KeyOfRank(c.n - 1)), c.last), 0x1p-48L)
        << c.n << " " << c.s;
  }

  // Hotspot: the hot ranks share the hot share, the cold ones the rest; whichever
  // are likelier come first.
  const KeyDistribution hotspot = Made(MakeHotspot(1000, 10, 0.8));
  EXPECT_DOUBLE_EQ(hotspot.Probability(3), 0.08);
  EXPECT_DOUBLE_EQ(hotspot.Probability(500), 0.2 / 990);
  EXPECT_EQ(hotspot.harmonic_number(), 0.0);
  const KeyDistribution cold_likelier = Made(MakeHotspot(1000, 990, 0.5));
  std::vector<KeyProbability> first(1);
  cold_likelier.MostLikely(first);
  EXPECT_EQ(first[0].key, 990);
  EXPECT_DOUBLE_EQ(first[0].probability, 0.05);
}

TEST(KeyDistributionTest, HotspotRanksFollowProbability) {
  // Rank 0 the likeliest, whichever part that is: KeyOfRank, MostLikely and
  // Probability agree, over every rank, with the hot keys below, at and above their
  // even share hot / n, at the shares 0 and 1, and scrambled.
  struct Case {
    int64_t n;
    int64_t hot;
    double share;
    std::optional<uint64_t> scramble;
    int64_t likeliest;  // the key of rank 0
  };
  const Case cases[] = {
      {10, 3, 0.01, std::nullopt, 3}, {10, 3, 0.3, std::nullopt, 0},
      {10, 3, 0.5, std::nullopt, 0},  {100, 10, 0, std::nullopt, 10},
      {100, 10, 1, std::nullopt, 0},  {10, 10, 1, std::nullopt, 0},
      {1000, 990, 0.5, 7, -1},        {7, 1, 0.1, 3, -1},
  };
  for (const Case& c : cases) {
    const KeyDistribution hotspot = Made(MakeHotspot(c.n, c.hot, c.share, c.scramble));
    std::vector<KeyProbability> top(static_cast<size_t>(c.n));
    ASSERT_EQ(hotspot.MostLikely(top), top.size());
    std::set<int64_t> keys;
    for (int64_t rank = 0; rank < c.n; ++rank) {
      const int64_t key = hotspot.KeyOfRank(rank);
      keys.insert(key);
      EXPECT_EQ(top[rank].key, key) << c.n << " " << c.hot << " " << c.share << " " << rank;
      EXPECT_EQ(top[rank].probability, hotspot.Probability(key));
      if (rank > 0) {
        EXPECT_LE(top[rank].probability, top[rank - 1].probability)
            << c.n << " " << c.hot << " " << c.share << " " << rank;
      }
    }
    EXPECT_EQ(keys.size(), static_cast<size_t>(c.n));
    if (c.likeliest >= 0) {
      EXPECT_EQ(hotspot.KeyOfRank(0), c.likeliest);
    }
    // The hot keys are those that the draws make hot, 0 .. hot - 1 unscrambled.
    if (!c.scramble) {
      for (int64_t key = 0; key < c.n; ++key) {
        EXPECT_EQ(hotspot.Probability(key), key < c.hot
                                                ? c.share / static_cast<double>(c.hot)
                                                : (1 - c.share) / static_cast<double>(c.n - c.hot));
      }
    }
  }
  std::vector<KeyProbability> first(1);
  Made(MakeHotspot(10, 3, 0.01)).MostLikely(first);
  EXPECT_EQ(first[0].key, 3);
  EXPECT_DOUBLE_EQ(first[0].probability, 0.99 / 7);
}

TEST(KeyDistributionTest, DrawsFollowTheGroundTruth) {
  // A hotspot's draws (the Zipf table's are tested against its ranks' exact
  // probabilities by chi-square beside it), scrambled: each part uniform.
  const KeyDistribution hotspot = Made(MakeHotspot(50, 5, 0.6, 11));
  const std::vector<int64_t> keys = Drawn(hotspot, 1000000);
  std::vector<double> counts(50, 0);
  for (const int64_t key : keys) ++counts.at(static_cast<size_t>(key));
  std::vector<double> expected;
  for (int64_t key = 0; key < 50; ++key) expected.push_back(1000000 * hotspot.Probability(key));
  EXPECT_LT(ChiSquare(counts, expected), ChiSquareLimit(49));
  // The edges: one key; every draw cold or hot; a huge exponent gives the first key.
  for (const int64_t key : Drawn(Made(MakeZipf(1, 2)), 100)) EXPECT_EQ(key, 0);
  for (const int64_t key : Drawn(Made(MakeHotspot(100, 10, 0)), 1000)) EXPECT_GE(key, 10);
  for (const int64_t key : Drawn(Made(MakeHotspot(100, 10, 1)), 1000)) EXPECT_LT(key, 10);
  for (const int64_t key : Drawn(Made(MakeZipf(kMaxKeys, 1e6)), 1000)) EXPECT_EQ(key, 0);
  // Tiny exponent: nearly uniform over the whole range, none out of it.
  const KeyDistribution flat = Made(MakeZipf(kMaxKeys, 1e-9, 2));
  double upper_half = 0;
  for (const int64_t key : Drawn(flat, 10000)) {
    ASSERT_GE(key, 0);
    upper_half += key > kMaxKeys / 2 ? 1 : 0;
  }
  EXPECT_LT(ChiSquare({upper_half, 10000 - upper_half}, {5000, 5000}), ChiSquareLimit(1));
}

TEST(KeyDistributionTest, AHotspotOfOneKey) {
  // One key, hot, with all the draws: the least hotspot there is.
  for (const std::optional<uint64_t> scramble :
       {std::optional<uint64_t>(), std::optional<uint64_t>(5)}) {
    const skewgen::KeyDistributionResult made = MakeHotspot(1, 1, 1.0, scramble);
    ASSERT_FALSE(made.error) << made.error.message;
    const KeyDistribution& one = *made.distribution;
    EXPECT_EQ(one.key_count(), 1);
    EXPECT_EQ(one.Probability(0), 1.0);
    EXPECT_EQ(one.Probability(1), 0.0);
    EXPECT_EQ(one.KeyOfRank(0), 0);
    std::vector<KeyProbability> top(2);
    ASSERT_EQ(one.MostLikely(top), 1u);
    EXPECT_EQ(top[0].key, 0);
    EXPECT_EQ(top[0].probability, 1.0);
    for (const int64_t key : Drawn(one, 1000)) ASSERT_EQ(key, 0);
    KeySampler sampler(one, 3);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(sampler.Next(), 0);
  }
}

TEST(KeyDistributionTest, AStandardDistribution) {
  const KeyDistribution zipf = Made(MakeZipf(100, 1.2));
  std::mt19937_64 engine(1);
  for (int i = 0; i < 1000; ++i) {
    const int64_t key = zipf(engine);
    ASSERT_GE(key, zipf.min());
    ASSERT_LE(key, zipf.max());
  }
  EXPECT_EQ(zipf.max(), 99);
}

// A histogram's listing: keys and their weights, side by side.
struct Listing {
  std::vector<int64_t> keys;
  std::vector<double> weights;
};

KeyDistribution Histogram(const Listing& listing) {
  return Made(MakeHistogram(listing.keys, listing.weights));
}
KeyDistribution Histogram(const Listing& listing, int64_t n, double rest) {
  return Made(MakeHistogram(listing.keys, listing.weights, n, rest));
}

TEST(HistogramTest, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using skewgen::ErrorCode;
  struct Case {
    Listing listing;
    std::optional<std::pair<int64_t, double>> range;  // n and rest, where given
    ErrorCode code;
    std::string_view refusal;
    int64_t key = 0;  // the entry named, for the codes that name one
    double weight = 0;
  };
  const Case cases[] = {
      {{{1, 2}, {1.0}},
       std::nullopt,
       ErrorCode::kKeysWeightsMismatch,
       skewgen::kKeysWeightsMismatch},
      {{{1, 2, 3}, {1, -0.5, -1}},
       std::nullopt,
       ErrorCode::kWeightOutOfRange,
       skewgen::kWeightOutOfRange,
       2,
       -0.5},
      {{{1, 2}, {nan, 1}},
       std::nullopt,
       ErrorCode::kWeightOutOfRange,
       skewgen::kWeightOutOfRange,
       1,
       nan},
      {{{1, 2}, {1, inf}},
       std::nullopt,
       ErrorCode::kWeightOutOfRange,
       skewgen::kWeightOutOfRange,
       2,
       inf},
      {{{1, 2}, {1, -inf}},
       std::pair<int64_t, double>{10, 0.5},
       ErrorCode::kWeightOutOfRange,
       skewgen::kWeightOutOfRange,
       2,
       -inf},
      {{{4, 7, 4}, {1, 2, 3}},
       std::nullopt,
       ErrorCode::kKeyListedTwice,
       skewgen::kKeyListedTwice,
       4,
       3},
      {{{9, 5, 9, 5}, {1, 2, 3, 4}},
       std::pair<int64_t, double>{10, 0},
       ErrorCode::kKeyListedTwice,
       skewgen::kKeyListedTwice,
       5,
       4},
      {{{0, 0}, {0, 0}},
       std::pair<int64_t, double>{2, 0.5},
       ErrorCode::kKeyListedTwice,
       skewgen::kKeyListedTwice,
       0,
       0},
      {{{1, -1}, {1, 1}}, std::nullopt, ErrorCode::kKeyOutOfRange, skewgen::kKeyOutOfRange, -1, 1},
      {{{kMaxKeys}, {1}},
       std::nullopt,
       ErrorCode::kKeyOutOfRange,
       skewgen::kKeyOutOfRange,
       kMaxKeys,
       1},
      {{{3, 10}, {1, 2}},
       std::pair<int64_t, double>{10, 0.5},
       ErrorCode::kKeyOutOfRange,
       skewgen::kKeyOutOfRange,
       10,
       2},
      // The first entry out of range, a key or a weight.
      {{{3, 2, 11}, {1, -2, 2}},
       std::pair<int64_t, double>{10, 0.5},
       ErrorCode::kWeightOutOfRange,
       skewgen::kWeightOutOfRange,
       2,
       -2},
      {{{}, {}}, std::nullopt, ErrorCode::kAllWeightsZero, skewgen::kAllWeightsZero},
      {{{3, 4}, {0, -0.0}}, std::nullopt, ErrorCode::kAllWeightsZero, skewgen::kAllWeightsZero},
      {{{3, 4}, {0, 0}},
       std::pair<int64_t, double>{10, 0.999},
       ErrorCode::kAllWeightsZero,
       skewgen::kAllWeightsZero},
      {{{}, {}},
       std::pair<int64_t, double>{10, 0.5},
       ErrorCode::kAllWeightsZero,
       skewgen::kAllWeightsZero},
      {{{1}, {1}},
       std::pair<int64_t, double>{10, -0.1},
       ErrorCode::kRestOutOfRange,
       skewgen::kRestOutOfRange},
      {{{1}, {1}},
       std::pair<int64_t, double>{10, 1.5},
       ErrorCode::kRestOutOfRange,
       skewgen::kRestOutOfRange},
      {{{1}, {1}},
       std::pair<int64_t, double>{10, nan},
       ErrorCode::kRestOutOfRange,
       skewgen::kRestOutOfRange},
      {{{0, 1}, {1, 1}},
       std::pair<int64_t, double>{2, 0.1},
       ErrorCode::kNoKeysRemain,
       skewgen::kNoKeysRemain},
      {{{0}, {1}},
       std::pair<int64_t, double>{0, 0},
       ErrorCode::kKeyCountOutOfRange,
       skewgen::kKeyCountOutOfRange},
      {{{0}, {1}},
       std::pair<int64_t, double>{-5, 0},
       ErrorCode::kKeyCountOutOfRange,
       skewgen::kKeyCountOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refusal << " " << c.listing.keys.size());
    const skewgen::KeyDistributionResult result =
        c.range ? MakeHistogram(c.listing.keys, c.listing.weights, c.range->first, c.range->second)
                : MakeHistogram(c.listing.keys, c.listing.weights);
    EXPECT_EQ(result.error.code, c.code);
    EXPECT_EQ(result.error.message, c.refusal);
    EXPECT_FALSE(result.distribution.has_value());
    EXPECT_EQ(result.error.value, c.key);
    if (std::isnan(c.weight)) {
      EXPECT_TRUE(std::isnan(result.error.share));
    } else {
      EXPECT_EQ(result.error.share, c.weight);
    }
  }
  // The edges that are accepted: the largest key there is, every key listed with
  // nothing left for the rest, all the draws to the rest, a key of weight 0.
  EXPECT_EQ(Histogram({{kMaxKeys - 1}, {1}}).key_count(), kMaxKeys);
  EXPECT_DOUBLE_EQ(Histogram({{0, 1}, {1, 2}}, 2, 0).Probability(1), 2.0 / 3);
  EXPECT_EQ(Histogram({{}, {}}, 5, 1).Probability(4), 0.2);
  EXPECT_EQ(Histogram({{0, 1}, {0, 0}}, 5, 1).Probability(1), 0.0);
  EXPECT_EQ(Histogram({{3, 4}, {0, 1}}).Probability(3), 0.0);
}

TEST(HistogramTest, KnownAnswers) {
  // What seed 42, stream 0 draws: fixed in every 1.x release, on every machine.
  const Listing counts{{17, 3, 1000000, 42, 5}, {120, 80, 40, 10, 1}};
  struct Case {
    KeyDistribution distribution;
    std::vector<int64_t> keys;
  };
  const Case cases[] = {
      {Histogram(counts), {17, 17, 17, 3, 3, 17, 17, 3}},
      {Histogram(counts, int64_t{1} << 40, 0.5),
       {17, 1000000, 1016710645508, 17, 790833169755, 837139985007, 750364865549, 3}},
      {Histogram({{}, {}}, 1000, 1), {378, 924, 769, 850, 583, 290, 321, 877}},
  };
  for (const Case& c : cases) EXPECT_EQ(Drawn(c.distribution, 8), c.keys);
}

TEST(HistogramTest, RanksFollowProbability) {
  // Rank 0 the likeliest, ties in key order, whether the tie is of listed keys or of
  // listed and unlisted ones; KeyOfRank, MostLikely and Probability agree over every
  // rank, and the probabilities sum to 1.
  struct Case {
    Listing listing;
    std::optional<std::pair<int64_t, double>> range;
    std::vector<int64_t> ranked;  // the keys by rank
  };
  const Case cases[] = {
      {{{4, 1, 7, 2}, {1, 3, 3, 0.5}}, std::nullopt, {1, 7, 4, 2, 0, 3, 5, 6}},
      // Listed keys of weight 0 tie with the unlisted keys, at 0.
      {{{4, 1, 7}, {0, 3, 0}}, std::pair<int64_t, double>{9, 0}, {1, 0, 2, 3, 4, 5, 6, 7, 8}},
      // Each unlisted key as likely as the listed ones: all of them in key order.
      {{{3, 1}, {1, 1}}, std::pair<int64_t, double>{4, 0.5}, {0, 1, 2, 3}},
      {{{6, 2, 5}, {1, 4, 0.5}}, std::pair<int64_t, double>{8, 0.5}, {2, 0, 1, 3, 4, 7, 6, 5}},
      // Unlisted keys likelier than the listed ones, and less likely.
      {{{3, 1}, {1, 1}}, std::pair<int64_t, double>{5, 0.9}, {0, 2, 4, 1, 3}},
      {{{3, 1}, {1, 2}}, std::pair<int64_t, double>{5, 0.1}, {1, 3, 0, 2, 4}},
      {{{}, {}}, std::pair<int64_t, double>{4, 1}, {0, 1, 2, 3}},
      // Weights that differ where their probabilities, 0, do not: in key order.
      {{{3, 1, 0, 2},
        {std::numeric_limits<double>::max(), 1e-200, std::numeric_limits<double>::denorm_min(), 0}},
       std::nullopt,
       {3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    const KeyDistribution histogram =
        c.range ? Histogram(c.listing, c.range->first, c.range->second) : Histogram(c.listing);
    const auto n = static_cast<size_t>(histogram.key_count());
    ASSERT_EQ(n, c.ranked.size());
    std::vector<KeyProbability> top(n + 1);
    ASSERT_EQ(histogram.MostLikely(top), n);
    double total = 0;
    for (size_t rank = 0; rank < n; ++rank) {
      const int64_t key = histogram.KeyOfRank(static_cast<int64_t>(rank));
      EXPECT_EQ(key, c.ranked[rank]) << rank;
      EXPECT_EQ(top[rank].key, key) << rank;
      EXPECT_EQ(top[rank].probability, histogram.Probability(key)) << rank;
      if (rank > 0) {
        EXPECT_LE(top[rank].probability, top[rank - 1].probability) << rank;
      }
      total += top[rank].probability;
    }
    EXPECT_NEAR(total, 1.0, 1e-15);
    EXPECT_EQ(histogram.Probability(-1), 0.0);
    EXPECT_EQ(histogram.Probability(static_cast<int64_t>(n)), 0.0);
    EXPECT_EQ(histogram.harmonic_number(), 0.0);
  }
  // Far beyond the listed keys: the rank of an unlisted key is found among them.
  const KeyDistribution wide = Histogram({{10, 1000000, 3}, {5, 1, 2}}, kMaxKeys, 0.5);
  EXPECT_EQ(wide.KeyOfRank(0), 10);
  EXPECT_EQ(wide.KeyOfRank(3), 0);
  EXPECT_EQ(wide.KeyOfRank(6), 4);
  EXPECT_EQ(wide.KeyOfRank(1000000), 999999);
  EXPECT_EQ(wide.KeyOfRank(1000001), 1000001);
  EXPECT_EQ(wide.KeyOfRank(kMaxKeys - 1), kMaxKeys - 1);
  EXPECT_DOUBLE_EQ(wide.Probability(10), 0.5 * 5 / 8);
  EXPECT_DOUBLE_EQ(wide.Probability(11), 0.5 / static_cast<double>(kMaxKeys - 3));
}

TEST(HistogramTest, TheOrderOfTheListingDoesNotMatter) {
  std::vector<int64_t> keys;
  std::vector<double> weights;
  for (int64_t k = 0; k < 5000; ++k) {
    keys.push_back(k * 7 + 3);
    weights.push_back(static_cast<double>(1 + k % 97) / 3);
  }
  const std::vector<int64_t> drawn = Drawn(Made(MakeHistogram(keys, weights, 100000, 0.2)), 2000);
  std::mt19937_64 random(5);
  for (size_t i = keys.size() - 1; i > 0; --i) {
    const size_t j = random() % (i + 1);
    std::swap(keys[i], keys[j]);
    std::swap(weights[i], weights[j]);
  }
  EXPECT_EQ(Drawn(Made(MakeHistogram(keys, weights, 100000, 0.2)), 2000), drawn);
}

TEST(HistogramTest, DrawsFollowTheGroundTruth) {
  // Each key a bin, the listed ones and the unlisted ones: chi-square against the
  // probabilities; and against weights 5 % off for one key, which it tells.
  const Listing listing{{3, 17, 29, 40, 41}, {9, 0.25, 3, 1, 6}};
  const KeyDistribution histogram = Histogram(listing, 50, 0.3);
  constexpr int kDraws = 1000000;
  std::vector<double> counts(50, 0);
  for (const int64_t key : Drawn(histogram, kDraws)) ++counts.at(static_cast<size_t>(key));
  const auto chi_square = [&](double key_3_scale) {
    double sum = 0;
    for (int64_t key = 0; key < 50; ++key) {
      double p = histogram.Probability(key);
      if (key == 3) p *= key_3_scale;
      sum += (counts[key] - kDraws * p) * (counts[key] - kDraws * p) / (kDraws * p);
    }
    return sum;
  };
  const double limit = 49 + 6 * std::sqrt(98.0);
  EXPECT_LT(chi_square(1), limit);
  EXPECT_GT(chi_square(1.05), limit);
  // One key, and one key with the rest: nothing else drawn.
  for (const int64_t key : Drawn(Histogram({{12}, {0.1}}), 100)) EXPECT_EQ(key, 12);
  for (const int64_t key : Drawn(Histogram({{12}, {0.1}}, 1000, 1), 1000)) EXPECT_NE(key, 12);
}

}  // namespace
