// A histogram over the keys 0 .. n - 1: listed keys, each drawn in proportion to its
// weight, and optionally the keys it does not list sharing a remaining probability
// evenly. An alias table over the listed keys (and one item for the unlisted ones)
// in whole units, with a slow path for the fractions of units, as the Zipf table
// draws its head: each item is drawn with exactly its computed weight over the sum
// of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lib/engine/exact_draw.h"
#include "skewgen/skewgen.h"

namespace skewgen::internal {

// One column of the alias table, kept in the order of the ranks (the likeliest
// first): its own item's key, which a draw of its own item reads with the column,
// and the split of its units between that item and its alias.
struct HistogramColumn {
  int64_t key;         // kTailKey for the unlisted keys' item, kLeftoverKey past the last
  uint32_t threshold;  // its own item below this many of 2^32 units, else its alias
  uint32_t alias;
};

// How a draw is made. The items are the listed keys in the order of their ranks, then,
// where the unlisted keys have a probability above 0, one item for all of them. Each
// item has a true weight in table units, mu, a double: w x scale for a listed key of
// weight w, the remaining probability x the table's units for the unlisted ones. The
// table has one column an item, each of 2^32 units: a word times columns x 2^32 gives
// a unit uniformly (Lemire's method: the rare word whose low half falls in the
// uneven remainder is turned down), whose high 32 bits are its column and low 32 its
// split. The columns hold floor(mu) units of each item and what those leave as a
// leftover item, at least one unit an item, as the mu fill a share of the columns
// below 1 by 2^-30; the leftover goes to the slow path, which picks an item uniformly
// of the leftover's units and takes it with probability mu - floor(mu), decided
// exactly. So each item is drawn with probability exactly mu / (sum of the mu) a
// draw. An unlisted key is then uniform over the keys the histogram does not list.
// Unlike the Zipf table's, the columns keep no slow part of their own, which leaves
// the draw one test fewer: the leftover's units are enough for the slow path.
//
// What "exact" means, then: each key's probability is its computed weight mu over the
// sum of them; a listed key's mu is within a relative 2^-49 of (1 - rest) w / (sum of
// the weights) over that sum, an unlisted key's within 2^-49 of rest / (n - listed).
// The weights are scaled by a power of two so that the largest is from 1 to 2; a key
// whose share is below 2^-1022 is less precise, and one far below is never drawn.
class HistogramTable {
 public:
  // A column's units.
  static constexpr uint64_t kColumnUnits = uint64_t{1} << 32;
  static constexpr int64_t kTailKey = -1;
  static constexpr int64_t kLeftoverKey = INT64_MIN;
  // The most keys listed: an item's index, and the leftover's, fit in 32 bits.
  static constexpr uint64_t kMaxListed = (uint64_t{1} << 32) - 2;

  // Returns the table of the keys listed, keys[i] of weight weights[i], over the keys
  // 0 .. n - 1, of which those unlisted share `rest` of the draws; or, in *error, the
  // refusal of a key listed twice (kKeyListedTwice, naming its later listing), of a
  // rest above 0 with every key listed (kNoKeysRemain), or of weights that are all 0
  // where the rest is below 1 (kAllWeightsZero). REQUIRES: keys.size() ==
  // weights.size() <= kMaxListed, every key in 0 .. n - 1, every weight finite and
  // not below 0, 0 <= rest <= 1. Throws std::bad_alloc where its memory cannot be had.
  static std::optional<HistogramTable> Make(std::span<const int64_t> keys,
                                            std::span<const double> weights, uint64_t n,
                                            double rest, Error* error);

  // Returns a key from next(), a callable that returns uniform 64-bit words: one word
  // an attempt, and further words for the slow path (about one attempt in 2^30), for
  // an unlisted key, or for a word turned down (about one in 2^32 / columns).
  template <class NextWord>
  int64_t Draw(NextWord& next) const {
    const uint64_t r = next();
    const int64_t key = tables().Attempt(r);
    if (key >= 0) [[likely]]
      return key;
    return Finish(r, next);
  }

  // What an attempt reads, apart, so that a loop of attempts keeps it in registers.
  struct Tables {
    const HistogramColumn* columns;
    uint64_t units;   // columns x 2^32
    uint64_t uneven;  // (2^64 - units) mod units

    // Returns the item of the unit of random word r: the column its high bits pick,
    // whose own item or alias its low 32 bits choose.
    uint64_t Item(uint64_t r) const {
      const auto unit = static_cast<uint64_t>((static_cast<Product>(r) * units) >> 64);
      return ItemOfUnit(unit);
    }

    // Without a branch, which would be mispredicted as often as not: a conditional
    // move, which the compiler would make a branch of.
    uint64_t ItemOfUnit(uint64_t unit) const {
      const uint64_t column = unit >> 32;
      const HistogramColumn own = columns[column];
      uint64_t item = own.alias;
#if defined(__x86_64__)
      asm("cmpl %[threshold], %k[split]\n\tcmovb %[column], %[item]"
          : [item] "+r"(item)
          : [threshold] "r"(own.threshold), [split] "r"(unit), [column] "r"(column)
          : "cc");
#else
      const uint64_t to_own =
          0 - static_cast<uint64_t>(static_cast<uint32_t>(unit) < own.threshold);
      item ^= (item ^ column) & to_own;
#endif
      return item;
    }

    // The column that the word r picks.
    const HistogramColumn* ColumnOf(uint64_t r) const {
      return columns + static_cast<uint64_t>((static_cast<Product>(r) * units) >> 96);
    }

    // Returns the key of an attempt from the word r, or a negative number where the
    // attempt needs Finish.
    int64_t Attempt(uint64_t r) const {
      const Product product = static_cast<Product>(r) * units;
      const auto unit = static_cast<uint64_t>(product >> 64);
      const int64_t key = columns[ItemOfUnit(unit)].key;
      return static_cast<uint64_t>(product) < uneven ? kLeftoverKey : key;
    }
  };
  Tables tables() const { return {columns_.data(), units_, uneven_}; }

  // Returns the key of a draw whose attempt from r Attempt left undecided: a word
  // turned down, the slow path, or an unlisted key.
  template <class NextWord>
  [[gnu::noinline]] int64_t Finish(uint64_t r, NextWord& next) const {
    return FinishWith(r, next, [this](uint64_t j) { return UnlistedKey(j); });
  }

  // As Finish, from the same words, but where the draw is an unlisted key returns -1
  // and leaves its place in *place, for UnlistedKeys to look up with others.
  template <class NextWord>
  [[gnu::noinline]] int64_t FinishOrPlace(uint64_t r, NextWord& next, uint64_t* place) const {
    return FinishWith(r, next, [place](uint64_t j) {
      *place = j;
      return int64_t{-1};
    });
  }

  // Returns the probability of `key`, as the draws give it, within a relative 2^-52:
  // its mu over the sum of them.
  double Probability(int64_t key) const;

  // Returns the key of rank `rank`, 0 the likeliest, ties in key order. REQUIRES:
  // rank < n.
  int64_t KeyOfRank(uint64_t rank) const;

  // The probability of the key of rank `rank`. REQUIRES: rank < n.
  double ProbabilityOfRank(uint64_t rank) const;

  // Returns the j-th key, from 0, in ascending order, of those not listed: the key of
  // an unlisted draw whose place is j. REQUIRES: j < n - listed.
  int64_t UnlistedKey(uint64_t j) const;
  // Replaces each place j of `places` with UnlistedKey(j). Where the table is beyond
  // the caches, the look-ups of a draw wait on one read after another; those of up
  // to kPlacesTogether places are under way together. REQUIRES: each j < n - listed.
  static constexpr size_t kPlacesTogether = 64;
  void UnlistedKeys(std::span<uint64_t> places) const;

  uint64_t n() const { return n_; }
  uint64_t listed() const { return listed_; }
  // The listed keys, and the unlisted keys' item where they have a probability.
  uint64_t items() const { return columns_.size() - 1; }
  // The memory the table keeps, in bytes.
  size_t bytes() const {
    return columns_.capacity() * sizeof(HistogramColumn) + mu_.capacity() * sizeof(double) +
           by_key_.capacity() * sizeof(uint32_t) + bucket_starts_.capacity() * sizeof(uint32_t);
  }

  // The table as it is, for the tests to check.
  std::span<const HistogramColumn> column_table() const {
    return std::span<const HistogramColumn>(columns_).first(items());
  }
  std::span<const double> item_weights() const { return mu_; }
  uint64_t slow_units() const { return slow_units_; }

 private:
  HistogramTable() = default;

  // Returns the part of a unit of item's true weight that its columns lack.
  double Fraction(uint64_t item) const;
  // Returns the probability of item, its mu over the sum of them.
  double ProbabilityOfItem(uint64_t item) const;

  // Finish, where of_place(j) gives what an unlisted draw of place j returns.
  template <class NextWord, class OfPlace>
  int64_t FinishWith(uint64_t r, NextWord& next, OfPlace of_place) const {
    for (;;) {
      const Product product = static_cast<Product>(r) * units_;
      if (static_cast<uint64_t>(product) >= uneven_) {
        const uint64_t item = tables().ItemOfUnit(static_cast<uint64_t>(product >> 64));
        if (item >= items()) {
          // The slow path: an item uniformly, taken with its fraction of a unit.
          const uint64_t slow = UniformBelow(slow_units_, next);
          if (slow < items() && BernoulliExact(Fraction(slow), next)) {
            return KeyOfItem(slow, next, of_place);
          }
        } else {
          return KeyOfItem(item, next, of_place);
        }
      }
      r = next();
      const int64_t key = tables().Attempt(r);
      if (key >= 0) return key;
    }
  }

  template <class NextWord, class OfPlace>
  int64_t KeyOfItem(uint64_t item, NextWord& next, OfPlace of_place) const {
    const int64_t key = columns_[item].key;
    if (key != kTailKey) return key;
    return of_place(UniformBelow(n_ - listed_, next));
  }

  // Returns the bucket of the unlisted keys' places that holds the place j.
  uint64_t PlaceBucket(uint64_t j) const {
    return static_cast<uint64_t>((static_cast<Product>(j) * place_scale_) >> 64);
  }
  // Returns the j-th unlisted key, where the listed keys of key order indices
  // low .. high - 1 are those whose places are in j's bucket.
  int64_t UnlistedKeyInBucket(uint64_t j, uint64_t low, uint64_t high) const;
  // Returns the place among the unlisted keys of the listed key of key order index
  // i: how many unlisted keys lie below it.
  uint64_t PlaceOfListed(uint64_t i) const {
    return static_cast<uint64_t>(ListedKeyInOrder(i)) - i;
  }
  // Returns the listed key of rank order index i, of the listed keys in key order.
  int64_t ListedKeyInOrder(uint64_t i) const { return columns_[by_key_[i]].key; }
  // Returns how many listed keys are at most key.
  uint64_t ListedUpTo(uint64_t key) const;
  // Returns the j-th key in key order of those whose probability is the unlisted keys'.
  int64_t TiedKey(uint64_t j) const;

  uint64_t n_ = 0;
  uint64_t listed_ = 0;
  uint64_t units_ = 0;
  uint64_t uneven_ = 0;
  uint64_t slow_units_ = 0;
  double total_ = 0;                 // the sum of the mu
  double unlisted_probability_ = 0;  // each unlisted key's
  // The ranks of the listed keys likelier than the unlisted ones, and of those as
  // likely: the unlisted keys' ranks follow the first and share the second's.
  uint64_t likelier_ = 0;
  uint64_t tied_ = 0;
  // The items' columns in rank order, then one whose key is kLeftoverKey, which the
  // leftover item reads.
  std::vector<HistogramColumn> columns_;
  std::vector<double> mu_;        // each item's true weight in units
  std::vector<uint32_t> by_key_;  // the listed keys' ranks, in key order
  // The unlisted keys' places 0 .. n - listed - 1 fall into buckets of equal width, a
  // bucket for about four listed keys: PlaceBucket(j), a multiply-shift by
  // place_scale_. bucket_starts_[b] is how many listed keys have their places in the
  // buckets below b (the key order index of the first in b), so that the j-th
  // unlisted key needs only the listed keys of j's own bucket, in place of a search
  // over them all. As j is uniform, those are four on average however the listed keys
  // lie, and a bucket of many is searched.
  uint64_t place_scale_ = 0;
  std::vector<uint32_t> bucket_starts_;
};

}  // namespace skewgen::internal
