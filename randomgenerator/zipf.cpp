#include "randomgenerator/zipf.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "randomgenerator/power_law.h"

namespace skewgen::internal {

namespace {

constexpr uint64_t kColumnUnits = uint64_t{1} << 16;
// Each weight is rounded up after this margin, which covers the difference between
// the estimates it is made from and InversePower; what is left over, about 2^-14 of
// the table, leaves room for a unit of rounding up of each item.
constexpr double kMargin = 1 + 0x1p-30;
constexpr double kLeftover = 1 - 0x1p-14;

// A block's length: 1/64 of its first rank, at least 1, so that a rank's k^-s is at
// least (64/65)^s of the block's first.
uint64_t BlockLength(uint64_t first, uint64_t n) {
  const uint64_t length = std::max<uint64_t>(1, first / 64);
  return std::min(length, n - first + 1);
}

size_t CountBlocks(uint64_t head, uint64_t n) {
  size_t count = 0;
  for (uint64_t first = head + 1; first <= n && first > head; first += BlockLength(first, n)) {
    ++count;
  }
  return count;
}

// The acceptance bits of an item: 2 below the 16 bits of its least acceptance, so
// that a draw below them passes the exact test too. An item of no weight is never
// drawn.
uint16_t AcceptBits(double acceptance) {
  if (!(acceptance > 0)) return 0;
  const auto bits = static_cast<int64_t>(std::min(acceptance, 1.0) * 65536) - 2;
  return static_cast<uint16_t>(std::clamp<int64_t>(bits, 0, 65535));
}

}  // namespace

ZipfTable::ZipfTable(uint64_t n, double s) : n_(n), s_(s) {
  assert(n >= 1 && s > 0 && std::isfinite(s));
  // The head takes every rank where that leaves room for the leftover item; beyond
  // that, the most that leaves room for the blocks as well.
  constexpr uint64_t kMaxColumns = uint64_t{1} << kMaxColumnBits;
  uint64_t columns = 2;
  if (n <= kMaxColumns) {
    head_ = n;
    while (columns < n) columns *= 2;
  } else {
    columns = kMaxColumns;
    head_ = kMaxColumns;
    for (;;) {
      const uint64_t items = head_ + CountBlocks(head_, n);
      if (items <= columns) break;
      head_ -= items - columns;
    }
  }
  shift_ = 64 - std::countr_zero(columns);

  // The head's weights: InversePower of each prime, and of a composite rank the
  // product of its smallest prime's and its cofactor's (HeadWeightEstimate). They
  // are kept, as their bits, where the table's units go next: a mebibyte less to
  // take from the system, which costs more than the arithmetic.
  std::vector<uint64_t> units(columns, 0);
  auto weight = [&units](uint64_t k) { return std::bit_cast<double>(units[k - 1]); };
  auto set_weight = [&units](uint64_t k, double w) { units[k - 1] = std::bit_cast<uint64_t>(w); };
  {
    std::vector<uint16_t> smallest_factor(head_ + 1, 0);  // head_ < 2^16
    std::vector<uint16_t> primes;
    primes.reserve(6542);  // the primes below 2^16
    if (head_ >= 1) set_weight(1, 1.0);
    for (uint64_t k = 2; k <= head_; ++k) {
      if (smallest_factor[k] == 0) {
        smallest_factor[k] = static_cast<uint16_t>(k);
        primes.push_back(static_cast<uint16_t>(k));
        set_weight(k, InversePower(k, s));
      }
      // Each composite once, from its smallest prime p and its cofactor k (a linear
      // sieve).
      for (const uint64_t p : primes) {
        if (p > smallest_factor[k] || p * k > head_) break;
        smallest_factor[p * k] = static_cast<uint16_t>(p);
        set_weight(p * k, weight(p) * weight(k));
      }
    }
  }
  std::vector<double> block_weights;
  block_weights.reserve(CountBlocks(head_, n));
  for (uint64_t first = head_ + 1; first <= n && first > head_;) {
    const uint64_t length = BlockLength(first, n);
    blocks_.push_back({first, length, 0});
    block_weights.push_back(static_cast<double>(length) * InversePower(first, s));
    first += length;
  }

  double total = 0;
  for (uint64_t k = 1; k <= head_; ++k) total += weight(k);
  for (const double w : block_weights) total += w;
  scale_ = static_cast<double>(columns * kColumnUnits) * kLeftover / total;

  // The units and the acceptance bits of each item, from the same estimates. Rank 1
  // takes what the rounding up leaves over, the likeliest rank the least share of
  // its weight.
  columns_.assign(columns, ZipfColumn{0, 0, 0, 0});
  uint64_t sum = 0;
  for (uint64_t k = 1; k <= head_; ++k) sum += TableWeight(weight(k));
  for (const double w : block_weights) sum += TableWeight(w);
  assert(sum <= columns * kColumnUnits);
  leftover_ = columns * kColumnUnits - sum;
  for (uint64_t k = 1; k <= head_; ++k) {
    const double w = weight(k);
    const uint64_t table_weight = TableWeight(w) + (k == 1 ? leftover_ : 0);
    units[k - 1] = table_weight;
    columns_[k - 1].own_accept = AcceptBits(scale_ * w / static_cast<double>(table_weight));
  }
  for (size_t i = 0; i < blocks_.size(); ++i) {
    ZipfBlock& block = blocks_[i];
    block.weight = TableWeight(block_weights[i]);
    units[head_ + i] = block.weight;
    columns_[head_ + i].own_accept =
        AcceptBits(BlockAcceptance(block, block.first + block.length - 1));
  }

  // Vose's alias method in whole units: exact, as the units sum to columns x 2^16.
  // The columns still to fill as two stacks in one array: those of fewer units
  // than a column from the front, the others from the back.
  std::vector<uint16_t> stacks(columns);
  size_t small = 0;
  size_t large = columns;
  for (size_t i = 0; i < columns; ++i) {
    stacks[units[i] < kColumnUnits ? small++ : --large] = static_cast<uint16_t>(i);
  }
  while (small > 0 && large < columns) {
    const uint16_t lesser = stacks[--small];
    const uint16_t greater = stacks[large];
    columns_[lesser].threshold = static_cast<uint16_t>(units[lesser]);
    columns_[lesser].alias = greater;
    units[greater] -= kColumnUnits - units[lesser];
    if (units[greater] < kColumnUnits) stacks[small++] = stacks[large++];
  }
  // What is left holds exactly a column each: the alias is the column's own item.
  assert(small == 0);
  for (; large < columns; ++large) {
    columns_[stacks[large]].threshold = 0;
    columns_[stacks[large]].alias = stacks[large];
  }
  for (ZipfColumn& column : columns_) column.alias_accept = columns_[column.alias].own_accept;
}

uint64_t ZipfTable::TableWeight(double weight) const {
  // Rounded up; below 2^49, so exactly by a truncation and a comparison.
  const double units = weight * scale_ * kMargin;
  const auto whole = static_cast<uint64_t>(units);
  return static_cast<double>(whole) < units ? whole + 1 : whole;
}

double ZipfTable::HeadWeightEstimate(uint64_t rank) const {
  // The same products as the table's: rank = p1 p2 ... pm with p1 <= p2 <= ...,
  // its weight w(p1) (w(p2) (... w(pm))).
  uint32_t factors[64];
  int count = 0;
  uint64_t rest = rank;
  for (uint64_t p = 2; p * p <= rest;) {
    if (rest % p == 0) {
      factors[count++] = static_cast<uint32_t>(p);
      rest /= p;
    } else {
      p += p == 2 ? 1 : 2;
    }
  }
  if (rest > 1) factors[count++] = static_cast<uint32_t>(rest);
  double weight = 1.0;
  for (int i = count - 1; i >= 0; --i) {
    weight = i == count - 1 ? InversePower(factors[i], s_) : InversePower(factors[i], s_) * weight;
  }
  return weight;
}

double ZipfTable::HeadAcceptance(uint64_t rank) const {
  const auto units =
      static_cast<double>(TableWeight(HeadWeightEstimate(rank)) + (rank == 1 ? leftover_ : 0));
  return scale_ * InversePower(rank, s_) / units;
}

double ZipfTable::BlockAcceptance(const ZipfBlock& block, uint64_t rank) const {
  return scale_ * InversePower(rank, s_) * static_cast<double>(block.length) /
         static_cast<double>(block.weight);
}

}  // namespace skewgen::internal
