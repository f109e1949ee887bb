// Zipf's law over the ranks 1 .. n, rank k drawn with probability k^-s / H(n, s):
// an alias table over the likeliest ranks and over geometric blocks of the rest,
// with an exact acceptance test that makes each rank's probability k^-s up to the
// double arithmetic of that test alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "randomgenerator/exact_draw.h"

namespace skewgen::internal {

// One column of the alias table: its own item below `threshold` (out of 2^16), else
// `alias`; and the acceptance tests of both in 16 bits: a draw whose 16 bits lie
// below its item's is taken at once, any other goes to the exact test.
struct ZipfColumn {
  uint16_t threshold;
  uint16_t alias;
  uint16_t own_accept;
  uint16_t alias_accept;
};

// Ranks first .. first + length - 1, taken uniformly, each then accepted with its
// k^-s against the block's weight in the table.
struct ZipfBlock {
  uint64_t first;
  uint64_t length;
  uint64_t weight;  // the block's weight in the table, in units of 2^-32 of a column
};

// The table's items are the head ranks 1 .. head (item k - 1 is rank k), then the
// blocks that cover head + 1 .. n, each 1/64 of its first rank long. Its weights
// are whole numbers that sum to exactly columns x 2^16, each item's at least
// scale x its true weight (k^-s, or the block's length x its first rank's; rank 1
// takes what the rounding up of the others leaves over), so that the acceptance
// test takes exactly the difference back.
//
// What "exact" means: a draw of rank k is accepted with a probability that is a
// double, A = scale x InversePower(k, s) x length / weight, decided exactly
// (BernoulliExact); everything else is integer arithmetic. So each rank's
// probability is InversePower(k, s) over the sum of InversePower over all ranks, as
// doubles, and is within a relative 2 (6 + 4 s ln n) x 2^-53 of k^-s / H(n, s)
// (A's three roundings and InversePower's error, on both sides of the fraction),
// about 2.2 x 10^-14 at n = 10^9 and s = 0.99. Ranks whose k^-s is below the
// doubles' normal range (2^-1022) have less precision, and those below 2^-1075 are
// never drawn.
class ZipfTable {
 public:
  // The most columns, so that the columns take 512 KiB at most.
  static constexpr int kMaxColumnBits = 16;

  // Returns the table of n ranks and exponent s. REQUIRES: n >= 1, s > 0 and
  // finite. Throws std::bad_alloc where its memory cannot be had.
  ZipfTable(uint64_t n, double s);

  // Returns a rank from 1 .. n, from next(), a callable that returns uniform 64-bit
  // words: one word an attempt, two where the table has blocks (the second for a
  // block's rank), and further words for an attempt turned down (about 2^-14 of
  // them), for the rare exact test and for a block's rank turned down. The same
  // words as Attempt and Finish take them.
  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    const uint64_t r = next();
    const uint64_t rank_word = blocks_.empty() ? 0 : next();
    const uint64_t rank = Attempt(r, rank_word);
    if (rank != 0) [[likely]] return rank;
    return Finish(r, rank_word, next);
  }

  // Returns the rank of an attempt at a draw from the words r and rank_word (0
  // where the table has no blocks), or 0 where the attempt needs Finish.
  uint64_t Attempt(uint64_t r, uint64_t rank_word) const {
    return tables().Attempt(r, rank_word);
  }

  // What an attempt reads, apart, so that a loop of attempts can keep it in
  // registers rather than read it again after each store of a rank.
  struct Tables {
    const ZipfColumn* columns;
    const ZipfBlock* blocks;  // nullptr where the table has none
    uint64_t head;
    int shift;

    // Returns the item of random word r and its acceptance bits: the column its top
    // bits pick, whose own item or alias bits 32 to 47 choose, without a branch.
    uint64_t Item(uint64_t r, uint32_t* accept) const {
      const uint64_t column = r >> shift;
      const ZipfColumn own = columns[column];
      const uint64_t to_alias =
          0 - static_cast<uint64_t>(static_cast<uint16_t>(r >> 32) >= own.threshold);
      *accept = own.own_accept ^ ((own.own_accept ^ own.alias_accept) & to_alias);
      return column ^ ((column ^ own.alias) & to_alias);
    }

    // No branch on the item, whose outcome would be mispredicted as often as not:
    // a head rank is taken as a block of one, its rank the high half of
    // rank_word x 1.
    uint64_t Attempt(uint64_t r, uint64_t rank_word) const {
      uint32_t accept = 0;
      const uint64_t item = Item(r, &accept);
      if (blocks == nullptr) return item < head && (r & 0xffff) < accept ? item + 1 : 0;
      const uint64_t in_head = 0 - static_cast<uint64_t>(item < head);
      const ZipfBlock& block = blocks[(item - head) & ~in_head];
      const uint64_t first = ((item + 1) & in_head) | (block.first & ~in_head);
      const uint64_t length = (1 & in_head) | (block.length & ~in_head);
      const Product product = static_cast<Product>(rank_word) * length;
      const uint64_t taken = 0 - static_cast<uint64_t>(((r & 0xffff) < accept) &
                                                         (static_cast<uint64_t>(product) >= length));
      return (first + static_cast<uint64_t>(product >> 64)) & taken;
    }
  };
  Tables tables() const {
    return {columns_.data(), blocks_.empty() ? nullptr : blocks_.data(), head_, shift_};
  }

  // Returns the rank of a draw whose attempt from r and rank_word Attempt left
  // undecided: the exact test, a block's rank drawn again (Lemire's method), or a
  // new attempt where the test turned it down.
  template <class NextWord>
  [[gnu::noinline]] uint64_t Finish(uint64_t r, uint64_t rank_word, NextWord& next) const {
    for (;;) {
      uint32_t accept = 0;
      const uint64_t item = tables().Item(r, &accept);
      const auto v = static_cast<uint32_t>(r & 0xffff);
      if (item < head_) {
        if (v < accept || AcceptSlowly(HeadAcceptance(item + 1), v, next)) return item + 1;
      } else if (item < head_ + blocks_.size()) {
        const ZipfBlock& block = blocks_[item - head_];
        Product product = static_cast<Product>(rank_word) * block.length;
        if (static_cast<uint64_t>(product) < block.length) {
          const uint64_t uneven = (0 - block.length) % block.length;
          while (static_cast<uint64_t>(product) < uneven) {
            product = static_cast<Product>(next()) * block.length;
          }
        }
        const uint64_t rank = block.first + static_cast<uint64_t>(product >> 64);
        if (v < accept || AcceptSlowly(BlockAcceptance(block, rank), v, next)) return rank;
      }
      r = next();
      rank_word = blocks_.empty() ? 0 : next();
      if (const uint64_t rank = Attempt(r, rank_word)) return rank;
    }
  }

  bool has_blocks() const { return !blocks_.empty(); }
  // The table as it is, for the tests to check.
  std::span<const ZipfColumn> column_table() const { return columns_; }
  std::span<const ZipfBlock> block_table() const { return blocks_; }
  double scale() const { return scale_; }

  uint64_t n() const { return n_; }
  double s() const { return s_; }
  uint64_t head() const { return head_; }
  size_t block_count() const { return blocks_.size(); }
  size_t columns() const { return columns_.size(); }
  // The memory the table keeps, in bytes.
  size_t bytes() const {
    return columns_.size() * sizeof(ZipfColumn) + blocks_.size() * sizeof(ZipfBlock);
  }

  // The probability that a draw of `rank` from the table is accepted, as the exact
  // test takes it.
  double HeadAcceptance(uint64_t rank) const;
  double BlockAcceptance(const ZipfBlock& block, uint64_t rank) const;

 private:
  // The exact test of a draw whose acceptance is `acceptance` and whose 16 bits, the
  // first of the uniform it is compared with, are v.
  template <class NextWord>
  static bool AcceptSlowly(double acceptance, uint32_t v, NextWord& next) {
    // Exact: acceptance x 2^16 and v are both multiples of its last place.
    const double rest = acceptance * 65536 - v;
    return BernoulliExact(rest < 0 ? 0 : rest > 1 ? 1 : rest, next);
  }

  // A head rank's weight as the table was built with it: products of prime powers,
  // which are quicker to make than InversePower of every rank.
  double HeadWeightEstimate(uint64_t rank) const;
  uint64_t TableWeight(double weight) const;

  uint64_t n_;
  double s_;
  uint64_t head_ = 0;
  int shift_ = 63;       // 64 - log2 of the columns
  double scale_ = 0.0;   // table units per unit of k^-s
  uint64_t leftover_ = 0;  // the units that rank 1 takes besides its own
  std::vector<ZipfColumn> columns_;
  std::vector<ZipfBlock> blocks_;
};

}  // namespace skewgen::internal
