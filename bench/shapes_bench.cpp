// The library's shapes against their floors: bulk fills over bounds small and large,
// fills over maps of many hot keys, Zipf fills over key counts small and large, plain
// and scrambled, fills over histograms of many keys, one value at a time, the
// standard-library style distribution, and the set-up of a skew and of a histogram.
// Prints one Markdown table.
//
// Each shape is timed against its floor in pairs: every round runs every pair once,
// the pairs in a new random order and the two sides of a pair in a random order too,
// so that the machine's drift falls on both sides alike. A ratio is the median over
// the rounds of the pair's ratio; the times are the medians of each side.
//
// Usage: skewgen_shapes_bench [ROUNDS [FILTER]]: ROUNDS rounds (default 11) of the
// shapes whose names contain FILTER (default all).
#include <malloc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

__extension__ using Product = unsigned __int128;

constexpr size_t kValues = 1000000;  // values a timed run
constexpr uint64_t kSeed = 22111100;

// Keeps a result alive past the optimiser.
template <class T>
void Keep(const T& value) {
  asm volatile("" : : "m"(value) : "memory");
}

uint64_t MulShift(uint64_t x, uint64_t n) {
  return static_cast<uint64_t>((static_cast<Product>(x) * n) >> 64);
}

// The plain floor: one draw of the engine and one multiply-shift into 0 .. bound - 1
// a value, no skew, no rejection.
template <class G>
void PlainFloor(G* engine, uint64_t bound, std::vector<int64_t>* out) {
  G local = *engine;
  for (int64_t& value : *out) value = static_cast<int64_t>(MulShift(local(), bound));
  *engine = local;
}

// The memory-bound floor: the plain floor's draw, then one read at a random index of
// a table of one 16-byte entry a hot key.
struct Entry {
  int64_t first;
  int64_t value;
};
void MemoryFloor(skewgen::Engine* engine, uint64_t bound, const std::vector<Entry>& table,
                 std::vector<int64_t>* out) {
  skewgen::Engine local = *engine;
  const Entry* const entries = table.data();
  const uint64_t n = table.size();
  for (int64_t& value : *out) {
    const Product product = static_cast<Product>(local()) * bound;
    const uint64_t index = MulShift(static_cast<uint64_t>(product), n);
    value = static_cast<int64_t>(product >> 64) ^ entries[index].value;
  }
  *engine = local;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// A map of `keys` hot keys of 0 .. bound - 1 drawn without repeats, Zipf-shaped: the
// i-th key has the share total / (i x H(keys)).
skewgen::SkewMap ZipfMap(size_t keys, double total, int64_t bound) {
  std::mt19937_64 random(keys);
  skewgen::SkewMap map;
  map.reserve(keys);
  double harmonic = 0;
  for (size_t i = 1; i <= keys; ++i) harmonic += 1.0 / static_cast<double>(i);
  size_t i = 1;
  while (map.size() < keys) {
    const auto key = static_cast<int64_t>(MulShift(random(), static_cast<uint64_t>(bound)));
    if (map.emplace(key, total / (static_cast<double>(i) * harmonic)).second) ++i;
  }
  return map;
}

// A histogram's listing of `keys` keys of 0 .. range - 1, Zipf-shaped as a measured
// trace's counts would be: the key of rank i (from 1) has weight 1 / i, the ranks
// shuffled over the keys, which are spread over the range in ascending order.
struct Listing {
  std::vector<int64_t> keys;
  std::vector<double> weights;
};
Listing ZipfListing(size_t keys, uint64_t range = 1000000000) {
  std::mt19937_64 random(keys + 1);
  Listing listing;
  listing.keys.resize(keys);
  listing.weights.resize(keys);
  const uint64_t spacing = range / keys;
  for (size_t i = 0; i < keys; ++i) {
    listing.keys[i] = static_cast<int64_t>(i * spacing + MulShift(random(), spacing));
    listing.weights[i] = 1.0 / static_cast<double>(i + 1);
  }
  std::shuffle(listing.weights.begin(), listing.weights.end(), random);
  return listing;
}

struct Pair {
  std::string shape;
  std::string floor;
  std::function<void()> measured;
  std::function<void()> baseline;
  size_t values = kValues;  // values (or items) a run of each side
  std::vector<double> measured_seconds;
  std::vector<double> baseline_seconds;
  std::vector<double> ratios;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Bound(int64_t bound) {
  if (bound >= 1000000 && bound % 10 == 0) {
    int exponent = 0;
    int64_t b = bound;
    while (b % 10 == 0) {
      b /= 10;
      ++exponent;
    }
    if (b == 1) return "10^" + std::to_string(exponent);
  }
  return std::to_string(bound);
}

std::string Keys(size_t keys) {
  int exponent = 0;
  size_t k = keys;
  while (k % 10 == 0 && k > 1) {
    k /= 10;
    ++exponent;
  }
  return k == 1 && exponent > 1 ? "10^" + std::to_string(exponent) : std::to_string(keys);
}

// The bytes of the table a Zipf of n keys reads, as the library lays it out: 2^16
// columns of 8 bytes at most (as many as the smallest power of two not below n, 2 at
// least), and past 2^16 keys blocks of 40 bytes over the ranks after the head, each
// 1/64 of its first rank long, with one more for the leftover units; the head as long
// as leaves a column for each item.
size_t ZipfTableBytes(uint64_t n) {
  constexpr uint64_t kColumns = uint64_t{1} << 16;
  if (n <= kColumns) return std::max<uint64_t>(2, std::bit_ceil(n)) * 8;
  const auto blocks = [n](uint64_t head) {
    uint64_t count = 0;
    for (uint64_t first = head + 1; first <= n && first > head;
         first += std::min(std::max<uint64_t>(1, first / 64), n - first + 1)) {
      ++count;
    }
    return count;
  };
  uint64_t head = kColumns;
  while (head + blocks(head) > kColumns) head -= head + blocks(head) - kColumns;
  return kColumns * 8 + (blocks(head) + 1) * 40;
}

std::string Exponent(double s) {
  std::string text = std::to_string(s);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string KeyCount(uint64_t n) {
  if (n == 9223372036854775807) return "2^63 − 1";
  if (n == 65536) return "2^16";
  return Keys(n);
}

// What a value a call costs at least where the loop keeps nothing of the draw in its
// own registers: a place in a table of ready values, read and written in memory at
// each call, as a sampler's Next keeps it, and the table made again by a call out of
// line when it runs out, with values that cost nothing to make.
class HandOut {
 public:
  int64_t Next() {
    if (at_ == 0) return Refill();
    return ready_[static_cast<size_t>(kReady + at_++)];
  }

 private:
  static constexpr int64_t kReady = 32;

  [[gnu::noinline]] int64_t Refill() {
    for (size_t i = 0; i < ready_.size(); ++i) ready_[i] = static_cast<int64_t>(i);
    at_ = 1 - kReady;
    return ready_[0];
  }

  int64_t at_ = 0;
  std::array<int64_t, kReady> ready_{};
};

// Bytes of the heap in use now.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // the arenas' chunks and the mapped ones
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  const std::string filter = argc > 2 ? argv[2] : "";
  if (rounds < 1 || argc > 3) {
    std::fputs("usage: skewgen_shapes_bench [ROUNDS >= 1 [FILTER]]\n", stderr);
    return 2;
  }
  std::vector<std::unique_ptr<Pair>> pairs;
  // Kept alive for the lambdas.
  std::vector<std::unique_ptr<skewgen::Sampler>> samplers;
  std::vector<std::unique_ptr<skewgen::KeySampler>> key_samplers;
  std::vector<std::unique_ptr<skewgen::Engine>> engines;
  std::vector<std::unique_ptr<std::vector<int64_t>>> buffers;
  std::vector<std::unique_ptr<std::vector<Entry>>> tables;
  std::vector<std::unique_ptr<skewgen::SkewDistribution>> distributions;
  std::vector<std::unique_ptr<std::mt19937_64>> twisters;

  const auto buffer = [&] {
    buffers.push_back(std::make_unique<std::vector<int64_t>>(kValues));
    return buffers.back().get();
  };
  const auto engine = [&](uint64_t seed) {
    engines.push_back(std::make_unique<skewgen::Engine>(seed));
    return engines.back().get();
  };
  const auto plain_floor = [&](int64_t bound) {
    std::vector<int64_t>* out = buffer();
    skewgen::Engine* e = engine(1);
    return [out, e, bound] { PlainFloor(e, static_cast<uint64_t>(bound), out); };
  };
  const auto fill = [&](const skewgen::Skew& skew, const std::string& shape,
                        std::function<void()> baseline, const std::string& floor) {
    samplers.push_back(std::make_unique<skewgen::Sampler>(skew, 1));
    skewgen::Sampler* sampler = samplers.back().get();
    std::vector<int64_t>* out = buffer();
    auto pair = std::make_unique<Pair>();
    pair->shape = shape;
    pair->floor = floor;
    pair->measured = [sampler, out] { sampler->Fill(*out); };
    pair->baseline = std::move(baseline);
    pairs.push_back(std::move(pair));
  };

  // Bulk fills of the seed's skew over a grid of bounds.
  for (const int64_t bound :
       {int64_t{20}, int64_t{204}, int64_t{205}, int64_t{300}, int64_t{1000}, int64_t{10000},
        int64_t{1000000}, int64_t{1000000000}, int64_t{1000000000000000}}) {
    const skewgen::Skew skew = *skewgen::MakeSkew(kSeed, bound).skew;
    fill(skew, "`Fill`, `MakeSkew(" + std::to_string(kSeed) + ", " + Bound(bound) + ")`",
         plain_floor(bound), "plain");
  }

  // Fills over Zipf-shaped maps, against the memory-bound floor of as many entries.
  for (const int64_t bound : {int64_t{1000000}, int64_t{1000000000}}) {
    for (const double total : {0.05, 0.5}) {
      for (const size_t keys : {size_t{10}, size_t{1000}, size_t{100000}, size_t{1000000}}) {
        const skewgen::SkewResult made =
            skewgen::MakeSkewFromMap(ZipfMap(keys, total, bound), bound);
        if (made.error) {
          std::fprintf(stderr, "shapes_bench: %.*s\n", static_cast<int>(made.error.message.size()),
                       made.error.message.data());
          return 1;
        }
        tables.push_back(std::make_unique<std::vector<Entry>>(keys));
        for (size_t i = 0; i < keys; ++i) {
          (*tables.back())[i] = {static_cast<int64_t>(i), static_cast<int64_t>(i * 7)};
        }
        const std::vector<Entry>* table = tables.back().get();
        std::vector<int64_t>* out = buffer();
        skewgen::Engine* e = engine(1);
        fill(
            *made.skew,
            "`Fill`, " + Keys(keys) + " Zipf hot keys, total share " +
                std::to_string(total).substr(0, 4) + ", bound " + Bound(bound),
            [e, bound, table, out] { MemoryFloor(e, static_cast<uint64_t>(bound), *table, out); },
            "memory, " + Keys(keys) + " entries");
      }
    }
  }

  // Zipf fills over a grid of key counts and exponents, against the memory-bound floor
  // of a table of as many bytes as the Zipf's; then the same scrambled, against the
  // plain fill.
  const auto key_fill = [&](const skewgen::KeyDistribution& distribution) {
    key_samplers.push_back(std::make_unique<skewgen::KeySampler>(distribution, 1));
    skewgen::KeySampler* sampler = key_samplers.back().get();
    std::vector<int64_t>* out = buffer();
    return [sampler, out] { sampler->Fill(*out); };
  };
  const std::array<uint64_t, 6> zipf_keys = {1000,    10000,      65536,
                                             1000000, 1000000000, 9223372036854775807};
  const std::array<double, 4> zipf_exponents = {0.5, 0.99, 1.2, 2};
  for (const bool scrambled : {false, true}) {
    for (const uint64_t n : zipf_keys) {
      for (const double s : zipf_exponents) {
        const std::string name = "Zipf, " + KeyCount(n) + " keys, s = " + Exponent(s);
        auto pair = std::make_unique<Pair>();
        const auto plain = *skewgen::MakeZipf(static_cast<int64_t>(n), s).distribution;
        if (scrambled) {
          pair->shape = "`KeySampler::Fill`, scrambled " + name;
          pair->floor = "the same unscrambled";
          pair->measured = key_fill(*skewgen::MakeZipf(static_cast<int64_t>(n), s, 7).distribution);
          pair->baseline = key_fill(plain);
        } else {
          const size_t bytes = ZipfTableBytes(n);
          tables.push_back(std::make_unique<std::vector<Entry>>(bytes / sizeof(Entry)));
          for (size_t i = 0; i < tables.back()->size(); ++i) {
            (*tables.back())[i] = {static_cast<int64_t>(i), static_cast<int64_t>(i * 7)};
          }
          const std::vector<Entry>* table = tables.back().get();
          std::vector<int64_t>* out = buffer();
          skewgen::Engine* e = engine(1);
          pair->shape = "`KeySampler::Fill`, " + name;
          pair->floor = "memory, " + std::to_string(bytes / 1024) + " KiB";
          pair->measured = key_fill(plain);
          pair->baseline = [e, n, table, out] { MemoryFloor(e, n, *table, out); };
        }
        pairs.push_back(std::move(pair));
      }
    }
  }

  // Fills of histograms, against the memory-bound floor of a table of as many entries.
  // Those with a rest over a uniform tail: the keys of 0 .. n - 1 that the histogram
  // does not list take that share of the draws, each drawn by its place among them.
  struct HistogramShape {
    size_t keys;
    uint64_t n;  // 0: the listed keys alone
    double rest;
  };
  std::vector<HistogramShape> histogram_shapes = {
      {10, 0, 0}, {1000, 0, 0}, {100000, 0, 0}, {10000000, 0, 0}, {100000, 1000000000, 0.5}};
  for (const double rest : {0.5, 0.99}) {
    for (const size_t keys : {size_t{1000}, size_t{100000}, size_t{10000000}}) {
      histogram_shapes.push_back({keys, 100 * keys, rest});
    }
  }
  for (const auto [keys, n, rest] : histogram_shapes) {
    const Listing listing = ZipfListing(keys, n == 0 ? 1000000000 : n);
    const skewgen::KeyDistributionResult made =
        n > 0 ? skewgen::MakeHistogram(listing.keys, listing.weights, static_cast<int64_t>(n), rest)
              : skewgen::MakeHistogram(listing.keys, listing.weights);
    if (made.error) {
      std::fprintf(stderr, "shapes_bench: %.*s\n", static_cast<int>(made.error.message.size()),
                   made.error.message.data());
      return 1;
    }
    key_samplers.push_back(std::make_unique<skewgen::KeySampler>(*made.distribution, 1));
    skewgen::KeySampler* sampler = key_samplers.back().get();
    tables.push_back(std::make_unique<std::vector<Entry>>(keys));
    for (size_t i = 0; i < keys; ++i) {
      (*tables.back())[i] = {static_cast<int64_t>(i), static_cast<int64_t>(i * 7)};
    }
    const std::vector<Entry>* table = tables.back().get();
    std::vector<int64_t>* out = buffer();
    std::vector<int64_t>* floor_out = buffer();
    skewgen::Engine* e = engine(1);
    auto pair = std::make_unique<Pair>();
    pair->shape = "`KeySampler::Fill`, histogram of " + Keys(keys) + " Zipf-shaped keys" +
                  (n > 0 ? ", rest " + Exponent(rest) + " over " + Keys(n) + " keys" : "");
    pair->floor = "memory, " + Keys(keys) + " entries";
    pair->measured = [sampler, out] { sampler->Fill(*out); };
    pair->baseline = [e, table, floor_out] { MemoryFloor(e, 1000000000, *table, floor_out); };
    pairs.push_back(std::move(pair));
  }

  // One value at a time: a loop of Next, and of Draw's cursor, each with a sampler
  // of its own.
  const auto one_at_a_time = [&](const skewgen::Skew& skew, const std::string& what,
                                 const std::function<std::function<void()>()>& baseline,
                                 const std::string& floor) {
    samplers.push_back(std::make_unique<skewgen::Sampler>(skew, 1));
    skewgen::Sampler* sampler = samplers.back().get();
    std::vector<int64_t>* out = buffer();
    auto pair = std::make_unique<Pair>();
    pair->shape = "`Next()` in a loop, " + what;
    pair->floor = floor;
    pair->measured = [sampler, out] {
      for (int64_t& value : *out) value = sampler->Next();
    };
    pair->baseline = baseline();
    pairs.push_back(std::move(pair));

    samplers.push_back(std::make_unique<skewgen::Sampler>(skew, 1));
    sampler = samplers.back().get();
    out = buffer();
    pair = std::make_unique<Pair>();
    pair->shape = "`Draw`'s `draws.Next()` in a loop, " + what;
    pair->floor = floor;
    pair->measured = [sampler, out] {
      int64_t* const values = out->data();
      const size_t n = out->size();
      sampler->Draw([values, n](auto& draws) {
        for (size_t i = 0; i < n; ++i) values[i] = draws.Next();
      });
    };
    pair->baseline = baseline();
    pairs.push_back(std::move(pair));
  };
  for (const int64_t bound : {int64_t{300}, int64_t{1000000000}}) {
    one_at_a_time(
        *skewgen::MakeSkew(kSeed, bound).skew, "bound " + Bound(bound),
        [&] { return std::function<void()>(plain_floor(bound)); }, "plain");
  }
  {
    const int64_t bound = 1000000;
    const size_t keys = 100000;
    const skewgen::SkewResult made = skewgen::MakeSkewFromMap(ZipfMap(keys, 0.5, bound), bound);
    tables.push_back(std::make_unique<std::vector<Entry>>(keys));
    for (size_t i = 0; i < keys; ++i) {
      (*tables.back())[i] = {static_cast<int64_t>(i), static_cast<int64_t>(i * 7)};
    }
    const std::vector<Entry>* table = tables.back().get();
    one_at_a_time(
        *made.skew, Keys(keys) + " Zipf hot keys, total share 0.50, bound " + Bound(bound),
        [&] {
          std::vector<int64_t>* out = buffer();
          skewgen::Engine* e = engine(1);
          return std::function<void()>(
              [e, table, out] { MemoryFloor(e, static_cast<uint64_t>(bound), *table, out); });
        },
        "memory, " + Keys(keys) + " entries");
  }
  // A Zipf over 10^9 keys one at a time, against its own fill.
  {
    const skewgen::KeyDistribution zipf = *skewgen::MakeZipf(1000000000, 0.99).distribution;
    key_samplers.push_back(std::make_unique<skewgen::KeySampler>(zipf, 1));
    skewgen::KeySampler* fill_sampler = key_samplers.back().get();
    std::vector<int64_t>* fill_out = buffer();
    const auto key_fill = [fill_sampler, fill_out] { fill_sampler->Fill(*fill_out); };
    for (const bool cursor : {false, true}) {
      key_samplers.push_back(std::make_unique<skewgen::KeySampler>(zipf, 1));
      skewgen::KeySampler* sampler = key_samplers.back().get();
      std::vector<int64_t>* out = buffer();
      auto pair = std::make_unique<Pair>();
      pair->shape =
          std::string(cursor ? "`KeySampler::Draw`'s `draws.Next()`" : "`KeySampler::Next()`") +
          " in a loop, Zipf, 10^9 keys, s 0.99";
      pair->floor = "its `Fill`";
      if (cursor) {
        pair->measured = [sampler, out] {
          int64_t* const values = out->data();
          const size_t n = out->size();
          sampler->Draw([values, n](auto& draws) {
            for (size_t i = 0; i < n; ++i) values[i] = draws.Next();
          });
        };
      } else {
        pair->measured = [sampler, out] {
          for (int64_t& value : *out) value = sampler->Next();
        };
      }
      pair->baseline = key_fill;
      pairs.push_back(std::move(pair));
    }
  }
  for (const int64_t bound : {int64_t{20}, int64_t{1000000}}) {
    const skewgen::Skew skew = *skewgen::MakeSkew(kSeed, bound).skew;
    one_at_a_time(
        skew, "bound " + Bound(bound), [&] { return std::function<void()>(plain_floor(bound)); },
        "plain");
    auto pair = std::make_unique<Pair>();

    distributions.push_back(std::make_unique<skewgen::SkewDistribution>(skew));
    const skewgen::SkewDistribution* dist = distributions.back().get();
    skewgen::Engine* e = engine(2);
    std::vector<int64_t>* dist_out = buffer();
    pair->shape = "`SkewDistribution`, `skewgen::Engine`, bound " + Bound(bound);
    pair->floor = "plain";
    pair->measured = [dist, e, dist_out] {
      skewgen::Engine local = *e;
      for (int64_t& value : *dist_out) value = (*dist)(local);
      *e = local;
    };
    pair->baseline = plain_floor(bound);
    pairs.push_back(std::move(pair));

    twisters.push_back(std::make_unique<std::mt19937_64>(3));
    std::mt19937_64* mt = twisters.back().get();
    twisters.push_back(std::make_unique<std::mt19937_64>(3));
    std::mt19937_64* mt_floor = twisters.back().get();
    std::vector<int64_t>* mt_out = buffer();
    std::vector<int64_t>* mt_floor_out = buffer();
    pair = std::make_unique<Pair>();
    pair->shape = "`SkewDistribution`, `std::mt19937_64`, bound " + Bound(bound);
    pair->floor = "plain, `std::mt19937_64`";
    pair->measured = [dist, mt, mt_out] {
      for (int64_t& value : *mt_out) value = (*dist)(*mt);
    };
    pair->baseline = [mt_floor, mt_floor_out, bound] {
      PlainFloor(mt_floor, static_cast<uint64_t>(bound), mt_floor_out);
    };
    pairs.push_back(std::move(pair));
  }

  // The hand-out alone, the least a loop of Next can cost, against the floor.
  {
    static HandOut hand_out;
    std::vector<int64_t>* out = buffer();
    auto pair = std::make_unique<Pair>();
    pair->shape = "a place in memory a value, nothing drawn, bound 10^6";
    pair->floor = "plain";
    pair->measured = [out] {
      for (int64_t& value : *out) value = hand_out.Next();
    };
    pair->baseline = plain_floor(1000000);
    pairs.push_back(std::move(pair));
  }

  // Set-up of a map of a million keys, against one sort of a copy of its (key, share)
  // pairs, taken from the map beforehand.
  const skewgen::SkewMap big_map = ZipfMap(1000000, 0.5, 1000000000);
  const std::vector<std::pair<int64_t, double>> big_pairs(big_map.begin(), big_map.end());
  size_t kept_bytes = 0;
  {
    const size_t before = HeapInUse();
    const skewgen::SkewResult made = skewgen::MakeSkewFromMap(big_map, 1000000000);
    kept_bytes = HeapInUse() - before;
    Keep(made.skew->length());
  }
  {
    auto pair = std::make_unique<Pair>();
    pair->shape = "`MakeSkewFromMap`, 10^6 Zipf keys, bound 10^9";
    pair->floor = "sort of its pairs";
    pair->values = 1;
    pair->measured = [&big_map] {
      const skewgen::SkewResult made = skewgen::MakeSkewFromMap(big_map, 1000000000);
      Keep(made.skew->length());
    };
    pair->baseline = [&big_pairs] {
      std::vector<std::pair<int64_t, double>> entries = big_pairs;
      std::sort(entries.begin(), entries.end());
      Keep(entries.data());
    };
    pairs.push_back(std::move(pair));
  }

  // Set-up of a histogram of 10^7 keys, against one sort of a copy of its (key,
  // weight) pairs.
  const Listing big_listing = ZipfListing(10000000);
  std::vector<std::pair<int64_t, double>> listing_pairs(big_listing.keys.size());
  for (size_t i = 0; i < listing_pairs.size(); ++i) {
    listing_pairs[i] = {big_listing.keys[i], big_listing.weights[i]};
  }
  // Shuffled, as a trace's counts come, not in the order of the keys.
  std::shuffle(listing_pairs.begin(), listing_pairs.end(), std::mt19937_64(3));
  Listing shuffled_listing;
  for (const auto& [key, weight] : listing_pairs) {
    shuffled_listing.keys.push_back(key);
    shuffled_listing.weights.push_back(weight);
  }
  size_t histogram_bytes = 0;
  {
    const size_t before = HeapInUse();
    const skewgen::KeyDistributionResult made =
        skewgen::MakeHistogram(shuffled_listing.keys, shuffled_listing.weights);
    histogram_bytes = HeapInUse() - before;
    Keep(made.distribution->key_count());
  }
  {
    auto pair = std::make_unique<Pair>();
    pair->shape = "`MakeHistogram`, 10^7 Zipf-shaped keys, shuffled";
    pair->floor = "sort of its pairs";
    pair->values = 1;
    pair->measured = [&shuffled_listing] {
      const skewgen::KeyDistributionResult made =
          skewgen::MakeHistogram(shuffled_listing.keys, shuffled_listing.weights);
      Keep(made.distribution->key_count());
    };
    pair->baseline = [&listing_pairs] {
      std::vector<std::pair<int64_t, double>> entries = listing_pairs;
      std::sort(entries.begin(), entries.end());
      Keep(entries.data());
    };
    pairs.push_back(std::move(pair));
  }

  std::erase_if(pairs, [&filter](const std::unique_ptr<Pair>& pair) {
    return pair->shape.find(filter) == std::string::npos;
  });
  // Warm-up: a run of each side, which also makes the tables the draws build.
  for (const auto& pair : pairs) {
    pair->measured();
    pair->baseline();
  }
  std::mt19937_64 order(7);
  std::vector<Pair*> shuffled;
  shuffled.reserve(pairs.size());
  for (const auto& pair : pairs) shuffled.push_back(pair.get());
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), order);
    for (Pair* pair : shuffled) {
      double a = 0;
      double b = 0;
      if ((order() & 1) != 0) {
        a = Seconds(pair->measured);
        b = Seconds(pair->baseline);
      } else {
        b = Seconds(pair->baseline);
        a = Seconds(pair->measured);
      }
      pair->measured_seconds.push_back(a);
      pair->baseline_seconds.push_back(b);
      pair->ratios.push_back(a / b);
    }
  }

  std::printf("| shape | ns a value | floor | floor, ns a value | × the floor |\n");
  std::printf("| --- | ---: | --- | ---: | ---: |\n");
  for (const auto& pair : pairs) {
    const double scale = 1e9 / static_cast<double>(pair->values);
    const bool setup = pair->values == 1;
    const double a = Median(pair->measured_seconds) * (setup ? 1e3 : scale);
    const double b = Median(pair->baseline_seconds) * (setup ? 1e3 : scale);
    std::printf("| %s | %.2f%s | %s | %.2f%s | %.2f |\n", pair->shape.c_str(), a,
                setup ? " ms" : "", pair->floor.c_str(), b, setup ? " ms" : "",
                Median(pair->ratios));
  }
  std::printf(
      "\nMedians of %d rounds of paired runs, %zu values a run; the set-up keeps %.1f bytes a "
      "key, the histogram's %.1f.\n",
      rounds, kValues, static_cast<double>(kept_bytes) / 1e6,
      static_cast<double>(histogram_bytes) / 1e7);

  if (!filter.empty()) return 0;
  // Set-up times that the documentation quotes: a seed's skew by bound, and the
  // farthest stream's opening.
  std::printf("\n| set-up | µs, median of %d |\n| --- | ---: |\n", rounds * 10);
  const auto median_micros = [rounds](const std::function<void()>& run) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(rounds) * 10);
    for (int i = 0; i < rounds * 10; ++i) times.push_back(Seconds(run) * 1e6);
    return Median(times);
  };
  for (const int64_t bound :
       {int64_t{20}, int64_t{1000}, int64_t{1000000}, int64_t{1000000000000000}}) {
    std::printf("| `MakeSkew(%llu, %s)` | %.1f |\n", static_cast<unsigned long long>(kSeed),
                Bound(bound).c_str(), median_micros([bound] {
                  const skewgen::SkewResult made = skewgen::MakeSkew(kSeed, bound);
                  Keep(made.skew->length());
                }));
  }
  for (const uint64_t stream : {uint64_t{1} << 40, (uint64_t{1} << 40) - 1, ~uint64_t{0}}) {
    std::printf("| `Engine(7, %s)` | %.1f |\n",
                stream == ~uint64_t{0}        ? "2^64 - 1"
                : stream == uint64_t{1} << 40 ? "2^40"
                                              : "2^40 - 1",
                median_micros([stream] {
                  skewgen::Engine opened(7, stream);
                  Keep(opened);
                }));
  }
  return 0;
}
