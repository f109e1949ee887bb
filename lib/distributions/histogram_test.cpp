#include "lib/distributions/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "skewgen/skewgen.h"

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
    // 16-byte columns that hold their keys.
    EXPECT_EQ(sizeof(HistogramColumn), 16u);
    EXPECT_LE(table.bytes(), 28 * c.keys.size() + 48);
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

}  // namespace
}  // namespace skewgen::internal
