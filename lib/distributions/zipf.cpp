#include "lib/distributions/zipf.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "lib/distributions/power_law.h"

namespace skewgen::internal {

namespace {

// The columns' fast parts are filled to a share of their room below 1 by more than
// the rounding of the weights' sum could take.
constexpr double kFill = 1 - 0x1p-40;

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

// Returns the whole units of a weight of `units` units, a double below 2^49.
uint64_t WholeUnits(double units) { return static_cast<uint64_t>(units); }

}  // namespace

ZipfTable::ZipfTable(uint64_t n, double s) : n_(n), s_(s) {
  assert(n >= 1 && s > 0 && std::isfinite(s));
  // The head takes every rank where the columns have room for them all; beyond
  // that, the most that leaves room for the blocks.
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

  // The head's weights (HeadWeight), kept as their bits in the columns' memory, where
  // each item's units go next and then its column: memory taken from the system
  // costs more time than the arithmetic.
  columns_.assign(columns, ZipfColumn{0, 0});
  static_assert(sizeof(ZipfColumn) == sizeof(uint64_t));
  auto unit = [this](uint64_t i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &columns_[i], sizeof bits);
    return bits;
  };
  auto set_unit = [this](uint64_t i, uint64_t bits) {
    std::memcpy(&columns_[i], &bits, sizeof bits);
  };
  auto weight = [&unit](uint64_t k) { return std::bit_cast<double>(unit(k - 1)); };
  auto set_weight = [&set_unit](uint64_t k, double w) {
    set_unit(k - 1, std::bit_cast<uint64_t>(w));
  };
  {
    // The smallest prime factor of each composite rank and its cofactor, by the sieve
    // of Eratosthenes: the primes up to the root from the largest down, each writing
    // over its multiples, so that the smallest writes last, and no branch on what a
    // rank holds, which would be mispredicted. 0 marks a prime (and 1).
    std::vector<uint16_t> smallest_factor(head_ + 1, 0);  // head_ <= 2^16, its factors less
    std::vector<uint16_t> cofactor(head_ + 1, 0);
    uint64_t root = 1;
    while ((root + 1) * (root + 1) <= head_) ++root;
    std::vector<bool> composite(root + 1, false);
    for (uint64_t p = 2; p * p <= root; ++p) {
      for (uint64_t m = p * p; m <= root; m += p) composite[m] = true;
    }
    for (uint64_t p = root; p >= 2; --p) {
      if (composite[p]) continue;
      for (uint64_t m = p * p, j = p; m <= head_; m += p, ++j) {
        smallest_factor[m] = static_cast<uint16_t>(p);
        cofactor[m] = static_cast<uint16_t>(j);
      }
    }
    if (head_ >= 1) set_weight(1, 1.0);
    for (uint64_t k = 2; k <= head_; ++k) {
      set_weight(k, smallest_factor[k] == 0 ? InversePower(k, s)
                                            : weight(smallest_factor[k]) * weight(cofactor[k]));
    }
  }
  std::vector<double> block_weights;
  blocks_.reserve(CountBlocks(head_, n) + 1);
  block_weights.reserve(blocks_.capacity());
  for (uint64_t first = head_ + 1; first <= n && first > head_;) {
    const uint64_t length = BlockLength(first, n);
    const double first_weight = InversePower(first, s);
    blocks_.push_back({first, length, first_weight, 0.0, 0});
    block_weights.push_back(static_cast<double>(length) * first_weight);
    first += length;
  }

  // Four sums side by side, in a fixed order: a quarter of the time of one chain.
  double sum0 = 0;
  double sum1 = 0;
  double sum2 = 0;
  double sum3 = 0;
  uint64_t k = 1;
  for (; k + 3 <= head_; k += 4) {
    sum0 += weight(k);
    sum1 += weight(k + 1);
    sum2 += weight(k + 2);
    sum3 += weight(k + 3);
  }
  for (; k <= head_; ++k) sum0 += weight(k);
  for (const double w : block_weights) sum0 += w;
  const double total = (sum0 + sum1) + (sum2 + sum3);
  scale_ = static_cast<double>(columns * kFastUnits) * kFill / total;

  // Each item's whole units; the blocks' fractions and acceptance bits.
  uint64_t sum = 0;
  for (uint64_t k = 1; k <= head_; ++k) {
    set_unit(k - 1, WholeUnits(weight(k) * scale_));
    sum += unit(k - 1);
  }
  for (size_t i = 0; i < blocks_.size(); ++i) {
    ZipfBlock& block = blocks_[i];
    const double block_units = block_weights[i] * scale_;
    set_unit(head_ + i, WholeUnits(block_units));
    sum += unit(head_ + i);
    block.fraction = block_units - static_cast<double>(unit(head_ + i));
    // The least acceptance is its last rank's; the next block's first rank, whose
    // weight is at hand, is a bound below it.
    const double beyond = i + 1 < blocks_.size() ? blocks_[i + 1].first_weight
                                                 : InversePower(block.first + block.length, s);
    const double least = std::min(1.0, beyond / block.first_weight) * (1 - 0x1p-40);
    const auto bits = static_cast<int64_t>(least * 65536) - 2;
    block.accept = static_cast<uint16_t>(std::clamp<int64_t>(bits, 0, 65535));
  }
  const uint64_t items = head_ + blocks_.size();
  assert(sum <= columns * kFastUnits);
  // The slow path's units: the columns' slow parts and what the items leave of the
  // fast ones, which the leftover item takes.
  slow_units_ = columns * (kColumnUnits - kFastUnits) + (columns * kFastUnits - sum);
  const auto leftover = static_cast<uint32_t>(items);

  // Vose's alias method in whole units, to columns of kFastUnits: exact, as the
  // units are whole numbers. What the items leave over falls to the last columns
  // that were short, as the alias of their rest. The columns still to fill are two
  // stacks in one array: those of fewer units than a column from the front, the
  // others from the back.
  std::vector<uint16_t> stacks(columns);  // columns <= 2^16
  size_t small = 0;
  size_t large = columns;
  for (size_t i = 0; i < columns; ++i) {
    // Without a branch, which would be mispredicted as often as not: the slot is
    // `small` for a small column, else large - 1.
    const auto is_small = static_cast<size_t>(unit(i) < kFastUnits);
    stacks[large - 1 + is_small * (small - large + 1)] = static_cast<uint16_t>(i);
    small += is_small;
    large -= 1 - is_small;
  }
  // A column is written once its item's units are no longer needed.
  while (small > 0 && large < columns) {
    const uint32_t lesser = stacks[--small];
    const uint32_t greater = stacks[large];
    const uint64_t lesser_units = unit(lesser);
    set_unit(greater, unit(greater) - (kFastUnits - lesser_units));
    columns_[lesser] = {static_cast<uint32_t>(lesser_units), greater};
    if (unit(greater) < kFastUnits) stacks[small++] = stacks[large++];
  }
  while (small > 0) {
    const uint32_t short_column = stacks[--small];
    columns_[short_column] = {static_cast<uint32_t>(unit(short_column)), leftover};
  }
  // What is left holds exactly a column's fast part: its own item, all of it.
  for (; large < columns; ++large) {
    assert(unit(stacks[large]) == kFastUnits);
    columns_[stacks[large]] = {static_cast<uint32_t>(kColumnUnits - 1), stacks[large]};
  }
  // What the leftover item reads as its block in Attempt: its acceptance bits are 0.
  if (!blocks_.empty()) blocks_.push_back({0, 1, 1.0, 0.0, 0});
  mixed_ = DrawsMixed();
}

bool ZipfTable::DrawsMixed() const {
  // Where the blocks take fewer draws than this, or the head fewer than 1 - kMostMixed,
  // a branch on which is foretold well enough to cost less than reading a block every
  // draw: the share where the two loops took the same time in the fill's benchmark.
  constexpr double kLeastMixed = 0.2;
  constexpr double kMostMixed = 0.85;
  double units = 0;
  for (const ZipfBlock& block : block_table()) {
    units += static_cast<double>(block.length) * block.first_weight * scale_;
  }
  const double share = units / static_cast<double>(columns_.size() * kFastUnits);
  return share >= kLeastMixed && share <= kMostMixed;
}

double ZipfTable::HeadWeight(uint64_t rank) const {
  // The same products as the table's sieve: rank = p1 p2 ... pm with p1 <= p2 <=
  // ..., its weight w(p1) w(p2 ... pm), that is w(p1) (w(p2) (... w(pm))).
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
    const double factor = InversePower(factors[i], s_);
    weight = i == count - 1 ? factor : factor * weight;
  }
  return weight;
}

double ZipfTable::Fraction(uint64_t item) const {
  if (item >= head_) return blocks_[item - head_].fraction;
  const double units = HeadWeight(item + 1) * scale_;
  return units - static_cast<double>(WholeUnits(units));
}

double ZipfTable::BlockAcceptance(const ZipfBlock& block, uint64_t rank) const {
  return std::min(1.0, InversePower(rank, s_) / block.first_weight);
}

}  // namespace skewgen::internal
