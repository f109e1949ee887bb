/*
 * Checks the truth's keys and CSV text against answers found in simpler ways. For skews, AllOfSkew
 * lists and sorts every value, and LikeliestKeys, which searches instead of walking the range,
 * must return the front of that list. For key distributions the library's MostLikely is the
 * reference, and TruthCsv is compared with literal text.
 */
#include "keys/truth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace skewgen_keys {
namespace {

// Every value a skew can hold, ordered as LikeliestKeys promises: a walk over the
// whole base range and the skewed values.
std::vector<skewgen::KeyProbability> AllOfSkew(const skewgen::Skew& skew) {
  std::vector<int64_t> values;
  for (int64_t v = 0; v < skew.bound(); ++v) values.push_back(v);
  for (const skewgen::SkewedValue& s : skew.skewed_values()) values.push_back(s.value);
  std::sort(values.begin(), values.end());
  // A skewed value inside the base range was added by both loops; unique needs the sort above to
  // find such pairs.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::erase_if(values, [&skew](int64_t v) { return skew.Slots(v) == 0; });
  // The values are ascending by now, and a stable sort keeps them so among equal slot counts,
  // which gives the promised order of ties.
  std::stable_sort(values.begin(), values.end(),
                   [&skew](int64_t a, int64_t b) { return skew.Slots(a) > skew.Slots(b); });
  std::vector<skewgen::KeyProbability> all(values.size());
  std::transform(values.begin(), values.end(), all.begin(), [&skew](int64_t v) {
    return skewgen::KeyProbability{v, skew.Probability(v)};
  });
  return all;
}

void ExpectSame(const std::vector<skewgen::KeyProbability>& got,
                const std::vector<skewgen::KeyProbability>& want) {
  // A size mismatch leaves this helper at once, so the loop never indexes past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key, want[i].key) << i;
    // Exact equality of doubles is meant: the truth promises the library's own probability, not
    // one close to it.
    EXPECT_EQ(got[i].probability, want[i].probability) << i;
  }
}

TEST(LikeliestKeysTest, OfASkewAreTheLikeliestOfAllItsValues) {
  std::vector<skewgen::Skew> skews;
  skews.push_back(*skewgen::MakeSkew(22111100).skew);
  skews.push_back(*skewgen::MakeSkew(12345678, 1000, 30).skew);
  skews.push_back(*skewgen::MakeSkew(98765432, 3, 10).skew);
  // Maps whose blocks end inside the first repetition, past it, at every kind of
  // place, with values inside and outside the base range.
  for (const skewgen::SkewMap& map :
       {skewgen::SkewMap{{3, 0.05}}, skewgen::SkewMap{{3, 0.5}, {17, 0.2}, {-4, 0.1}},
        skewgen::SkewMap{{100, 0.9}}, skewgen::SkewMap{{0, 0.33}, {1, 0.33}, {2, 0.33}},
        skewgen::SkewMap{}, skewgen::SkewMap{{5, 0.0}, {6, 0.01}}}) {
    // Bound 1 leaves 0 as the only base value, so most map keys fall outside the range; at 999 all
    // but -4 fall inside.
    for (const int64_t bound : {1, 7, 20, 999}) {
      const skewgen::SkewResult made = skewgen::MakeSkewFromMap(map, bound, 13);
      // A map that the library refuses at this bound is passed over.
      if (made.skew) skews.push_back(*made.skew);
    }
  }
  for (const skewgen::Skew& skew : skews) {
    const std::vector<skewgen::KeyProbability> all = AllOfSkew(skew);
    // The last two sizes ask for exactly all values and for five more than exist, where the list
    // must stop at all.size().
    for (const uint64_t m :
         {uint64_t{1}, uint64_t{3}, uint64_t{10}, uint64_t{all.size()}, uint64_t{all.size() + 5}}) {
      std::vector<skewgen::KeyProbability> want = all;
      want.resize(std::min<size_t>(m, all.size()));
      ExpectSame(LikeliestKeys(Source(skew), m), want);
    }
  }
}

TEST(LikeliestKeysTest, OfAKeyDistributionAreMostLikely) {
  const skewgen::KeyDistribution zipf = *skewgen::MakeZipf(1000000000, 0.99, 3).distribution;
  std::vector<skewgen::KeyProbability> want(25);
  zipf.MostLikely(want);
  ExpectSame(LikeliestKeys(Source(zipf), 25), want);
  // Ten keys asked of a distribution over four must give four.
  const skewgen::KeyDistribution small = *skewgen::MakeHotspot(4, 4, 1.0).distribution;
  EXPECT_EQ(LikeliestKeys(Source(small), 10).size(), 4U);
}

TEST(TruthCsvTest, WritesKeyProbabilityAndExpectedCount) {
  // 0.0009765625 x 4000 is 3.90625. The 1e-30 entry shows that the probability may use an exponent
  // while the expected count does not.
  EXPECT_EQ(TruthCsv({{10, 0.1}, {-3, 0.025}, {7, 0.0009765625}, {8, 1e-30}}, 4000),
            "key,probability,expected_count\n"
            "10,0.1,400\n"
            "-3,0.025,100\n"
            "7,0.0009765625,3.90625\n"
            "8,1e-30,0.000000000000000000000000004\n");
  EXPECT_EQ(TruthCsv({}, 5), "key,probability,expected_count\n");
}

}  // namespace
}  // namespace skewgen_keys
