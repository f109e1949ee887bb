#include "lib/distributions/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "skewgen/skewgen.h"
#include "tests/test_support.h"

namespace skewgen::internal {
namespace {

// 113-bit arithmetic: GCC's __float128 on x86-64, long double where that is the
// IEEE quadruple format (64-bit Arm Linux).
#if defined(__x86_64__)
__extension__ using Quad = __float128;
#else
using Quad = long double;
static_assert(std::numeric_limits<long double>::digits >= 113);
#endif

Quad Abs(Quad x) { return x < 0 ? -x : x; }

struct Case {
  const char* name;
  std::vector<int64_t> keys;
  std::vector<double> weights;
  uint64_t n;
  double rest;
};

// Weights over many scales, so that their sum rounds and the fractions of units vary.
Case Varied(size_t count, uint64_t n, double rest, uint64_t seed) {
  std::mt19937_64 random(seed);
  Case c{"varied", {}, {}, n, rest};
  std::vector<int64_t> keys;
  for (size_t i = 0; i < count; ++i) {
    c.keys.push_back(static_cast<int64_t>(i * (n / count) + random() % (n / count)));
    c.weights.push_back(std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                                   static_cast<int>(random() % 60) - 30));
  }
  return c;
}

std::vector<Case> Cases() {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  std::vector<Case> cases = {
      {"one key", {7}, {3.0}, 8, 0.0},
      {"one key and the rest", {7}, {3.0}, 8, 0.25},
      {"counts", {0, 1, 2, 3, 4}, {5, 1, 100, 7, 1e6}, 5, 0.0},
      {"zeros among them", {3, 9, 4}, {0, 2, 0}, 10, 0.5},
      {"the largest doubles", {0, 1, 2}, {huge, huge, huge / 3}, 3, 0.0},
      {"subnormal weights", {0, 1, 2}, {tiny, 2 * tiny, 3 * tiny}, 3, 0.0},
      {"wide scales", {0, 1, 2, 3}, {1e300, 1e-300, 1.0, 1e-10}, 1000, 1e-9},
      {"all the rest", {0, 5}, {1.0, 2.0}, 10, 1.0},
      {"nothing listed", {}, {}, 1000000, 1.0},
  };
  cases.push_back(Varied(1000, 1000000, 0.0, 1));
  cases.push_back(Varied(3000, 1u << 20, 0.3, 2));
  cases.push_back(Varied(100, 100, 0.0, 3));
  return cases;
}

HistogramTable Made(const Case& c) {
  Error error;
  std::optional<HistogramTable> table =
      HistogramTable::Make(c.keys, c.weights, c.n, c.rest, &error);
  EXPECT_FALSE(error) << error.message;
  EXPECT_TRUE(table.has_value());
  return *std::move(table);
}

TEST(HistogramTableTest, ItsColumnsHoldEachItemsWholeUnits) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const HistogramTable table = Made(c);
    const auto columns = table.column_table();
    const auto mu = table.item_weights();
    ASSERT_EQ(columns.size(), table.items());
    ASSERT_EQ(mu.size(), table.items());
    std::vector<uint64_t> units(table.items() + 1, 0);
    for (const HistogramColumn& column : columns) {
      const uint64_t own = column.threshold;
      units[&column - columns.data()] += own;
      units[column.alias] += HistogramTable::kColumnUnits - own;
    }
    uint64_t whole = 0;
    for (size_t i = 0; i < table.items(); ++i) {
      ASSERT_EQ(units[i], static_cast<uint64_t>(std::floor(mu[i]))) << i;
      whole += units[i];
    }
    // The leftover is what the items leave, the slow path's units, at least one an
    // item; the whole units fill nearly all of the room.
    const uint64_t room = table.items() * HistogramTable::kColumnUnits;
    EXPECT_EQ(units[table.items()], room - whole);
    EXPECT_EQ(table.slow_units(), room - whole);
    EXPECT_GE(table.slow_units(), table.items());
    EXPECT_LT(static_cast<double>(room - whole), 0x1p-29 * static_cast<double>(room));
    // 16-byte columns that hold their keys, and a byte a key for the look-up of the
    // unlisted ones.
    EXPECT_EQ(sizeof(HistogramColumn), 16u);
    EXPECT_LE(table.bytes(), 29 * c.keys.size() + 56);
  }
}

TEST(HistogramTableTest, EachKeysProbabilityIsWithinItsBound) {
  // The probability that the draws give each key, mu over the sum of the mu (exactly,
  // in 113-bit arithmetic), against (1 - rest) w / (sum of w), or rest / (n - listed).
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const HistogramTable table = Made(c);
    const auto mu = table.item_weights();
    Quad mu_sum = 0;
    for (const double x : mu) mu_sum += x;
    Quad weight_sum = 0;
    for (const double w : c.weights) weight_sum += w;
    const auto key_item = [&](int64_t key) {
      for (size_t i = 0; i < c.keys.size(); ++i) {
        if (table.column_table()[i].key == key) return i;
      }
      return table.items();
    };
    const Quad bound = 0x1p-49;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const Quad want = (1 - static_cast<Quad>(c.rest)) * c.weights[i] / weight_sum;
      const Quad got = mu[key_item(c.keys[i])] / mu_sum;
      if (want < 0x1p-1000) {
        EXPECT_LE(got, 0x1p-1000);
        continue;
      }
      EXPECT_LE(Abs(got - want) / want, bound) << "key " << c.keys[i];
      // Probability gives it within 2^-52.
      EXPECT_LE(Abs(table.Probability(c.keys[i]) - got) / got, 0x1p-52) << "key " << c.keys[i];
    }
    if (c.rest > 0) {
      const Quad want = static_cast<Quad>(c.rest);
      const Quad got = mu[table.items() - 1] / mu_sum;
      EXPECT_LE(Abs(got - want) / want, bound);
    }
  }
}

TEST(HistogramTableTest, ChiSquareAgainstTheExactProbabilities) {
  constexpr int kDraws = 2000000;
  for (const Case& c : Cases()) {
    if (c.keys.size() > 1000 || c.n > 1000000) continue;
    SCOPED_TRACE(c.name);
    const HistogramTable table = Made(c);
    // Each listed key a bin, and the unlisted keys one.
    std::vector<double> counts(c.keys.size() + 1, 0);
    Engine engine(2024, c.keys.size());
    auto word = [&engine] { return engine(); };
    for (int i = 0; i < kDraws; ++i) {
      const int64_t key = table.Draw(word);
      ASSERT_GE(key, 0);
      ASSERT_LT(static_cast<uint64_t>(key), c.n);
      const auto at = std::find(c.keys.begin(), c.keys.end(), key) - c.keys.begin();
      ++counts[static_cast<size_t>(at)];
    }
    // Bins that expect fewer than 5 draws are merged into one.
    double chi_square = 0;
    int bins = 0;
    double rare_count = 0;
    double rare_expected = 0;
    const auto add = [&](double count, double expected) {
      chi_square += (count - expected) * (count - expected) / expected;
      ++bins;
    };
    for (size_t i = 0; i <= c.keys.size(); ++i) {
      const double p = i < c.keys.size()     ? table.Probability(c.keys[i])
                       : c.n > c.keys.size() ? c.rest
                                             : 0.0;
      const double expected = kDraws * p;
      if (expected == 0) {
        EXPECT_EQ(counts[i], 0) << i;
      } else if (expected < 5) {
        rare_count += counts[i];
        rare_expected += expected;
      } else {
        add(counts[i], expected);
      }
    }
    if (rare_expected > 0) add(rare_count, rare_expected);
    const double dof = std::max(1, bins - 1);
    EXPECT_LE(chi_square, dof + 6 * std::sqrt(2 * dof) + 10) << bins << " bins";
  }
}

// Listed keys laid out to meet UnlistedKey's edges: at 0 and at n - 1, in runs, around
// a lone unlisted key, spread evenly, at random (buckets empty and crowded), and
// crowded into one bucket, where it halves before it counts.
struct Layout {
  const char* name;
  std::vector<int64_t> keys;
  uint64_t n;
};

std::vector<int64_t> KeysFrom(int64_t from, int64_t to) {
  std::vector<int64_t> keys;
  for (int64_t k = from; k < to; ++k) keys.push_back(k);
  return keys;
}

std::vector<int64_t> Joined(const std::vector<std::vector<int64_t>>& parts) {
  std::vector<int64_t> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

std::vector<Layout> Layouts() {
  std::vector<Layout> layouts = {
      {"nothing listed", {}, 10},
      {"listed at 0", {0}, 10},
      {"listed at n - 1", {9}, 10},
      {"listed at both ends", {0, 9}, 10},
      {"one listed, one not", {1}, 2},
      {"one not, one listed", {0}, 2},
      {"a run at the start", KeysFrom(0, 5), 12},
      {"a run at the end", KeysFrom(7, 12), 12},
      {"runs inside", Joined({KeysFrom(2, 5), KeysFrom(8, 10), KeysFrom(15, 19)}), 20},
      {"the one unlisted key first", KeysFrom(1, 10), 10},
      {"the one unlisted key last", KeysFrom(0, 9), 10},
      {"the one unlisted key inside", Joined({KeysFrom(0, 4321), KeysFrom(4322, 10001)}), 10001},
      {"all at the bottom", KeysFrom(0, 1000), 5000},
      {"all at the top", KeysFrom(4000, 5000), 5000},
      {"a crowd in one bucket", Joined({KeysFrom(0, 100), KeysFrom(50000, 53000)}), 100000},
  };
  Layout every_other{"every other key", {}, 20001};
  for (int64_t k = 0; k < 20000; k += 2) every_other.keys.push_back(k);
  layouts.push_back(every_other);
  Layout spread{"spread, a few a bucket", {}, 100000};
  for (int64_t k = 0; k < 100000; k += 23) spread.keys.push_back(k + k % 7);
  layouts.push_back(spread);
  // Each key listed with probability 1/3, in runs and gaps of every length.
  Layout random{"at random", {}, 60000};
  std::mt19937_64 engine(5);
  for (int64_t k = 0; k < 60000; ++k) {
    if (engine() % 3 == 0) random.keys.push_back(k);
  }
  layouts.push_back(random);
  // In reverse: the listing's order is not key order.
  Layout reversed{"listed in reverse", Joined({KeysFrom(3, 9), KeysFrom(30, 31), KeysFrom(40, 48)}),
                  50};
  std::reverse(reversed.keys.begin(), reversed.keys.end());
  layouts.push_back(reversed);
  return layouts;
}

HistogramTable MadeOf(const std::vector<int64_t>& keys, uint64_t n, double rest) {
  return Made({"", keys, std::vector<double>(keys.size(), 1.0), n, rest});
}

TEST(HistogramTableTest, UnlistedKeyIsTheJthKeyNotListed) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    // With and without a probability for them: the ranks need the unlisted keys
    // either way.
    for (const double rest : {0.0, 0.5, 1.0}) {
      if (layout.keys.empty() && rest < 1) continue;  // refused: no weight above 0
      const HistogramTable table = MadeOf(layout.keys, layout.n, rest);
      std::vector<bool> listed(layout.n, false);
      for (const int64_t key : layout.keys) listed[static_cast<size_t>(key)] = true;
      std::vector<int64_t> unlisted;
      for (uint64_t key = 0; key < layout.n; ++key) {
        if (!listed[key]) unlisted.push_back(static_cast<int64_t>(key));
      }
      ASSERT_EQ(unlisted.size(), layout.n - layout.keys.size());
      for (uint64_t j = 0; j < unlisted.size(); ++j) {
        ASSERT_EQ(table.UnlistedKey(j), unlisted[j]) << "j " << j;
      }
      // All the places at once, out of order: fewer than are looked up together, or
      // more, and no multiple of them.
      std::vector<uint64_t> places(unlisted.size());
      for (uint64_t j = 0; j < places.size(); ++j) places[j] = j * 7919 % places.size();
      std::vector<uint64_t> keys = places;
      table.UnlistedKeys(keys);
      for (size_t c = 0; c < places.size(); ++c) {
        ASSERT_EQ(keys[c], static_cast<uint64_t>(unlisted[places[c]])) << "j " << places[c];
      }
    }
  }
}

TEST(HistogramTableTest, UnlistedKeyOverKeysTooManyToWalk) {
  // The j-th unlisted key by a walk over the listed keys in ascending order: each
  // listed key at most the candidate moves it one on.
  const auto model = [](const std::vector<int64_t>& sorted, uint64_t j) {
    uint64_t key = j;
    for (const int64_t listed : sorted) {
      if (static_cast<uint64_t>(listed) > key) break;
      ++key;
    }
    return static_cast<int64_t>(key);
  };
  constexpr int64_t kTop = int64_t{1} << 62;
  const std::vector<Layout> layouts = {
      {"at the ends and in runs",
       {0, 1, 5, int64_t{1} << 40, (int64_t{1} << 40) + 1, kTop - 1},
       uint64_t{1} << 62},
      {"a run at the top", KeysFrom(kTop - 1000, kTop), uint64_t{1} << 62},
      {"one unlisted key", Joined({KeysFrom(0, 1000), KeysFrom(1001, 3000)}), 3001},
      {"more places than a bucket's scale can tell", KeysFrom(0, 400), UINT64_MAX >> 1},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const HistogramTable table = MadeOf(layout.keys, layout.n, 0.5);
    std::vector<int64_t> sorted = layout.keys;
    std::sort(sorted.begin(), sorted.end());
    const uint64_t places = layout.n - sorted.size();
    // Either side of each listed key's place, the ends, and places at random.
    std::vector<uint64_t> places_to_check = {0, 1, places / 2, places - 2, places - 1};
    for (size_t i = 0; i < sorted.size(); ++i) {
      const uint64_t place = static_cast<uint64_t>(sorted[i]) - i;
      for (const uint64_t j : {place - 1, place, place + 1}) places_to_check.push_back(j);
    }
    std::mt19937_64 engine(9);
    for (int i = 0; i < 1000; ++i) places_to_check.push_back(engine() % places);
    for (const uint64_t j : places_to_check) {
      if (j >= places) continue;
      ASSERT_EQ(table.UnlistedKey(j), model(sorted, j)) << "j " << j;
    }
  }
}

TEST(HistogramTableTest, ChiSquareOfEachKeyWithTheRest) {
  // Each key of 0 .. n - 1 a bin, listed or not, against the probability it has: the
  // unlisted keys are each as likely, wherever they lie among the listed.
  constexpr int kDraws = 1000000;
  const std::vector<Case> cases = {
      {"runs and ends", {0, 1, 2, 7, 8, 15}, {3, 1, 2, 5, 0.5, 1}, 16, 0.5},
      {"one unlisted key", {0, 1, 2, 3, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 8, 0.3},
      {"mostly the rest", {3, 4, 10, 998}, {1, 1, 2, 4}, 1000, 0.99},
      {"all the rest", {}, {}, 500, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HistogramTable table = Made(c);
    std::vector<double> counts(c.n, 0);
    Engine engine(77, c.n);
    auto word = [&engine] { return engine(); };
    for (int i = 0; i < kDraws; ++i) {
      const int64_t key = table.Draw(word);
      ASSERT_GE(key, 0);
      ASSERT_LT(static_cast<uint64_t>(key), c.n);
      ++counts[static_cast<size_t>(key)];
    }
    std::vector<double> observed;
    std::vector<double> expected;
    for (uint64_t key = 0; key < c.n; ++key) {
      const double want = kDraws * table.Probability(static_cast<int64_t>(key));
      ASSERT_GT(want, 5) << "key " << key;
      observed.push_back(counts[key]);
      expected.push_back(want);
    }
    EXPECT_LE(ChiSquare(observed, expected), ChiSquareLimit(c.n - 1));
  }
}

}  // namespace
}  // namespace skewgen::internal
