#include "randomgenerator/zipf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "randomgenerator/power_law.h"
#include "skewgen/skewgen.h"

namespace skewgen::internal {
namespace {

constexpr uint64_t kMaxN = 9223372036854775807;
constexpr uint64_t kColumnUnits = 1 << 16;

// The units of each item, as the columns give them.
std::vector<uint64_t> ItemUnits(const ZipfTable& table) {
  const auto columns = table.column_table();
  std::vector<uint64_t> units(columns.size(), 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    units[c] += columns[c].threshold;
    units[columns[c].alias] += kColumnUnits - columns[c].threshold;
  }
  return units;
}

TEST(ZipfTableTest, ItsTablesAreExactAndSmall) {
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{10}, uint64_t{1000},
                           uint64_t{65535}, uint64_t{65536}, uint64_t{65537},
                           uint64_t{1000000000}, kMaxN}) {
    for (const double s : {0.001, 0.5, 0.99, 1.0, 1.5, 3.0, 40.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      const auto columns = table.column_table();
      const auto blocks = table.block_table();
      ASSERT_TRUE(std::has_single_bit(columns.size()));
      ASSERT_LE(columns.size(), size_t{1} << 16);
      ASSERT_LE(table.bytes(), 570u << 10);
      ASSERT_EQ(table.head(), std::min<uint64_t>(n, table.head()));
      ASSERT_LE(table.head() + blocks.size(), columns.size());
      EXPECT_EQ(table.head() == n, blocks.empty());
      // The blocks cover the ranks after the head, in order, each at most 1/64 of its
      // first rank long.
      uint64_t next = table.head() + 1;
      for (const ZipfBlock& block : blocks) {
        ASSERT_EQ(block.first, next);
        ASSERT_LE(block.length, std::max<uint64_t>(1, block.first / 64));
        next += block.length;
      }
      ASSERT_EQ(next - 1, n);

      const std::vector<uint64_t> units = ItemUnits(table);
      uint64_t total = 0;
      for (const uint64_t u : units) total += u;
      ASSERT_EQ(total, columns.size() * kColumnUnits);
      for (size_t c = 0; c < columns.size(); ++c) {
        ASSERT_EQ(columns[c].alias_accept, columns[columns[c].alias].own_accept);
      }
      // Every acceptance a probability, and the 16 bits of each item's below it, so
      // that the fast acceptance agrees with the exact test.
      auto check = [&](uint64_t item, double acceptance) {
        ASSERT_LE(acceptance, 1.0) << "item " << item;
        if (columns[item].own_accept > 0) {
          ASSERT_LE(columns[item].own_accept + 1.0, acceptance * 65536) << "item " << item;
        }
      };
      for (uint64_t rank = 1; rank <= table.head(); rank += 1 + rank / 512) {
        if (units[rank - 1] == 0) {
          ASSERT_LT(InversePower(rank, s), 0x1p-1000) << rank;  // underflowed
          continue;
        }
        check(rank - 1, table.HeadAcceptance(rank));
      }
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (units[table.head() + i] == 0) continue;
        for (const uint64_t rank : {blocks[i].first, blocks[i].first + blocks[i].length - 1}) {
          check(table.head() + i, table.BlockAcceptance(blocks[i], rank));
        }
      }
    }
  }
}

TEST(ZipfTableTest, EachRanksProbabilityIsExactButForTheStatedBound) {
  // The probability that a draw gives rank k is its item's units x its acceptance
  // (over the block's length, in a block), over the sum of that for all ranks:
  // computed here from the table, against k^-s / H(n, s) in long double.
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{10}, uint64_t{1000},
                           uint64_t{65536}, uint64_t{70000}}) {
    for (const double s : {0.5, 0.99, 1.0, 1.5, 3.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      const std::vector<uint64_t> units = ItemUnits(table);
      std::vector<long double> drawn(n + 1);
      long double drawn_total = 0;
      long double exact_total = 0;
      for (uint64_t rank = 1; rank <= n; ++rank) {
        if (rank <= table.head()) {
          drawn[rank] = units[rank - 1] * static_cast<long double>(table.HeadAcceptance(rank));
        } else {
          const auto blocks = table.block_table();
          const auto block = std::upper_bound(blocks.begin(), blocks.end(), rank,
                                              [](uint64_t r, const ZipfBlock& b) {
                                                return r < b.first;
                                              }) - 1;
          const uint64_t item = table.head() + static_cast<uint64_t>(block - blocks.begin());
          drawn[rank] = units[item] / static_cast<long double>(block->length) *
                        static_cast<long double>(table.BlockAcceptance(*block, rank));
        }
        drawn_total += drawn[rank];
        exact_total += std::pow(static_cast<long double>(rank), -static_cast<long double>(s));
      }
      const long double bound = 2 * (6 + 4 * s * std::log(static_cast<long double>(n))) * 0x1p-53L;
      for (uint64_t rank = 1; rank <= n; ++rank) {
        const long double exact =
            std::pow(static_cast<long double>(rank), -static_cast<long double>(s)) / exact_total;
        ASSERT_LE(std::fabs(drawn[rank] / drawn_total / exact - 1), bound) << "rank " << rank;
      }
    }
  }
}

// The draw written plainly, with a branch for each case and the exact test for every
// attempt, from the same words: what the table's quick path must give, word for word.
template <class NextWord>
uint64_t ReferenceDraw(const ZipfTable& table, NextWord& next) {
  const auto columns = table.column_table();
  const auto blocks = table.block_table();
  const int column_bits = std::countr_zero(columns.size());
  for (;;) {
    const uint64_t r = next();
    uint64_t rank_word = blocks.empty() ? 0 : next();
    const uint64_t column = r >> (64 - column_bits);
    const uint64_t split = (r >> 32) & 0xffff;
    const uint64_t item = split < columns[column].threshold ? column : columns[column].alias;
    uint64_t rank = 0;
    double acceptance = 0;
    if (item < table.head()) {
      rank = item + 1;
      acceptance = table.HeadAcceptance(rank);
    } else {
      const ZipfBlock& block = blocks[item - table.head()];
      auto product = static_cast<Product>(rank_word) * block.length;
      while (static_cast<uint64_t>(product) < (0 - block.length) % block.length) {
        product = static_cast<Product>(next()) * block.length;
      }
      rank = block.first + static_cast<uint64_t>(product >> 64);
      acceptance = table.BlockAcceptance(block, rank);
    }
    // U < acceptance, U's first 16 bits those of r.
    const double rest = acceptance * 65536 - static_cast<double>(r & 0xffff);
    if (rest >= 1) return rank;
    if (rest > 0 && BernoulliExact(rest, next)) return rank;
  }
}

TEST(ZipfTableTest, DrawsWhatThePlainDrawDraws) {
  for (const uint64_t n : {uint64_t{1}, uint64_t{7}, uint64_t{65536}, uint64_t{65537},
                           uint64_t{1000000000}, kMaxN}) {
    for (const double s : {0.5, 0.99, 1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      Engine quick(11, 3);
      Engine plain(11, 3);
      auto quick_word = [&quick] { return quick(); };
      auto plain_word = [&plain] { return plain(); };
      for (int i = 0; i < 200000; ++i) {
        const uint64_t rank = table.Draw(quick_word);
        ASSERT_EQ(rank, ReferenceDraw(table, plain_word)) << "draw " << i;
        ASSERT_TRUE(quick == plain) << "draw " << i << " took other words";
      }
    }
  }
}

// Returns chi-square of the counts of ranks drawn in bins of ranks [edges[i],
// edges[i + 1]), against the probabilities of Zipf's law with exponent s.
double ChiSquare(const std::vector<uint64_t>& edges, const std::vector<double>& counts, uint64_t n,
                 double s, double draws) {
  const double harmonic = HarmonicNumber(n, s);
  double chi_square = 0;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const double below = edges[i] == 1 ? 0 : HarmonicNumber(edges[i] - 1, s);
    const double expected = draws * (HarmonicNumber(edges[i + 1] - 1, s) - below) / harmonic;
    chi_square += (counts[i] - expected) * (counts[i] - expected) / expected;
  }
  return chi_square;
}

TEST(ZipfTableTest, ChiSquareAgainstTheExactProbabilitiesByRank) {
  constexpr int kDraws = 2000000;
  for (const uint64_t n : {uint64_t{10}, uint64_t{1000}, uint64_t{1000000000}}) {
    for (const double s : {0.5, 0.99, 1.0, 1.5, 3.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      // Bins of ranks 1.2 times as wide as the one before, merged until each expects
      // 40 draws, the last taking what is left.
      const double harmonic = HarmonicNumber(n, s);
      std::vector<uint64_t> edges{1};
      for (uint64_t end = 2; end <= n + 1;) {
        const double below = edges.back() == 1 ? 0 : HarmonicNumber(edges.back() - 1, s);
        const double expected = kDraws * (HarmonicNumber(end - 1, s) - below) / harmonic;
        if (expected >= 40 || end == n + 1) {
          if (expected < 40 && edges.size() > 1) edges.pop_back();
          edges.push_back(end);
        }
        if (end == n + 1) break;
        end = std::min<uint64_t>(n + 1, std::max<uint64_t>(end + 1, end + end / 5));
      }
      const ZipfTable table(n, s);
      Engine engine(2024, static_cast<uint64_t>(s * 100));
      auto word = [&engine] { return engine(); };
      std::vector<double> counts(edges.size() - 1, 0);
      for (int i = 0; i < kDraws; ++i) {
        const uint64_t rank = table.Draw(word);
        ASSERT_GE(rank, 1u);
        ASSERT_LE(rank, n);
        ++counts[std::upper_bound(edges.begin(), edges.end(), rank) - edges.begin() - 1];
      }
      const double dof = static_cast<double>(counts.size() - 1);
      const double limit = dof + 6 * std::sqrt(2 * dof);  // p about 10^-7
      EXPECT_LE(ChiSquare(edges, counts, n, s, kDraws), limit) << counts.size() << " bins";
      // The test tells a sampler whose exponent is 1 % off.
      EXPECT_GT(ChiSquare(edges, counts, n, s * 1.01, kDraws), limit);
    }
  }
}

}  // namespace
}  // namespace skewgen::internal
