// The key distributions as a user's program has them: through the public headers.
#include "skewgen/distributions.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "test_support.h"

namespace {

using skewgen::KeyDistribution;
using skewgen::KeyProbability;
using skewgen::KeySampler;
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
  for (const Case& c : cases) EXPECT_EQ(Drawn(c.distribution, c.keys.size()), c.keys);
}

TEST(KeyDistributionTest, OneStreamHoweverItIsDrawn) {
  for (const KeyDistribution& distribution :
       {Made(MakeZipf(10, 0.5)), Made(MakeZipf(1000000000, 0.99, 3)), Made(MakeZipf(kMaxKeys, 1)),
        Made(MakeHotspot(100, 7, 0.25, 1))}) {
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

}  // namespace
