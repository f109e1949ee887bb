// The growing key samplers against the fixed distributions: an insert-heavy run of
// operations (draws one at a time, every 20th operation an insert), against the fixed
// distribution's fill of as many keys and against making the distribution again at
// each insert; the draws after growths against a fixed distribution made at the same
// count; and a growth's cost over the whole width of a capacity and over a band of
// several, in draws of the fixed distribution at that count, by fill and one at a
// time. Prints Markdown tables.
//
// Each comparison is timed in pairs: every round runs each pair's two sides in a
// random order, so that the machine's drift falls on both alike. A ratio is the
// median over the rounds of the pair's ratio; the times are the medians of each side.
//
// Usage: skewgen_growth_bench [ROUNDS] (default 5).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "skewgen/distributions.h"

namespace {

constexpr int64_t kOperations = 10000000;
constexpr int64_t kInsertEvery = 20;    // 5 % of the operations
constexpr int64_t kRemadeSample = 200;  // inserts timed for the remaking side

template <class T>
void Keep(const T& value) {
  asm volatile("" : : "m"(value) : "memory");
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a and b `rounds` times each, in pairs of random order; returns the median
// times of each and the median of their ratios a / b.
struct Paired {
  double a;
  double b;
  double ratio;
};
Paired TimePairs(int rounds, std::mt19937_64& order, const std::function<void()>& a,
                 const std::function<void()>& b) {
  std::vector<double> as;
  std::vector<double> bs;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    double ta = 0;
    double tb = 0;
    if (order() % 2 == 0) {
      ta = Seconds(a);
      tb = Seconds(b);
    } else {
      tb = Seconds(b);
      ta = Seconds(a);
    }
    as.push_back(ta);
    bs.push_back(tb);
    ratios.push_back(ta / tb);
  }
  return {Median(as), Median(bs), Median(ratios)};
}

skewgen::GrowingKeySampler Growing(int64_t n, double s, skewgen::KeyAge likeliest) {
  return *skewgen::MakeGrowingZipf(n, s, 1, 0, likeliest).sampler;
}

// The insert-heavy run: kOperations operations from a Zipf of n keys, every
// kInsertEvery-th an insert, against the fixed distribution at the run's last count
// (its costliest) drawing as many keys one at a time and by one fill, and against the
// run made with a distribution made again at each insert (timed over its first
// kRemadeSample inserts and scaled to all of them).
void InsertHeavy(int rounds, std::mt19937_64& order) {
  std::printf(
      "\nbench: %lld operations, one in %lld an insert, the others draws one at a time; "
      "medians of %d paired runs\n\n",
      static_cast<long long>(kOperations), static_cast<long long>(kInsertEvery), rounds);
  std::printf(
      "| n at the start | s | likeliest | growing, ns an operation | fixed at the last count, "
      "ns a Next | ratio | fixed fill, ns a key | ratio | made again at each insert, ns an "
      "operation | ratio |\n");
  std::printf("| - | - | - | - | - | - | - | - | - | - |\n");
  struct Case {
    int64_t n;
    double s;
    skewgen::KeyAge likeliest;
  };
  for (const Case& c :
       {Case{1000, 0.99, skewgen::KeyAge::kOldest}, Case{1000000, 0.99, skewgen::KeyAge::kOldest},
        Case{1000000, 0.99, skewgen::KeyAge::kNewest}, Case{1000000, 0.5, skewgen::KeyAge::kOldest},
        Case{1000000000, 0.99, skewgen::KeyAge::kNewest}}) {
    const int64_t inserts = kOperations / kInsertEvery;
    const int64_t draws = kOperations - inserts;
    const skewgen::KeyDistribution fixed = *skewgen::MakeZipf(c.n + inserts, c.s).distribution;
    const auto growing = [&] {
      skewgen::GrowingKeySampler sampler = Growing(c.n, c.s, c.likeliest);
      int64_t sum = 0;
      for (int64_t i = 1; i <= kOperations; ++i) {
        if (i % kInsertEvery == 0) {
          Keep(sampler.Insert());
        } else {
          sum += sampler.Next();
        }
      }
      Keep(sum);
    };
    const Paired one_at_a_time = TimePairs(rounds, order, growing, [&] {
      skewgen::KeySampler sampler(fixed, 1);
      int64_t sum = 0;
      for (int64_t i = 1; i <= kOperations; ++i) {
        if (i % kInsertEvery != 0) sum += sampler.Next();
      }
      Keep(sum);
    });
    std::vector<int64_t> out(static_cast<size_t>(draws));
    const Paired filled = TimePairs(rounds, order, growing, [&] {
      skewgen::KeySampler sampler(fixed, 1);
      sampler.Fill(out);
      Keep(out[0]);
    });
    // Made again at each insert: the cost of MakeZipf and a sampler at the counts of
    // the first inserts, and the draws between them.
    const double remade_inserts = Seconds([&] {
      for (int64_t i = 1; i <= kRemadeSample; ++i) {
        const skewgen::KeyDistribution again = *skewgen::MakeZipf(c.n + i, c.s).distribution;
        skewgen::KeySampler sampler(again, 1);
        int64_t sum = 0;
        for (int64_t k = 1; k < kInsertEvery; ++k) sum += sampler.Next();
        Keep(sum);
      }
    });
    const double remade = remade_inserts / kRemadeSample * static_cast<double>(inserts);
    const char* age = c.likeliest == skewgen::KeyAge::kNewest ? "newest" : "oldest";
    std::printf("| %lld | %.2f | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f |\n",
                static_cast<long long>(c.n), c.s, age, one_at_a_time.a / kOperations * 1e9,
                one_at_a_time.b / static_cast<double>(draws) * 1e9, one_at_a_time.ratio,
                filled.b / static_cast<double>(draws) * 1e9, filled.ratio,
                remade / kOperations * 1e9, remade / one_at_a_time.a);
  }
}

// Draws after growths: a fill at count n of a sampler grown there from below, against
// a fill of MakeZipf(n); and a growth's cost over a capacity's whole width, from a
// count that is a capacity to one past the next, in draws of the fixed fill at n.
void AtCounts(int rounds, std::mt19937_64& order) {
  std::printf(
      "\nbench: fills of a million keys after growths, against a fixed Zipf made at the "
      "count; inserts across a capacity's width and across a band of several, in the fixed "
      "fill's draws and in its Next's; medians of %d paired runs\n\n",
      rounds);
  std::printf(
      "| n | s | grown fill, ns a key | fixed fill, ns a key | ratio | inserts timed | "
      "ns an insert | in draws | fixed Next, ns a key | in Next draws | band | ns an "
      "insert | in draws | in Next draws |\n");
  std::printf("| - | - | - | - | - | - | - | - | - | - | - | - | - | - |\n");
  struct Case {
    int64_t from;  // one past a capacity: the sampler's table is made for the next
    int64_t to;    // one past that next capacity: the inserts make one table
    int64_t n;     // where the fills are timed
    int64_t band;  // where the inserts from `from` on, making several tables, end
  };
  // The fills at 1025 keys are the head's worst case: one past a capacity, where
  // the ranks turned down weigh the most.
  constexpr int64_t k20 = int64_t{1} << 20;
  constexpr int64_t k30 = int64_t{1} << 30;
  const Case cases[] = {
      {513, 1025, 1025, 65537},
      {1025, 2049, 1500, 65537},
      {65537, 65536 + 8192 + 1, 65537, 131073},
      {k20 + 1, k20 + (k20 >> 3) + 1, 1100000, 2 * k20 + 1},
      {k30 + 1, k30 + (k30 >> 3) + 1, 1100000000, k30 + (k30 >> 2) + 1},
  };
  std::vector<int64_t> out(1000000);
  for (const double s : {0.5, 0.8, 0.99, 1.5}) {
    for (const Case& c : cases) {
      const skewgen::KeyDistribution fixed = *skewgen::MakeZipf(c.n, s).distribution;
      skewgen::GrowingKeySampler grown = Growing(c.n / 2, s, skewgen::KeyAge::kOldest);
      Keep(grown.Grow(c.n));
      skewgen::KeySampler sampler(fixed, 1);
      const Paired fills = TimePairs(
          rounds, order, [&] { grown.Fill(out); }, [&] { sampler.Fill(out); });
      // A fresh sampler's inserts across one width, whose table takes memory the
      // process may not have had; and across the band, several tables, amortised.
      const auto per_insert = [&](int64_t to) {
        std::vector<double> times;
        times.reserve(static_cast<size_t>(rounds));
        for (int i = 0; i < rounds; ++i) {
          skewgen::GrowingKeySampler growing = Growing(c.from, s, skewgen::KeyAge::kOldest);
          times.push_back(Seconds([&] {
                            for (int64_t k = c.from; k < to; ++k) Keep(growing.Insert());
                          }) /
                          static_cast<double>(to - c.from));
        }
        return Median(times);
      };
      const double insert = per_insert(c.to);
      const double band_insert = per_insert(c.band);
      std::vector<double> per_next;
      per_next.reserve(static_cast<size_t>(rounds));
      for (int i = 0; i < rounds; ++i) {
        per_next.push_back(Seconds([&] {
                             int64_t sum = 0;
                             for (size_t k = 0; k < out.size(); ++k) sum += sampler.Next();
                             Keep(sum);
                           }) /
                           static_cast<double>(out.size()));
      }
      const double draw = fills.b / static_cast<double>(out.size());
      const double next = Median(per_next);
      std::printf(
          "| %lld | %.2f | %.2f | %.2f | %.2f | %lld | %.2f | %.2f | %.2f | %.2f | %lld to %lld | "
          "%.2f | %.2f | %.2f |\n",
          static_cast<long long>(c.n), s, fills.a / static_cast<double>(out.size()) * 1e9,
          draw * 1e9, fills.ratio, static_cast<long long>(c.to - c.from), insert * 1e9,
          insert / draw, next * 1e9, insert / next, static_cast<long long>(c.from),
          static_cast<long long>(c.band), band_insert * 1e9, band_insert / draw,
          band_insert / next);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::mt19937_64 order(std::random_device{}());
  InsertHeavy(rounds, order);
  AtCounts(rounds, order);
  return 0;
}
