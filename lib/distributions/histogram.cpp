#include "lib/distributions/histogram.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/util/radix_sort.h"

namespace skewgen::internal {

namespace {

// The columns are filled to a share of their room below 1 by more than the rounding
// of the sum of the weights could take, and by enough that the leftover has at least
// a unit an item for the slow path.
constexpr double kFill = 1 - 0x1p-30;

// The listed keys a bucket of the unlisted keys' places on average, and the most that
// UnlistedKey counts one by one rather than halving.
constexpr uint64_t kKeysABucket = 4;
constexpr uint64_t kKeysAScan = 8;

struct Listing {
  int64_t key;
  double weight;
};

// A listed key in the sort by weight: the complement of its weight's bits, so that
// the heaviest come first and equal weights keep key order, and its place in key
// order.
struct ByWeight {
  uint64_t order;
  uint64_t at;
};

// Sums in a fixed order with Neumaier's compensation: within a relative 2^-53 or so
// whatever the count, where a plain sum of n terms can be off by n x 2^-53.
class Sum {
 public:
  void Add(double x) {
    const double t = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

// The columns' memory while the table is made: first each item's whole units, as a
// 64-bit word over its column's threshold and alias, then the column, written once
// its item's units are read no more.
uint64_t Units(const HistogramColumn& column) {
  uint64_t units = 0;
  std::memcpy(&units, &column.threshold, sizeof units);
  return units;
}
void SetUnits(HistogramColumn& column, uint64_t units) {
  std::memcpy(&column.threshold, &units, sizeof units);
}
static_assert(offsetof(HistogramColumn, alias) == offsetof(HistogramColumn, threshold) + 4);

// The alias step: Vose's alias method in whole units, to columns of 2^32 units, as
// the Zipf table's: exact, as the units are whole numbers. What the items leave over falls
// to the last columns that were short, as the alias of their rest, the leftover item.
void SetColumns(std::span<HistogramColumn> columns, uint32_t leftover) {
  constexpr uint64_t kFull = HistogramTable::kColumnUnits;
  const size_t count = columns.size();
  std::vector<uint32_t> stacks(count);
  size_t small = 0;
  size_t large = count;
  for (size_t i = 0; i < count; ++i) {
    const auto is_small = static_cast<size_t>(Units(columns[i]) < kFull);
    stacks[large - 1 + is_small * (small - large + 1)] = static_cast<uint32_t>(i);
    small += is_small;
    large -= 1 - is_small;
  }
  while (small > 0 && large < count) {
    const uint32_t lesser = stacks[--small];
    const uint32_t greater = stacks[large];
    const uint64_t lesser_units = Units(columns[lesser]);
    SetUnits(columns[greater], Units(columns[greater]) - (kFull - lesser_units));
    columns[lesser].threshold = static_cast<uint32_t>(lesser_units);
    columns[lesser].alias = greater;
    if (Units(columns[greater]) < kFull) stacks[small++] = stacks[large++];
  }
  while (small > 0) {
    const uint32_t short_column = stacks[--small];
    columns[short_column].threshold = static_cast<uint32_t>(Units(columns[short_column]));
    columns[short_column].alias = leftover;
  }
  // What is left holds exactly a column: its own item, all of it (the last unit as
  // its own alias).
  for (; large < count; ++large) {
    assert(Units(columns[stacks[large]]) == kFull);
    columns[stacks[large]].threshold = static_cast<uint32_t>(kFull - 1);
    columns[stacks[large]].alias = stacks[large];
  }
}

}  // namespace

std::optional<HistogramTable> HistogramTable::Make(std::span<const int64_t> keys,
                                                   std::span<const double> weights, uint64_t n,
                                                   double rest, Error* error) {
  assert(keys.size() == weights.size() && keys.size() <= kMaxListed);
  assert(rest >= 0 && rest <= 1);
  const size_t m = keys.size();
  // Key order, to find a key listed twice and for the look-ups by key.
  std::vector<Listing> listings(m);
  for (size_t i = 0; i < m; ++i) {
    assert(keys[i] >= 0 && static_cast<uint64_t>(keys[i]) < n);
    assert(std::isfinite(weights[i]) && weights[i] >= 0);
    listings[i] = {keys[i], weights[i]};
  }
  {
    std::vector<Listing> scratch;
    util::RadixSortBy(&listings, &scratch,
                      [](const Listing& l) { return static_cast<uint64_t>(l.key); });
  }
  for (size_t i = 1; i < m; ++i) {
    // The sort is stable: the later listing of the two comes second.
    if (listings[i].key == listings[i - 1].key) {
      *error = Error::Of(ErrorCode::kKeyListedTwice, listings[i].key, listings[i].weight);
      return std::nullopt;
    }
  }
  if (rest > 0 && m == n) {
    *error = Error::Of(ErrorCode::kNoKeysRemain);
    return std::nullopt;
  }
  // A refusal names a weight as given; from here on -0 is 0.
  for (Listing& l : listings) l.weight += 0.0;
  // The weights scaled by a power of two that puts the largest from 1 to 2, so that
  // their sum neither overflows nor loses the small ones to the subnormal range.
  double largest = 0;
  for (const Listing& l : listings) largest = std::max(largest, l.weight);
  const int exponent = largest > 0 ? std::ilogb(largest) : 0;
  // Scaled by a product with 2^-exponent, or by two where that is beyond the doubles:
  // the one rounding of ldexp, without its call a weight.
  const double half_down = std::ldexp(1.0, -exponent / 2);
  const double rest_down = std::ldexp(1.0, -exponent - (-exponent / 2));
  const auto scaled = [half_down, rest_down](double w) { return w * half_down * rest_down; };
  Sum weight_sum;
  for (const Listing& l : listings) weight_sum.Add(scaled(l.weight));
  const double total_weight = weight_sum.value();
  if (total_weight == 0 && rest < 1) {
    *error = Error::Of(ErrorCode::kAllWeightsZero);
    return std::nullopt;
  }

  HistogramTable table;
  table.n_ = n;
  table.listed_ = m;
  const bool tail = rest > 0;
  const uint64_t items = m + (tail ? 1 : 0);
  table.units_ = items << 32;
  table.uneven_ = (0 - table.units_) % table.units_;

  // Rank order: the heaviest first, equal weights in key order.
  std::vector<ByWeight> order(m);
  for (size_t i = 0; i < m; ++i) {
    order[i] = {~std::bit_cast<uint64_t>(listings[i].weight), i};
  }
  {
    std::vector<ByWeight> scratch;
    util::RadixSortBy(&order, &scratch, [](const ByWeight& w) { return w.order; });
  }

  const double capacity = static_cast<double>(items * kColumnUnits) * kFill;
  const double scale = total_weight > 0 ? (1 - rest) * capacity / total_weight : 0.0;
  table.mu_.resize(items);
  Sum mu_sum;
  for (size_t r = 0; r < m; ++r) {
    // The weight from its order's bits, rather than from its listing, far in memory.
    table.mu_[r] = scaled(std::bit_cast<double>(~order[r].order)) * scale;
    mu_sum.Add(table.mu_[r]);
  }
  if (tail) {
    table.mu_[m] = rest * capacity;
    mu_sum.Add(table.mu_[m]);
  }
  table.total_ = mu_sum.value();
  // Ranks follow the probabilities that Probability gives: where two weights differ
  // but their probabilities do not (rounded alike, or both 0), the keys of that
  // probability go in key order.
  for (size_t r = 0; r < m;) {
    size_t end = r + 1;
    const double p = table.mu_[r] / table.total_;
    bool in_key_order = true;
    for (; end < m && table.mu_[end] / table.total_ == p; ++end) {
      in_key_order = in_key_order && order[end].at > order[end - 1].at;
    }
    if (!in_key_order) {
      std::vector<std::pair<uint64_t, double>> run;
      for (size_t i = r; i < end; ++i) run.emplace_back(order[i].at, table.mu_[i]);
      std::sort(run.begin(), run.end());
      for (size_t i = r; i < end; ++i) {
        order[i].at = run[i - r].first;
        table.mu_[i] = run[i - r].second;
      }
    }
    r = end;
  }

  table.columns_.resize(items + 1);
  table.by_key_.resize(m);
  uint64_t sum = 0;
  for (size_t r = 0; r < items; ++r) {
    HistogramColumn& column = table.columns_[r];
    column.key = r < m ? listings[order[r].at].key : kTailKey;
    if (r < m) table.by_key_[order[r].at] = static_cast<uint32_t>(r);
    const auto units = static_cast<uint64_t>(table.mu_[r]);
    SetUnits(column, units);
    sum += units;
  }
  table.columns_[items] = {kLeftoverKey, 0, static_cast<uint32_t>(items)};
  // The leftover's units: the slow path's, at least one an item.
  table.slow_units_ = table.units_ - sum;
  assert(sum <= table.units_ && table.slow_units_ >= items);
  SetColumns(std::span<HistogramColumn>(table.columns_).first(items), static_cast<uint32_t>(items));

  if (n > m) {
    // The places' buckets: as many as a quarter of the listed keys, one at least, and
    // not more than the places.
    const uint64_t places = n - m;
    const uint64_t buckets = std::min<uint64_t>(std::max<uint64_t>(1, m / kKeysABucket), places);
    table.place_scale_ =
        buckets == places ? UINT64_MAX
                          : static_cast<uint64_t>((static_cast<Product>(buckets) << 64) / places);
    const uint64_t last = table.PlaceBucket(places - 1);
    table.bucket_starts_.resize(last + 2);
    uint64_t b = 0;  // the first bucket whose start is not yet written
    for (size_t i = 0; i < m; ++i) {
      const uint64_t place = static_cast<uint64_t>(listings[i].key) - i;
      const uint64_t bucket = std::min(table.PlaceBucket(place), last + 1);
      for (; b <= bucket; ++b) table.bucket_starts_[b] = static_cast<uint32_t>(i);
    }
    for (; b <= last + 1; ++b) table.bucket_starts_[b] = static_cast<uint32_t>(m);

    table.unlisted_probability_ =
        tail ? table.mu_[m] / table.total_ / static_cast<double>(n - m) : 0.0;
    const auto probability = [&table](uint64_t r) { return table.ProbabilityOfItem(r); };
    uint64_t r = 0;
    while (r < m && probability(r) > table.unlisted_probability_) ++r;
    table.likelier_ = r;
    while (r < m && probability(r) == table.unlisted_probability_) ++r;
    table.tied_ = r - table.likelier_;
  }
  return table;
}

double HistogramTable::ProbabilityOfItem(uint64_t item) const { return mu_[item] / total_; }

double HistogramTable::Fraction(uint64_t item) const {
  return mu_[item] - std::floor(mu_[item]);  // exact
}

uint64_t HistogramTable::ListedUpTo(uint64_t key) const {
  uint64_t low = 0;
  uint64_t high = listed_;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    if (static_cast<uint64_t>(ListedKeyInOrder(middle)) <= key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

int64_t HistogramTable::UnlistedKey(uint64_t j) const {
  assert(j < n_ - listed_);
  // The answer is j + i, where i listed keys lie below it: those whose places are at
  // most j. Those of the buckets below j's all are, those above none; those of j's
  // bucket are halved down to a few, which are counted.
  const uint64_t bucket = PlaceBucket(j);
  return UnlistedKeyInBucket(j, bucket_starts_[bucket], bucket_starts_[bucket + 1]);
}

int64_t HistogramTable::UnlistedKeyInBucket(uint64_t j, uint64_t low, uint64_t high) const {
  while (high - low > kKeysAScan) {
    const uint64_t middle = low + (high - low) / 2;
    if (PlaceOfListed(middle) <= j) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Counted without a branch a key: the reads are independent, and go on together.
  uint64_t below = low;
  for (uint64_t i = low; i < high; ++i) below += static_cast<uint64_t>(PlaceOfListed(i) <= j);
  return static_cast<int64_t>(j + below);
}

void HistogramTable::UnlistedKeys(std::span<uint64_t> places) const {
  std::array<uint64_t, kPlacesTogether> buckets;
  std::array<uint32_t, kPlacesTogether> lows;
  std::array<uint32_t, kPlacesTogether> highs;
  for (size_t at = 0; at < places.size(); at += kPlacesTogether) {
    const std::span<uint64_t> some =
        places.subspan(at, std::min(kPlacesTogether, places.size() - at));
    // Each read of a look-up fetched for all of them, before any waits on it: the
    // buckets, then the first listed keys' ranks in key order, then their columns.
    for (size_t c = 0; c < some.size(); ++c) {
      assert(some[c] < n_ - listed_);
      buckets[c] = PlaceBucket(some[c]);
      __builtin_prefetch(&bucket_starts_[buckets[c]]);
    }
    for (size_t c = 0; c < some.size(); ++c) {
      lows[c] = bucket_starts_[buckets[c]];
      highs[c] = bucket_starts_[buckets[c] + 1];
      __builtin_prefetch(by_key_.data() + lows[c]);
    }
    for (size_t c = 0; c < some.size(); ++c) {
      if (highs[c] - lows[c] > kKeysAScan) continue;  // halved first: read as it goes
      for (uint64_t i = lows[c]; i < highs[c]; ++i) __builtin_prefetch(&columns_[by_key_[i]]);
    }
    for (size_t c = 0; c < some.size(); ++c) {
      some[c] = static_cast<uint64_t>(UnlistedKeyInBucket(some[c], lows[c], highs[c]));
    }
  }
}

int64_t HistogramTable::TiedKey(uint64_t j) const {
  if (tied_ == 0) return UnlistedKey(j);
  // The keys of the unlisted keys' probability: the unlisted, and the listed ranks
  // likelier_ .. likelier_ + tied_ - 1, which are in key order. The least key x with
  // j + 1 of them at most x lies in j .. j + listed.
  const HistogramColumn* const tied = columns_.data() + likelier_;
  const auto count_up_to = [&](uint64_t x) {
    const HistogramColumn* end = std::upper_bound(
        tied, tied + tied_, x,
        [](uint64_t k, const HistogramColumn& c) { return k < static_cast<uint64_t>(c.key); });
    return x + 1 - ListedUpTo(x) + static_cast<uint64_t>(end - tied);
  };
  uint64_t low = j;
  uint64_t high = std::min(n_ - 1, j + listed_);
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    if (count_up_to(middle) >= j + 1) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return static_cast<int64_t>(low);
}

double HistogramTable::Probability(int64_t key) const {
  if (key < 0 || static_cast<uint64_t>(key) >= n_) return 0.0;
  const uint64_t at = ListedUpTo(static_cast<uint64_t>(key));
  if (at > 0 && ListedKeyInOrder(at - 1) == key) return ProbabilityOfItem(by_key_[at - 1]);
  return unlisted_probability_;
}

int64_t HistogramTable::KeyOfRank(uint64_t rank) const {
  assert(rank < n_);
  const uint64_t unlisted = n_ - listed_;
  if (rank < likelier_ || unlisted == 0) return columns_[rank].key;
  if (rank < likelier_ + tied_ + unlisted) return TiedKey(rank - likelier_);
  return columns_[rank - unlisted].key;
}

double HistogramTable::ProbabilityOfRank(uint64_t rank) const {
  assert(rank < n_);
  const uint64_t unlisted = n_ - listed_;
  if (rank < likelier_ || unlisted == 0) return ProbabilityOfItem(rank);
  if (rank < likelier_ + tied_ + unlisted) return unlisted_probability_;
  return ProbabilityOfItem(rank - unlisted);
}

}  // namespace skewgen::internal
