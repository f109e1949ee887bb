#include "lib/distributions/zipf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "lib/distributions/power_law.h"
#include "lib/util/vector_versions.h"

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
uint64_t WholeUnits(double units) {
  // By way of int64_t, the same for such a weight and one instruction.
  return static_cast<uint64_t>(static_cast<int64_t>(units));
}

// The columns' memory while the table is made: one 64-bit word an item (item i is
// head rank i + 1, or from the head on block i - head; the words past the items
// are set to 0, columns of no units), put to three uses in turn, each over when the next
// begins, since memory taken from the system costs more time than the arithmetic.
// It holds first the head ranks' weights, as their bits (SetHeadWeights); then each
// item's whole units, written over its weight or in a block's word (SetUnits); and
// last the alias table's columns, each written once its item's units are no longer
// needed (SetColumns). A view, passed by value; it reads the vector rather than a
// span of it, which leaves the steps' loops, inlined into the constructor, a
// register more.
class ItemWords {
 public:
  explicit ItemWords(ZipfColumns* columns) : columns_(*columns) {}

  // The weight of head rank k, from 1.
  double Weight(uint64_t k) const { return std::bit_cast<double>(Word(k - 1)); }
  void SetWeight(uint64_t k, double weight) { SetWord(k - 1, std::bit_cast<uint64_t>(weight)); }

  // The whole units of `item`.
  uint64_t Units(uint64_t item) const { return Word(item); }
  void SetUnits(uint64_t item, uint64_t units) { SetWord(item, units); }

  // The words themselves, for a loop of vectors over them.
  ZipfColumn* data() const { return columns_.data(); }

  // Writes column i of the finished table. REQUIRES: the units of item i are read
  // no more.
  void SetColumn(uint64_t i, ZipfColumn column) { columns_[i] = column; }

 private:
  static_assert(sizeof(ZipfColumn) == sizeof(uint64_t));
  uint64_t Word(uint64_t i) const {
    uint64_t bits = 0;
    std::memcpy(&bits, &columns_[i], sizeof bits);
    return bits;
  }
  void SetWord(uint64_t i, uint64_t bits) { std::memcpy(&columns_[i], &bits, sizeof bits); }

  ZipfColumns& columns_;
};

struct Layout {
  uint64_t columns;
  uint64_t head;
};

// Returns the number of columns and of head ranks: the head takes every rank where
// the columns have room for them all; beyond that, the most that leaves room for
// the blocks.
Layout LayoutOf(uint64_t n) {
  constexpr uint64_t kMaxColumns = uint64_t{1} << ZipfTable::kMaxColumnBits;
  if (n <= kMaxColumns) {
    uint64_t columns = 2;
    while (columns < n) columns *= 2;
    return {columns, n};
  }
  uint64_t head = kMaxColumns;
  for (;;) {
    const uint64_t items = head + CountBlocks(head, n);
    if (items <= kMaxColumns) return {kMaxColumns, head};
    head -= items - kMaxColumns;
  }
}

// 2^32 / p rounded up for p from 2, and 2^32 for 1: (k x kReciprocals[p]) >> 32 is
// k / p exactly where p divides k < 2^32, a multiply in place of a division.
constexpr std::array<uint64_t, 256> kReciprocals = [] {
  std::array<uint64_t, 256> reciprocals{};
  reciprocals[1] = uint64_t{1} << 32;
  for (uint64_t p = 2; p < reciprocals.size(); ++p) {
    reciprocals[p] = ((uint64_t{1} << 32) + p - 1) / p;
  }
  return reciprocals;
}();

// The sieve, in two steps, FindHeadPrimes, which takes all the memory it needs, and
// SetHeadWeights, which writes the columns' words: the weight of each head rank
// 1 .. head, k^-s as HeadWeight has it: of a prime InversePower, of a composite its smallest
// prime's weight times its cofactor's. The smallest prime of an even rank is 2, and of an odd
// multiple of 3 it is 3, so that only the other odd ranks are sieved, for their smallest factor
// alone, a byte (head <= 2^16, its factors up to 2^8): the primes from 5 up to the
// root, from the largest down, each writing over its multiples of those ranks, so
// that the smallest writes last. Then the primes' weights, those computed a vector
// at a time; then the odd composites' and last the even ranks', each from smaller
// ranks' weights, with no branch on what a rank is, which would be mispredicted: a
// prime's factor is 1, whose weight is 1, and its cofactor itself. Where `primes`
// is given, it holds InversePower of the first primes in order, which are taken
// from it rather than computed again, and those computed are appended.

// What the sieve finds of the head before a column is written: the smallest factor
// of each odd rank it sieves, the primes in order, and the weights of those that
// `primes` did not hold, appended to it.
struct HeadPrimes {
  std::vector<uint8_t> odd_factor;  // of rank 2i + 1 at i; 1 for a prime
  std::unique_ptr<uint64_t[]> ranks;
  size_t count = 0;  // of the primes up to the head
  size_t known = 0;  // of them, those whose weights `primes` held
  std::vector<double> computed;
};

HeadPrimes FindHeadPrimes(uint64_t head, double s, std::vector<double>* primes) {
  HeadPrimes found;
  if (head < 2) return found;
  uint64_t root = 1;
  while ((root + 1) * (root + 1) <= head) ++root;
  std::array<bool, 257> composite{};  // root <= 256
  for (uint64_t p = 2; p * p <= root; ++p) {
    for (uint64_t m = p * p; m <= root; m += p) composite[m] = true;
  }
  // Rank 2i + 1 at i; those of i = 1 mod 3 are the odd multiples of 3.
  const uint64_t odd_ranks = (head + 1) / 2;
  std::vector<uint8_t>& odd_factor = found.odd_factor;
  odd_factor.assign(odd_ranks, 1);
  for (uint64_t p = root % 2 == 0 ? root - 1 : root; p >= 5; p -= 2) {
    if (composite[p]) continue;
    // p j for j = p, p + 2 or p + 4, ..., the odd j that 3 does not divide: steps of
    // 2p and p in i, in turn, the first 2p where p = 1 mod 6.
    const uint64_t step = p % 6 == 1 ? 2 * p : p;
    for (uint64_t i = p * p / 2; i < odd_ranks; i += 3 * p) {
      odd_factor[i] = static_cast<uint8_t>(p);
      if (i + step < odd_ranks) odd_factor[i + step] = static_cast<uint8_t>(p);
    }
  }

  // The primes in order, gathered without a branch on each: 2, 3 and the ranks the
  // sieve left 1, of those it sieved.
  found.ranks = std::make_unique_for_overwrite<uint64_t[]>(odd_ranks + 2);
  uint64_t* const prime_ranks = found.ranks.get();
  prime_ranks[0] = 2;
  prime_ranks[1] = 3;
  size_t count = head >= 3 ? 2 : 1;
  const auto gather = [&](uint64_t i) {
    prime_ranks[count] = 2 * i + 1;
    count += static_cast<size_t>(odd_factor[i] == 1);
  };
  uint64_t i = 2;
  for (; i + 1 < odd_ranks; i += 3) {
    gather(i);
    gather(i + 1);
  }
  if (i < odd_ranks) gather(i);
  found.count = count;
  found.known = primes == nullptr ? 0 : std::min(primes->size(), count);
  found.computed.resize(count - found.known);
  InversePowers(std::span<const uint64_t>(&prime_ranks[found.known], count - found.known), s,
                found.computed);
  if (primes != nullptr)
    primes->insert(primes->end(), found.computed.begin(), found.computed.end());
  return found;
}

// The sieve's weights: writes the weight of each head rank 1 .. head from the primes
// FindHeadPrimes found. REQUIRES: `primes` is what FindHeadPrimes was given.
void SetHeadWeights(uint64_t head, const HeadPrimes& found, const std::vector<double>* primes,
                    ItemWords words) {
  words.SetWeight(1, 1.0);
  if (head < 2) return;
  const uint64_t odd_ranks = (head + 1) / 2;
  const std::vector<uint8_t>& odd_factor = found.odd_factor;
  const uint64_t* const prime_ranks = found.ranks.get();
  const size_t count = found.count;
  const size_t known = found.known;
  for (size_t j = 0; j < known; ++j) words.SetWeight(prime_ranks[j], (*primes)[j]);
  for (size_t j = known; j < count; ++j) words.SetWeight(prime_ranks[j], found.computed[j - known]);

  // In order of rank, so that each cofactor's weight is written before it is read; an
  // odd multiple of 3, 3 itself too, is 3's weight times that of rank k / 3 = 2q + 1.
  const auto set_sieved = [&](uint64_t i) {
    const uint64_t k = 2 * i + 1;
    const uint8_t factor = odd_factor[i];
    const uint64_t cofactor = (k * kReciprocals[factor]) >> 32;
    words.SetWeight(k, words.Weight(factor) * words.Weight(cofactor));
  };
  const double three = head >= 3 ? words.Weight(3) : 0.0;
  for (uint64_t q = 0; 3 * q + 1 < odd_ranks; ++q) {
    words.SetWeight(6 * q + 3, three * words.Weight(2 * q + 1));
    if (3 * q + 2 < odd_ranks) set_sieved(3 * q + 2);
    if (3 * q + 3 < odd_ranks) set_sieved(3 * q + 3);
  }
  const double two = words.Weight(2);
  for (uint64_t m = 2; 2 * m <= head; ++m) words.SetWeight(2 * m, two * words.Weight(m));
}

// The blocks: appends to `blocks` those of the ranks after the head, each with its
// first rank's weight, leaving room for the leftover item's; returns each one's
// weight, its length x that. The first ranks' weights are computed a vector at a time.
std::vector<double> AppendBlocks(uint64_t head, uint64_t n, double s,
                                 std::vector<ZipfBlock>& blocks) {
  const size_t count = CountBlocks(head, n);
  blocks.reserve(count + 1);
  std::vector<uint64_t> firsts;
  firsts.reserve(count);
  for (uint64_t first = head + 1; first <= n && first > head; first += BlockLength(first, n)) {
    firsts.push_back(first);
  }
  std::vector<double> block_weights(firsts.size());
  InversePowers(firsts, s, block_weights);
  for (size_t i = 0; i < firsts.size(); ++i) {
    const uint64_t length = BlockLength(firsts[i], n);
    blocks.push_back({firsts[i], length, block_weights[i], 0.0, 0});
    block_weights[i] *= static_cast<double>(length);
  }
  return block_weights;
}

// Returns the sum of the items' weights, in a fixed order: the head's as four sums
// side by side (a quarter of the time of one chain), then the blocks'.
double TotalWeight(ItemWords words, uint64_t head, std::span<const double> block_weights) {
  double sum0 = 0;
  double sum1 = 0;
  double sum2 = 0;
  double sum3 = 0;
  uint64_t k = 1;
  for (; k + 3 <= head; k += 4) {
    sum0 += words.Weight(k);
    sum1 += words.Weight(k + 1);
    sum2 += words.Weight(k + 2);
    sum3 += words.Weight(k + 3);
  }
  for (; k <= head; ++k) sum0 += words.Weight(k);
  for (const double w : block_weights) sum0 += w;
  return (sum0 + sum1) + (sum2 + sum3);
}

struct UnitSums {
  uint64_t units;       // of all items
  uint64_t head_large;  // the head items of a column's fast units or more
  bool head_sorted;     // whether those are the head's first items
};

// SetUnits' loop over the head, a vector of items at a time: each weight's units,
// weight x scale rounded down, written over it, their sum, how many fill a column and
// whether those are the first.
// Rounded down without a conversion of doubles to integers, which not every vector
// version has: x + 2^52 holds x rounded to the nearest whole number in its low bits
// (x is below 2^49), less 1 where that rounded up. The same units as WholeUnits.
SKEWGEN_VECTOR_VERSIONS
UnitSums SetHeadUnits(ZipfColumn* words, uint64_t head, double scale) {
  constexpr size_t kLanes = 8;
  using Doubles = double __attribute__((vector_size(8 * kLanes)));
  using Words = uint64_t __attribute__((vector_size(8 * kLanes)));
  constexpr double kTwo52 = 0x1p52;
  constexpr auto kFastUnits = static_cast<double>(ZipfTable::kFastUnits);
  const auto two52_bits = (Words)(Doubles{} + kTwo52);
  Words sums{};
  Words larges{};  // less 1 for each item that fills a column
  Words ends{};    // of each lane, 1 + the last such item
  uint64_t i = 0;
  for (; i + kLanes <= head; i += kLanes) {
    Doubles weights;
    std::memcpy(&weights, &words[i], sizeof weights);
    const Doubles x = weights * scale;
    const Doubles shifted = x + kTwo52;
    const auto rounded_up = (Words)(shifted - kTwo52 > x);  // all ones where it did
    const Words units = ((Words)shifted - two52_bits) + rounded_up;
    std::memcpy(&words[i], &units, sizeof units);
    sums += units;
    const auto large = x >= kFastUnits;
    larges += (Words)large;
    ends = large ? Words{1, 2, 3, 4, 5, 6, 7, 8} + i : ends;
  }
  UnitSums result{0, 0, true};
  uint64_t end = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    result.units += sums[lane];
    result.head_large -= larges[lane];
    end = std::max(end, ends[lane]);
  }
  for (; i < head; ++i) {
    double weight = 0;
    std::memcpy(&weight, &words[i], sizeof weight);
    const uint64_t units = WholeUnits(weight * scale);
    std::memcpy(&words[i], &units, sizeof units);
    result.units += units;
    result.head_large += static_cast<uint64_t>(units >= ZipfTable::kFastUnits);
    end = units >= ZipfTable::kFastUnits ? i + 1 : end;
  }
  result.head_sorted = end == result.head_large;
  return result;
}

// Writes each item's whole units, its weight x scale rounded down, and each block's
// fraction and acceptance bits; returns the sum of the units, how many head items
// fill a column and whether those come first.
UnitSums SetUnits(uint64_t head, double s, double scale, std::span<const double> block_weights,
                  std::span<ZipfBlock> blocks, ItemWords words) {
  const UnitSums head_sums = SetHeadUnits(words.data(), head, scale);
  uint64_t sum = head_sums.units;
  for (size_t i = 0; i < blocks.size(); ++i) {
    ZipfBlock& block = blocks[i];
    const double block_units = block_weights[i] * scale;
    words.SetUnits(head + i, WholeUnits(block_units));
    sum += words.Units(head + i);
    block.fraction = block_units - static_cast<double>(words.Units(head + i));
    // The least acceptance is its last rank's; the next block's first rank, whose
    // weight is at hand, is a bound below it.
    const double beyond = i + 1 < blocks.size() ? blocks[i + 1].first_weight
                                                : InversePower(block.first + block.length, s);
    const double least = std::min(1.0, beyond / block.first_weight) * (1 - 0x1p-40);
    const auto bits = static_cast<int64_t>(least * 65536) - 2;
    block.accept = static_cast<uint16_t>(std::clamp<int64_t>(bits, 0, 65535));
  }
  return {sum, head_sums.head_large, head_sums.head_sorted};
}

// The alias step: Vose's alias method in whole units, to columns of kFastUnits:
// exact, as the units are whole numbers. What the items leave over falls to the last
// columns that were short, as the alias of their rest, the leftover item. The
// columns still to fill are two stacks in one array: those of fewer units than a
// column from the front, the others from the back, each in the order of the items.
// The head's items come first; where those that fill a column are the first
// `head_large` of them (`head_sorted`), as they are where the weights fall with
// rank, the head's parts of the two stacks, at their bottoms, are known without a
// test of each, and are not written but computed where read. `stacks` has room for
// `columns` places.
void SetColumns(uint64_t columns, uint64_t head, uint64_t head_large, bool head_sorted,
                uint32_t leftover, uint16_t* stacks, ItemWords words) {
  constexpr uint64_t kFastUnits = ZipfTable::kFastUnits;
  // The stacks' places below head_small, and from large_known on, hold the head's
  // items head_large .. head - 1 and head_large - 1 .. 0.
  const uint64_t head_small = head_sorted ? head - head_large : 0;
  const uint64_t large_known = columns - (head_sorted ? head_large : 0);
  const auto small_item = [&](size_t j) -> uint32_t {
    return j < head_small ? static_cast<uint32_t>(head_large + j) : stacks[j];
  };
  const auto large_item = [&](size_t j) -> uint32_t {
    return j >= large_known ? static_cast<uint32_t>(columns - 1 - j) : stacks[j];
  };
  size_t small = head_small;
  size_t large = large_known;
  for (uint64_t i = head_sorted ? head : 0; i < columns; ++i) {
    // Without a branch, which would be mispredicted as often as not: the slot is
    // `small` for a small column, else large - 1.
    const auto is_small = static_cast<size_t>(words.Units(i) < kFastUnits);
    stacks[large - 1 + is_small * (small - large + 1)] = static_cast<uint16_t>(i);
    small += is_small;
    large -= 1 - is_small;
  }
  // Each short column, from the top of its stack, takes the rest of its fast part from
  // the greater at the bottom of the other; a greater left short is the next to
  // take. A column is written once its item's units are no longer needed. The
  // greater's units stay in a register while it gives, rather than go through
  // memory at each column, which would chain the steps through a store and a load.
  if (small > 0 && large < columns) {
    uint32_t greater = large_item(large);
    uint64_t greater_units = words.Units(greater);
    uint32_t lesser = small_item(--small);
    uint64_t lesser_units = words.Units(lesser);
    for (;;) {
      greater_units -= kFastUnits - lesser_units;
      words.SetColumn(lesser, {static_cast<uint32_t>(lesser_units), greater});
      if (greater_units < kFastUnits) {
        lesser = greater;
        lesser_units = greater_units;
        if (++large == columns) {  // the last greater: short, its rest the leftover's
          words.SetColumn(lesser, {static_cast<uint32_t>(lesser_units), leftover});
          break;
        }
        greater = large_item(large);
        greater_units = words.Units(greater);
      } else {
        if (small == 0) {
          words.SetUnits(greater, greater_units);
          break;
        }
        lesser = small_item(--small);
        lesser_units = words.Units(lesser);
      }
    }
  }
  while (small > 0) {
    const uint32_t short_column = small_item(--small);
    words.SetColumn(short_column, {static_cast<uint32_t>(words.Units(short_column)), leftover});
  }
  // What is left holds exactly a column's fast part: its own item, all of it.
  for (; large < columns; ++large) {
    const uint32_t item = large_item(large);
    assert(words.Units(item) == kFastUnits);
    words.SetColumn(item, {static_cast<uint32_t>(ZipfTable::kColumnUnits - 1), item});
  }
}

}  // namespace

ZipfTable::ZipfTable(uint64_t n, double s, std::vector<double>* prime_weights, ZipfTable* reuse)
    : n_(n), s_(s) {
  assert(n >= 1 && s > 0 && std::isfinite(s));
  const Layout layout = LayoutOf(n);
  const uint64_t columns = layout.columns;
  head_ = layout.head;
  shift_ = 64 - std::countr_zero(columns);
  // First all the memory the steps need, so that where the columns are `reuse`'s,
  // taken last, nothing can fail once they are written.
  const HeadPrimes primes = FindHeadPrimes(head_, s, prime_weights);
  // The blocks' weights are needed only until their units are set.
  std::vector<double> block_weights = AppendBlocks(head_, n, s, blocks_);
  const auto stacks = std::make_unique_for_overwrite<uint16_t[]>(columns);  // columns <= 2^16
  if (reuse != nullptr && reuse->columns_.capacity() >= columns) {
    columns_.swap(reuse->columns_);
    reuse->columns_.clear();
  }
  columns_.resize(columns);  // not zeroed: each word is written before it is read
  const ItemWords words(&columns_);

  SetHeadWeights(head_, primes, prime_weights, words);
  scale_ =
      static_cast<double>(columns * kFastUnits) * kFill / TotalWeight(words, head_, block_weights);
  const UnitSums sums = SetUnits(head_, s, scale_, block_weights, blocks_, words);
  block_weights = {};
  // The words past the items: columns of no units.
  std::fill(columns_.begin() + static_cast<ptrdiff_t>(head_ + blocks_.size()), columns_.end(),
            ZipfColumn{0, 0});
  const uint64_t sum = sums.units;
  assert(sum <= columns * kFastUnits);
  // The slow path's units: the columns' slow parts and what the items leave of the
  // fast ones, which the leftover item takes.
  slow_units_ = columns * (kColumnUnits - kFastUnits) + (columns * kFastUnits - sum);
  SetColumns(columns, head_, sums.head_large, sums.head_sorted,
             static_cast<uint32_t>(head_ + blocks_.size()), stacks.get(), words);
  // What the leftover item reads as its block in Attempt: its acceptance bits are 0,
  // in the room AppendBlocks left.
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
