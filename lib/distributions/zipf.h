// Zipf's law over the ranks 1 .. n, rank k drawn with probability k^-s / H(n, s):
// an alias table over the likeliest ranks and over geometric blocks of the rest,
// whose whole units take most draws without a test, a rare slow path the fractions
// of units that the table cannot hold, and an exact acceptance test in the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lib/engine/exact_draw.h"
#include "skewgen/internal/pick.h"

namespace skewgen::internal {

// One column of the alias table: its own item below `threshold` (out of 2^32 units,
// of which the top 2^16 are the slow path's), else `alias`.
struct ZipfColumn {
  uint32_t threshold;
  uint32_t alias;
};

// The columns' allocator: a vector of them grows by elements left as they are, not
// zeroed, as the table's making writes each column's memory before it reads it.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };
  UnzeroedAllocator() = default;
  template <class U>
  explicit UnzeroedAllocator(const UnzeroedAllocator<U>& /*other*/) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};
using ZipfColumns = std::vector<ZipfColumn, UnzeroedAllocator<ZipfColumn>>;

// Ranks first .. first + length - 1, taken uniformly, each then accepted with
// InversePower(k) / InversePower(first).
struct ZipfBlock {
  uint64_t first;
  uint64_t length;
  double first_weight;  // InversePower(first, s)
  double fraction;      // the part of a unit of its table weight that the columns lack
  uint16_t accept;      // below its least acceptance x 2^16, by 2 at least
};

// How a draw is made. Each item, a head rank k (item k - 1) or a block of the ranks
// after the head, has a true weight in table units: mu = scale x w, where w is k^-s
// as HeadWeight computes it, or the block's length x InversePower of its first
// rank. The alias table holds floor(mu) units of each item and, as a leftover item,
// what the sum of them leaves of the columns' fast parts; a word whose 32 bits of
// split fall in the top 2^16 units of a column, or in the leftover, goes to the
// slow path, which picks an item uniformly and takes it with probability
// mu - floor(mu), the fraction left over: so each item is drawn with probability
// exactly mu / (columns x 2^32) an attempt. A block's rank is then uniform, and
// accepted with probability InversePower(k) / InversePower(first), a double,
// decided exactly (BernoulliExact).
//
// What "exact" means, then: each rank's probability is its computed weight over the
// sum of all of them, as doubles: the weights' own errors (for a head rank, a
// product of the InversePower of its prime factors, at most 16 of them; for a block's,
// one InversePower and one division) are all that separate it from k^-s / H(n, s),
// within a relative 2 x 16 (5 + 4 s ln n) x 2^-53 (about 3 x 10^-13 at n = 10^9 and
// s = 0.99). Ranks whose k^-s is below the doubles' normal range (2^-1022) have less
// precision, and those below 2^-1075 are never drawn.
class ZipfTable {
 public:
  // The most columns, so that the columns take 512 KiB at most.
  static constexpr int kMaxColumnBits = 16;
  // A column's units, of which those from kFastUnits on are the slow path's.
  static constexpr uint64_t kColumnUnits = uint64_t{1} << 32;
  static constexpr uint64_t kFastUnits = kColumnUnits - (uint64_t{1} << 16);

  // Returns the table of n ranks and exponent s. REQUIRES: n >= 1, s > 0 and
  // finite. Throws std::bad_alloc where its memory cannot be had. Where
  // `prime_weights` is given, it holds InversePower(p, s) of the first primes p in
  // order (of the same s), which the table takes rather than computing them again,
  // and it gains those of the head's other primes: the same table, made faster
  // where it is made again for more ranks. Where `reuse` is given and its columns'
  // memory holds this table's, the table takes that memory rather than the system's,
  // once nothing else can fail: `reuse` keeps its table where this throws, and is
  // left to be assigned to or destroyed otherwise.
  ZipfTable(uint64_t n, double s, std::vector<double>* prime_weights = nullptr,
            ZipfTable* reuse = nullptr);

  // Returns a rank from 1 .. n, from next(), a callable that returns uniform 64-bit
  // words: one word an attempt, two where the table has blocks (the second for a
  // block's rank), and further words for the slow path (about one attempt in 2^16),
  // for an attempt turned down (a few in a hundred in the blocks) and for a block's
  // rank turned down. The same words as Attempt and Finish take them.
  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    const uint64_t r = next();
    const uint64_t rank_word = blocks_.empty() ? 0 : next();
    const uint64_t rank = Attempt(r, rank_word);
    if (rank != 0) [[likely]]
      return rank;
    return Finish(r, rank_word, next);
  }

  // What an attempt reads, apart, so that a loop of attempts can keep it in
  // registers rather than read it again after each store of a rank.
  struct Tables {
    const ZipfColumn* columns;
    const ZipfBlock* blocks;  // nullptr where the table has none
    uint64_t head;
    int shift;
    uint64_t leftover;  // the leftover item's block: the number of blocks

    // Returns the item of random word r: the column its top bits pick, whose own
    // item or alias its low 32 bits choose, by a conditional move.
    uint64_t Item(uint64_t r) const {
      const uint64_t column = r >> shift;
      const ZipfColumn own = columns[column];
      return PickIfNotAbove(own.threshold, static_cast<uint32_t>(r), uint64_t{own.alias}, column);
    }

    // Returns the rank of an attempt at a draw from the words r and rank_word (0
    // where the table has no blocks), or 0 where the attempt needs Finish.
    uint64_t Attempt(uint64_t r, uint64_t rank_word) const {
      const uint64_t item = Item(r);
      const bool fast = static_cast<uint32_t>(r) < kFastUnits;
      if (fast && item < head) [[likely]]
        return item + 1;
      if (blocks == nullptr || !fast) return 0;
      // A block, or the leftover item, whose block's acceptance bits are 0.
      const ZipfBlock& block = blocks[item - head];
      const Product product = static_cast<Product>(rank_word) * block.length;
      const auto v = static_cast<uint32_t>((r >> 32) & 0xffff);
      if (v < block.accept && static_cast<uint64_t>(product) >= block.length) {
        return block.first + static_cast<uint64_t>(product >> 64);
      }
      return 0;
    }

    // Attempt, for a table whose draws go to the head and the blocks both often, with
    // no branch on which: every attempt reads a block (the leftover item's where its
    // item is in the head) and its rank is picked by conditional moves. The same
    // decisions as Attempt's, so the same ranks: returns whether the attempt is
    // decided, its rank less 1 then in *rank0. REQUIRES: the table has blocks.
    bool MixedAttempt(uint64_t r, uint64_t rank_word, uint64_t* rank0) const {
      // A table with blocks has all kMaxColumnBits of columns.
      const uint64_t column = r >> (64 - kMaxColumnBits);
      const ZipfColumn own = columns[column];
      const uint64_t split = static_cast<uint32_t>(r);
      const uint64_t item = PickIfNotAbove(own.threshold, split, uint64_t{own.alias}, column);
      const uint64_t offset = item - head;  // past the blocks for a head item
      const ZipfBlock& block = blocks[PickIfNotAbove(offset, leftover, offset, leftover)];
      const Product product = static_cast<Product>(rank_word) * block.length;
      const uint64_t block_key = block.first - 1 + static_cast<uint64_t>(product >> 64);
      *rank0 = PickIfNotAbove(head, item, block_key, item);
      const auto v = static_cast<uint32_t>((r >> 32) & 0xffff);
      // Taken in the head, or in a block by the quick test of its acceptance: the
      // bits of the three comparisons combined, without a branch on each.
      const auto in_head = static_cast<uint32_t>(item < head);
      const auto in_block = static_cast<uint32_t>(v < block.accept) &
                            static_cast<uint32_t>(static_cast<uint64_t>(product) >= block.length);
      return split < kFastUnits && (in_head | in_block) != 0;
    }
  };
  Tables tables() const {
    return {columns_.data(), blocks_.empty() ? nullptr : blocks_.data(), head_, shift_,
            block_count()};
  }

  uint64_t Attempt(uint64_t r, uint64_t rank_word) const { return tables().Attempt(r, rank_word); }

  // Returns the rank of a draw whose attempt from r and rank_word Attempt left
  // undecided: the slow path, a block's rank drawn again (Lemire's method) or its
  // exact test, or a new attempt where the draw was turned down.
  template <class NextWord>
  [[gnu::noinline]] uint64_t Finish(uint64_t r, uint64_t rank_word, NextWord& next) const {
    for (;;) {
      const uint64_t item = tables().Item(r);
      if (static_cast<uint32_t>(r) >= kFastUnits || item >= items()) {
        // The slow path: an item uniformly, taken with its fraction of a unit.
        const uint64_t slow = UniformBelow(slow_units_, next);
        if (slow < items() && BernoulliExact(Fraction(slow), next)) {
          if (slow < head_) return slow + 1;
          const ZipfBlock& block = blocks_[slow - head_];
          const uint64_t rank = block.first + UniformBelow(block.length, next);
          if (BernoulliExact(BlockAcceptance(block, rank), next)) return rank;
        }
      } else if (item < head_) {
        return item + 1;
      } else {
        const ZipfBlock& block = blocks_[item - head_];
        Product product = static_cast<Product>(rank_word) * block.length;
        if (static_cast<uint64_t>(product) < block.length) {
          const uint64_t uneven = (0 - block.length) % block.length;
          while (static_cast<uint64_t>(product) < uneven) {
            product = static_cast<Product>(next()) * block.length;
          }
        }
        const uint64_t rank = block.first + static_cast<uint64_t>(product >> 64);
        const auto v = static_cast<uint32_t>((r >> 32) & 0xffff);
        // U < acceptance, U's first 16 bits v: exact, as acceptance x 2^16 and v are
        // both multiples of its last place.
        const double rest = BlockAcceptance(block, rank) * 65536 - v;
        if (v < block.accept || rest >= 1 || (rest > 0 && BernoulliExact(rest, next))) {
          return rank;
        }
      }
      r = next();
      rank_word = blocks_.empty() ? 0 : next();
      if (const uint64_t rank = Attempt(r, rank_word)) return rank;
    }
  }

  // Fills `out` with the ranks less 1 of out.size() draws, from the engine `*engine`
  // (a callable object of uniform 64-bit words), taking the same words as that many
  // calls of Draw.
  template <class G>
  void FillKeys(G* engine, std::span<int64_t> out) const {
    int64_t* p = out.data();
    const int64_t* const end = p + out.size();
    uint64_t words[2] = {0, 0};
    for (;;) {
      if (blocks_.empty()) {
        p = AttemptRun<false>(engine, p, end, words);
      } else if (mixed_) {
        p = MixedRun(engine, p, end, words);
      } else {
        p = AttemptRun<true>(engine, p, end, words);
      }
      if (p == end) return;
      auto next = [engine] { return (*engine)(); };
      *p++ = static_cast<int64_t>(Finish(words[0], words[1], next) - 1);
    }
  }

  bool has_blocks() const { return !blocks_.empty(); }
  // Whether the draws go to the head and to the blocks both so often that a branch
  // between them would be mispredicted often: FillKeys then takes the branch-free run.
  bool mixed() const { return mixed_; }

  // The table as it is, for the tests to check.
  std::span<const ZipfColumn> column_table() const { return columns_; }
  std::span<const ZipfBlock> block_table() const {
    return std::span<const ZipfBlock>(blocks_).first(block_count());
  }
  double scale() const { return scale_; }
  uint64_t slow_units() const { return slow_units_; }

  uint64_t n() const { return n_; }
  double s() const { return s_; }
  uint64_t head() const { return head_; }
  size_t block_count() const { return blocks_.empty() ? 0 : blocks_.size() - 1; }
  // The head items, the blocks; the leftover item comes after them.
  uint64_t items() const { return head_ + block_count(); }
  size_t columns() const { return columns_.size(); }
  // The memory the table keeps, in bytes.
  size_t bytes() const {
    return columns_.size() * sizeof(ZipfColumn) + blocks_.size() * sizeof(ZipfBlock);
  }

  // Returns k^-s of a head rank as the table has it: InversePower of a prime, and
  // of a composite the product of its smallest prime's weight and its cofactor's,
  // which take less time to make for every rank than InversePower.
  double HeadWeight(uint64_t rank) const;
  // Returns the part of a unit of item's true weight that its columns lack.
  double Fraction(uint64_t item) const;
  // Returns the probability that `rank` of `block` is accepted, once drawn.
  double BlockAcceptance(const ZipfBlock& block, uint64_t rank) const;

 private:
  // The runs of FillKeys: each draws into p .. end - 1 until a draw that Attempt leaves
  // undecided, whose words it puts in words[0] and words[1], and returns where it
  // stopped. Out of line, with the engine in locals, so that the rare call of Finish
  // is outside the loop and leaves the loop its registers.
  template <bool kBlocks, class G>
  [[gnu::noinline]] int64_t* AttemptRun(G* engine, int64_t* p, const int64_t* end,
                                        uint64_t* words) const {
    G local = *engine;
    const Tables t = tables();
    for (; p != end; ++p) {
      const uint64_t r = local();
      const uint64_t rank_word = kBlocks ? local() : 0;
      const uint64_t rank = t.Attempt(r, rank_word);
      if (rank == 0) [[unlikely]] {
        words[0] = r;
        words[1] = rank_word;
        break;
      }
      *p = static_cast<int64_t>(rank - 1);
    }
    *engine = local;
    return p;
  }

  // The run of Attempt's mixed form (Tables::MixedAttempt), for a table whose draws go
  // to the head and the blocks both often.
  template <class G>
  [[gnu::noinline]] int64_t* MixedRun(G* engine, int64_t* p, const int64_t* end,
                                      uint64_t* words) const {
    G local = *engine;
    const Tables t = tables();
    for (; p != end; ++p) {
      const uint64_t r = local();
      const uint64_t rank_word = local();
      uint64_t rank0 = 0;
      if (!t.MixedAttempt(r, rank_word, &rank0)) [[unlikely]] {
        words[0] = r;
        words[1] = rank_word;
        break;
      }
      *p = static_cast<int64_t>(rank0);
    }
    *engine = local;
    return p;
  }

  // Returns whether the blocks take between kLeastMixed and kMostMixed of the draws.
  bool DrawsMixed() const;

  uint64_t n_;
  double s_;
  uint64_t head_ = 0;
  int shift_ = 63;           // 64 - log2 of the columns
  double scale_ = 0.0;       // table units per unit of k^-s
  uint64_t slow_units_ = 0;  // the slow parts of the columns and the leftover item
  ZipfColumns columns_;
  // The blocks, then one whose acceptance bits are 0, which the leftover item reads.
  std::vector<ZipfBlock> blocks_;
  bool mixed_ = false;
};

}  // namespace skewgen::internal
