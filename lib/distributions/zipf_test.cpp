#include "lib/distributions/zipf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/distributions/power_law.h"
#include "skewgen/skewgen.h"
#include "tests/test_support.h"

namespace skewgen::internal {
namespace {

constexpr uint64_t kMaxN = 9223372036854775807;
// The whole units of each item as the columns give them, the leftover item last.
std::vector<uint64_t> ItemUnits(const ZipfTable& table) {
  const auto columns = table.column_table();
  std::vector<uint64_t> units(std::max<uint64_t>(columns.size(), table.items()) + 1, 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    const uint64_t own = std::min<uint64_t>(columns[c].threshold, ZipfTable::kFastUnits);
    units[c] += own;
    units[columns[c].alias] += ZipfTable::kFastUnits - own;
  }
  return units;
}

long double RelativeError(long double got, long double want) {
  return std::fabs(got - want) / std::fabs(want);
}

TEST(ZipfTableTest, ItsTablesAreExactAndSmall) {
  for (const uint64_t n :
       {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{10}, uint64_t{1000}, uint64_t{65535},
        uint64_t{65536}, uint64_t{65537}, uint64_t{1000000000}, kMaxN}) {
    for (const double s : {0.001, 0.5, 0.99, 1.0, 1.5, 3.0, 40.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      const auto columns = table.column_table();
      const auto blocks = table.block_table();
      ASSERT_TRUE(std::has_single_bit(columns.size()));
      ASSERT_LE(columns.size(), size_t{1} << 16);
      ASSERT_LE(table.bytes(), 600u << 10);
      ASSERT_LE(table.items(), columns.size());
      EXPECT_EQ(table.head() == n, blocks.empty());
      EXPECT_EQ(table.head(), std::min<uint64_t>(n, table.head()));
      // The blocks cover the ranks after the head, in order, each at most 1/64 of its
      // first rank long.
      uint64_t next = table.head() + 1;
      for (const ZipfBlock& block : blocks) {
        ASSERT_EQ(block.first, next);
        ASSERT_LE(block.length, std::max<uint64_t>(1, block.first / 64));
        next += block.length;
      }
      ASSERT_EQ(next - 1, n);

      // The columns hold each item's whole units, and the leftover the rest of their
      // fast parts, which the slow path counts with their slow parts.
      const std::vector<uint64_t> units = ItemUnits(table);
      uint64_t total = 0;
      for (const uint64_t u : units) total += u;
      ASSERT_EQ(total, columns.size() * ZipfTable::kFastUnits);
      EXPECT_EQ(table.slow_units(),
                columns.size() * (ZipfTable::kColumnUnits - ZipfTable::kFastUnits) +
                    units[table.items()]);
      for (uint64_t rank = 1; rank <= table.head(); rank += 1 + rank / 256) {
        const double weight = table.HeadWeight(rank);
        ASSERT_EQ(units[rank - 1], static_cast<uint64_t>(weight * table.scale())) << rank;
        const double fraction = table.Fraction(rank - 1);
        ASSERT_TRUE(fraction >= 0 && fraction < 1) << rank;
        // A product of at most 16 InversePowers.
        const long double exact =
            std::pow(static_cast<long double>(rank), -static_cast<long double>(s));
        if (exact > 0x1p-1000L) {
          ASSERT_LE(RelativeError(weight, exact),
                    16 * (5 + 4 * s * std::log(static_cast<long double>(rank))) * 0x1p-53L)
              << rank;
        }
      }
      for (size_t i = 0; i < blocks.size(); ++i) {
        const ZipfBlock& block = blocks[i];
        const double block_units =
            static_cast<double>(block.length) * block.first_weight * table.scale();
        ASSERT_EQ(units[table.head() + i], static_cast<uint64_t>(block_units));
        ASSERT_EQ(table.Fraction(table.head() + i),
                  block_units - static_cast<double>(units[table.head() + i]));
        ASSERT_EQ(table.BlockAcceptance(block, block.first), 1.0);
        // The fast acceptance agrees with the exact test.
        const double least = table.BlockAcceptance(block, block.first + block.length - 1);
        if (block.accept > 0) {
          ASSERT_LE(block.accept + 1.0, least * 65536) << i;
        }
      }
    }
  }
}

TEST(ZipfTableTest, EachRanksProbabilityIsExactButForTheStatedBound) {
  // The probability that a draw gives rank k is its item's whole units and fraction
  // (over the block's length and times the acceptance, in a block), over the sum of
  // that for all ranks: computed here from the table, against k^-s / H(n, s) in
  // long double.
  for (const uint64_t n :
       {uint64_t{1}, uint64_t{2}, uint64_t{10}, uint64_t{1000}, uint64_t{65536}, uint64_t{70000}}) {
    for (const double s : {0.5, 0.99, 1.0, 1.5, 3.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      const std::vector<uint64_t> units = ItemUnits(table);
      const auto blocks = table.block_table();
      std::vector<long double> drawn(n + 1);
      long double drawn_total = 0;
      long double exact_total = 0;
      for (uint64_t rank = 1; rank <= n; ++rank) {
        if (rank <= table.head()) {
          drawn[rank] = units[rank - 1] + static_cast<long double>(table.Fraction(rank - 1));
        } else {
          const auto block =
              std::upper_bound(blocks.begin(), blocks.end(), rank,
                               [](uint64_t r, const ZipfBlock& b) { return r < b.first; }) -
              1;
          const uint64_t item = table.head() + static_cast<uint64_t>(block - blocks.begin());
          drawn[rank] = (units[item] + static_cast<long double>(table.Fraction(item))) /
                        static_cast<long double>(block->length) *
                        static_cast<long double>(table.BlockAcceptance(*block, rank));
        }
        drawn_total += drawn[rank];
        exact_total += std::pow(static_cast<long double>(rank), -static_cast<long double>(s));
      }
      const long double bound =
          2 * 16 * (5 + 4 * s * std::log(static_cast<long double>(n))) * 0x1p-53L;
      for (uint64_t rank = 1; rank <= n; ++rank) {
        const long double exact =
            std::pow(static_cast<long double>(rank), -static_cast<long double>(s)) / exact_total;
        ASSERT_LE(RelativeError(drawn[rank] / drawn_total, exact), bound) << "rank " << rank;
      }
    }
  }
}

// The draw written plainly, with a branch for each case and the exact test for every
// rank of a block, from the same words: what the table's quick path must give, word
// for word.
template <class NextWord>
uint64_t ReferenceDraw(const ZipfTable& table, NextWord& next) {
  const auto columns = table.column_table();
  const auto blocks = table.block_table();
  const int column_bits = std::countr_zero(columns.size());
  for (;;) {
    const uint64_t r = next();
    const uint64_t rank_word = blocks.empty() ? 0 : next();
    const uint64_t column = r >> (64 - column_bits);
    const auto split = static_cast<uint32_t>(r);
    const uint64_t item = split < columns[column].threshold ? column : columns[column].alias;
    if (split >= ZipfTable::kFastUnits || item >= table.items()) {
      const uint64_t slow = UniformBelow(table.slow_units(), next);
      if (slow >= table.items() || !BernoulliExact(table.Fraction(slow), next)) continue;
      if (slow < table.head()) return slow + 1;
      const ZipfBlock& block = blocks[slow - table.head()];
      const uint64_t rank = block.first + UniformBelow(block.length, next);
      if (BernoulliExact(table.BlockAcceptance(block, rank), next)) return rank;
      continue;
    }
    if (item < table.head()) return item + 1;
    const ZipfBlock& block = blocks[item - table.head()];
    auto product = static_cast<Product>(rank_word) * block.length;
    while (static_cast<uint64_t>(product) < (0 - block.length) % block.length) {
      product = static_cast<Product>(next()) * block.length;
    }
    const uint64_t rank = block.first + static_cast<uint64_t>(product >> 64);
    // U < acceptance, U's first 16 bits those of r from bit 32.
    const double rest =
        table.BlockAcceptance(block, rank) * 65536 - static_cast<double>((r >> 32) & 0xffff);
    if (rest >= 1) return rank;
    if (rest > 0 && BernoulliExact(rest, next)) return rank;
  }
}

TEST(ZipfTableTest, DrawsWhatThePlainDrawDraws) {
  for (const uint64_t n :
       {uint64_t{1}, uint64_t{7}, uint64_t{65536}, uint64_t{65537}, uint64_t{1000000000}, kMaxN}) {
    for (const double s : {0.5, 0.99, 1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const ZipfTable table(n, s);
      Engine quick(11, 3);
      Engine plain(11, 3);
      auto quick_word = [&quick] { return quick(); };
      auto plain_word = [&plain] { return plain(); };
      for (int i = 0; i < 300000; ++i) {
        const uint64_t rank = table.Draw(quick_word);
        ASSERT_EQ(rank, ReferenceDraw(table, plain_word)) << "draw " << i;
        ASSERT_TRUE(quick == plain) << "draw " << i << " took other words";
      }
    }
  }
}

TEST(ZipfTableTest, FillsDrawWhatThePlainDrawDraws) {
  // Tables without blocks, with blocks that take few or most of the draws (a branch
  // between head and blocks), and with blocks that take a share between (no branch).
  struct Case {
    uint64_t n;
    double s;
    bool mixed;
  };
  for (const Case& c :
       {Case{1000, 0.99, false}, Case{65536, 0.5, false}, Case{1000000, 0.5, true},
        Case{1000000, 0.99, true}, Case{1000000, 2.0, false}, Case{1000000000, 0.5, false},
        Case{1000000000, 0.99, true}, Case{1000000000, 1.1, true}, Case{1000000000, 1.2, false},
        Case{kMaxN, 0.99, true}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " s " << c.s);
    const ZipfTable table(c.n, c.s);
    ASSERT_EQ(table.mixed(), c.mixed);
    Engine filled(29, 1);
    Engine plain(29, 1);
    auto plain_word = [&plain] { return plain(); };
    std::vector<int64_t> keys(4096);
    size_t drawn = 0;
    for (const size_t size : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, size_t{300}}) {
      for (int turn = 0; turn < 30; ++turn) {
        const std::span<int64_t> chunk(keys.data(), size);
        table.FillKeys(&filled, chunk);
        for (size_t i = 0; i < size; ++i, ++drawn) {
          ASSERT_EQ(chunk[i], static_cast<int64_t>(ReferenceDraw(table, plain_word) - 1))
              << "draw " << drawn;
        }
        ASSERT_TRUE(filled == plain) << "after draw " << drawn << ", other words";
      }
    }
  }
}

// Returns the counts that Zipf's law with exponent s over n ranks expects of `draws`
// in the bins of ranks [edges[i], edges[i + 1]).
std::vector<double> ExpectedCounts(const std::vector<uint64_t>& edges, uint64_t n, double s,
                                   double draws) {
  const double harmonic = HarmonicNumber(n, s);
  std::vector<double> expected;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const double below = edges[i] == 1 ? 0 : HarmonicNumber(edges[i] - 1, s);
    expected.push_back(draws * (HarmonicNumber(edges[i + 1] - 1, s) - below) / harmonic);
  }
  return expected;
}

TEST(ZipfTableTest, ChiSquareAgainstTheExactProbabilitiesByRank) {
  // Enough draws that the check tells an exponent 1 % off at every n and s here,
  // the hardest being n = 10 and s = 0.5.
  constexpr int kDraws = 8000000;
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
      const double limit = ChiSquareLimit(counts.size() - 1);
      EXPECT_LT(ChiSquare(counts, ExpectedCounts(edges, n, s, kDraws)), limit)
          << counts.size() << " bins";
      // The check has the power to tell a sampler whose exponent is 1 % off.
      EXPECT_GT(ChiSquare(counts, ExpectedCounts(edges, n, s * 1.01, kDraws)), limit);
    }
  }
}

}  // namespace
}  // namespace skewgen::internal
