/*
 * Checks ZipfTable from two sides: what its tables hold, against the weights and error bounds of
 * the law, and the ranks it draws, against a plain sampler and a chi-square test. ItemUnits turns
 * the alias columns back into units per item, which are compared with HeadWeight, Fraction and
 * BlockAcceptance. ReferenceDraw reads the same tables with plain branches; fed by a second engine
 * of the same seed, it must give the ranks of Draw and FillKeys and leave its engine in the same
 * state. TableDigest pins whole tables to recorded values, so that even a change of one bit in how
 * they are made shows.
 */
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

// 2^63 - 1, the largest int64_t: FillKeys stores ranks as int64_t, and n + 1 still fits in
// uint64_t.
constexpr uint64_t kMaxN = 9223372036854775807;
// The whole units of each item as the columns give them, the leftover item last.
std::vector<uint64_t> ItemUnits(const ZipfTable& table) {
  const auto columns = table.column_table();
  // An alias may name the leftover item, whose index is items(). That can equal the number of
  // columns, hence the one entry more; the columns' own indices need entries too, even those past
  // the last item.
  std::vector<uint64_t> units(std::max<uint64_t>(columns.size(), table.items()) + 1, 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    // A threshold may reach into a column's top 2^16 units, which are the slow path's whichever
    // item they name, so it is cut at kFastUnits. A threshold of 2^32 - 1 counts as 4294901760
    // units of the column's own item and leaves 0 to its alias.
    const uint64_t own = std::min<uint64_t>(columns[c].threshold, ZipfTable::kFastUnits);
    units[c] += own;
    units[columns[c].alias] += ZipfTable::kFastUnits - own;
  }
  return units;
}

// Requires a `want` other than 0. The arithmetic is in long double so that, where that type is
// wider than double, the check adds little error of its own.
long double RelativeError(long double got, long double want) {
  return std::fabs(got - want) / std::fabs(want);
}

TEST(ZipfTableTest, ItsTablesAreExactAndSmall) {
  // The sizes sit on both sides of 65536, the most columns a table may have: up to there each rank
  // can be an item of its own, and from 65537 on some ranks must share blocks.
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
      // 65536 columns of 8 bytes take 512 KiB, which leaves 88 KiB for the blocks, the extra one
      // of the leftover item included.
      ASSERT_LE(table.bytes(), 600u << 10);
      // Each item needs a column of its own index. The leftover item, which comes after them, may
      // have none and be reached through aliases alone.
      ASSERT_LE(table.items(), columns.size());
      EXPECT_EQ(table.head() == n, blocks.empty());
      EXPECT_EQ(table.head(), std::min<uint64_t>(n, table.head()));
      // The blocks cover the ranks after the head, in order, each at most 1/64 of its
      // first rank long.
      uint64_t next = table.head() + 1;
      for (const ZipfBlock& block : blocks) {
        // `next` is the first rank not yet covered: equality here rules out both a gap and an
        // overlap, and the check after the loop that the last block ends at n exactly.
        ASSERT_EQ(block.first, next);
        // Short blocks keep the acceptance high: the last rank of a block is less than 65/64 of
        // its first, so at s = 1 at least 64/65, about 98.5 %, of the ranks drawn in it are
        // accepted. Where first / 64 rounds down to 0, the block is a single rank.
        ASSERT_LE(block.length, std::max<uint64_t>(1, block.first / 64));
        next += block.length;
      }
      ASSERT_EQ(next - 1, n);

      // The columns hold each item's whole units, and the leftover the rest of their
      // fast parts, which the slow path counts with their slow parts.
      const std::vector<uint64_t> units = ItemUnits(table);
      uint64_t total = 0;
      for (const uint64_t u : units) total += u;
      // No unit may be lost or counted twice. The sum is below 2^48 even at 65536 columns, so it
      // cannot overflow.
      ASSERT_EQ(total, columns.size() * ZipfTable::kFastUnits);
      // UniformBelow(slow_units()) picks an item with probability 1 / slow_units(), and this count
      // is also the number of units that lead to the slow path. The two cancel, which makes an
      // item's fraction worth that same fraction of one table unit; a count off by one would skew
      // every item's share.
      EXPECT_EQ(table.slow_units(),
                columns.size() * (ZipfTable::kColumnUnits - ZipfTable::kFastUnits) +
                    units[table.items()]);
      // Takes each rank up to 256, then ever wider steps (2 from 256 on, 5 at 1024), which keeps
      // the many tables of this test quick to check.
      for (uint64_t rank = 1; rank <= table.head(); rank += 1 + rank / 256) {
        const double weight = table.HeadWeight(rank);
        // Equality, not closeness: the cast cuts the product to its whole units, and what it cuts
        // off must turn up in Fraction. The product has to be the very double that the table's
        // making used, or a weight near a whole number of units could come out one apart.
        ASSERT_EQ(units[rank - 1], static_cast<uint64_t>(weight * table.scale())) << rank;
        const double fraction = table.Fraction(rank - 1);
        ASSERT_TRUE(fraction >= 0 && fraction < 1) << rank;
        // A product of at most 16 InversePowers.
        const long double exact =
            std::pow(static_cast<long double>(rank), -static_cast<long double>(s));
        // The bound is relative, and doubles near and below 2^-1022 no longer have their full
        // precision, so weights that small are left out.
        if (exact > 0x1p-1000L) {
          // 16 is the most prime factors a rank up to 65536 can have, that of 2^16 itself. At that
          // rank and s = 1 the bound is 16 x (5 + 44.4) x 2^-53, about 8.8 x 10^-14.
          ASSERT_LE(RelativeError(weight, exact),
                    16 * (5 + 4 * s * std::log(static_cast<long double>(rank))) * 0x1p-53L)
              << rank;
        }
      }
      for (size_t i = 0; i < blocks.size(); ++i) {
        const ZipfBlock& block = blocks[i];
        const double block_units =
            static_cast<double>(block.length) * block.first_weight * table.scale();
        // A block is one item, whose weight is as if each of its ranks weighed as much as the
        // first. BlockAcceptance later takes the excess off the ranks behind it, so a block's
        // units are more than its ranks' true share.
        ASSERT_EQ(units[table.head() + i], static_cast<uint64_t>(block_units));
        ASSERT_EQ(table.Fraction(table.head() + i),
                  block_units - static_cast<double>(units[table.head() + i]));
        ASSERT_EQ(table.BlockAcceptance(block, block.first), 1.0);
        // The fast acceptance agrees with the exact test.
        const double least = table.BlockAcceptance(block, block.first + block.length - 1);
        if (block.accept > 0) {
          // The quick test takes any rank of the block where v < accept, so U, which is below (v +
          // 1) / 2^16, must lie under the least acceptance. With a least acceptance of 0.985, or
          // 64552.96 of 65536, accept may be 64551 at most. An accept of 0 takes nothing quickly
          // and needs no check.
          ASSERT_LE(block.accept + 1.0, least * 65536) << i;
        }
      }
    }
  }
}

TEST(ZipfTableTest, PrimeWeightsKeptFromASmallerTableMakeTheSameTable) {
  // A table made with the primes' weights that smaller ones left is the table made
  // without them, word for word, across the head's edge and beyond.
  for (const double s : {0.3, 0.99, 2.0}) {
    // Shared by the tables of one s, in rising n, so that each takes the weights the ones before
    // it left and adds its own. It starts empty for each s, as the weights depend on s.
    std::vector<double> primes;
    for (const uint64_t n : {uint64_t{1}, uint64_t{10}, uint64_t{1024}, uint64_t{1500},
                             uint64_t{65536}, uint64_t{73728}, uint64_t{1000000}}) {
      const ZipfTable kept(n, s, &primes);
      const ZipfTable plain(n, s);
      // Asserted before the loop, which indexes both tables by the size of the plain one.
      ASSERT_EQ(kept.column_table().size(), plain.column_table().size()) << n;
      for (size_t i = 0; i < plain.column_table().size(); ++i) {
        ASSERT_EQ(kept.column_table()[i].threshold, plain.column_table()[i].threshold) << n;
        ASSERT_EQ(kept.column_table()[i].alias, plain.column_table()[i].alias) << n;
      }
      ASSERT_EQ(kept.block_table().size(), plain.block_table().size()) << n;
      for (size_t i = 0; i < plain.block_table().size(); ++i) {
        ASSERT_EQ(kept.block_table()[i].first, plain.block_table()[i].first) << n;
        // Compared as bits, which tells apart even 0.0 and -0.0, equal as doubles.
        ASSERT_EQ(std::bit_cast<uint64_t>(kept.block_table()[i].fraction),
                  std::bit_cast<uint64_t>(plain.block_table()[i].fraction))
            << n;
      }
      EXPECT_EQ(std::bit_cast<uint64_t>(kept.scale()), std::bit_cast<uint64_t>(plain.scale()));
      EXPECT_EQ(kept.slow_units(), plain.slow_units());
      EXPECT_EQ(kept.HeadWeight(kept.head()), plain.HeadWeight(plain.head()));
    }
  }
}

// FNV-1a over 64-bit words: a digest of a table that any change of a bit moves.
struct Digest {
  uint64_t value = 0xcbf29ce484222325;
  // Takes the word's bytes from the lowest up by shifts, so the digest does not depend on the byte
  // order of the machine. The multiplication wraps modulo 2^64, as the hash means it to.
  void Add(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value = (value ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3;
    }
  }
  // With this overload, an argument of another integer type, such as uint32_t, would convert
  // equally well to uint64_t and to double and not compile. That is why the callers spell out
  // uint64_t{...}.
  void Add(double x) { Add(std::bit_cast<uint64_t>(x)); }
};

// Every field the draws read, and the primes' weights kept for a table made again.
uint64_t TableDigest(const ZipfTable& table) {
  Digest digest;
  digest.Add(table.n());
  digest.Add(table.head());
  digest.Add(table.mixed() ? uint64_t{1} : uint64_t{0});
  digest.Add(table.scale());
  digest.Add(table.slow_units());
  // The number of elements goes in before the elements, here and for the blocks, so that the end
  // of one array cannot be taken for the start of the next.
  digest.Add(uint64_t{table.column_table().size()});
  for (const ZipfColumn& column : table.column_table()) {
    digest.Add(uint64_t{column.threshold} << 32 | column.alias);
  }
  digest.Add(uint64_t{table.block_table().size()});
  // Added field by field rather than as raw memory: a block has padding after `accept`, whose
  // bytes have no set value.
  for (const ZipfBlock& block : table.block_table()) {
    digest.Add(block.first);
    digest.Add(block.length);
    digest.Add(block.first_weight);
    digest.Add(block.fraction);
    digest.Add(uint64_t{block.accept});
  }
  return digest.value;
}

TEST(ZipfTableTest, TablesKeepTheirEveryBit) {
  // Digests of the tables as they were first made: the draws of every seed and stream
  // follow from them, so that a faster way to make a table must make these same ones.
  // Each table is made without the primes' weights, with an empty vector of them, and
  // with a vector that a smaller table of the same s left.
  struct Case {
    uint64_t n;
    double s;
    uint64_t digest;
    uint64_t primes_digest;  // the weights of the head's primes, in order
  };
  // For n = 1 the primes' digest is Digest's starting value, as a head of rank 1 has no primes and
  // nothing is added. Rows whose heads hold the same primes share that digest: 3 and 4, or 7 and
  // 9. The exponent is not part of the table's digest, so the rows of n = 1, where the one weight
  // is 1 at any s, agree as well.
  const Case cases[] = {
      {1, 0.5, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {1, 0.99, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {1, 1.0, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {1, 1.5, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {1, 2.0, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {1, 3.5, 0x9bd6398d794af48c, 0xcbf29ce484222325},
      {2, 0.5, 0x4531067268cb5495, 0xa5adbfc4ef1fd394},
      {2, 0.99, 0x9f7cd8067799a5ff, 0xbd517e02192a304c},
      {2, 1.0, 0xfd0e02d6ee9ff22d, 0xaae7e93229e886a8},
      {2, 1.5, 0x67ad0b1ef048e649, 0x9ac80318b85af009},
      {2, 2.0, 0xd41c3c9604cbd3d4, 0xab1de9322a161618},
      {2, 3.5, 0x6806eaf9d8a03a1b, 0xf9f3d0eeb1318f46},
      {3, 0.5, 0x7ca2655756563264, 0x673a70e663d3c91d},
      {3, 0.99, 0xb4c93d3be902bf63, 0x1cdbe4876ea50c24},
      {3, 1.0, 0x421216420760a243, 0xd982d93db3a6af5e},
      {3, 1.5, 0x9c31de2dacaa39ca, 0x05fba7effe3c996c},
      {3, 2.0, 0x4bef6a5fafeccd76, 0x2dfde865aef14706},
      {3, 3.5, 0xc65746444a65148f, 0xa1a13ebf7ce08ecc},
      {1000, 0.5, 0xc118ff585b52ff9a, 0xe91429e9fe3a2954},
      {1000, 0.99, 0xe99cc7882b2e7a01, 0x6077d4e0d906e7a7},
      {1000, 1.0, 0x5000479e87e33208, 0x2be47d7e5d47b41d},
      {1000, 1.5, 0xd4efd4c9903ffb48, 0xe79c8641e43ed038},
      {1000, 2.0, 0xb936cb343ec15b33, 0x8a15e36cdcdc9d06},
      {1000, 3.5, 0x3d707f3a34b3d764, 0x58540c6f0ef9da84},
      {4096, 0.5, 0xc271f6bcd43dcbdf, 0xc309afede8b0a5f6},
      {4096, 0.99, 0xded141e9d2792212, 0x568798934c71cb00},
      {4096, 1.0, 0x94eea701eb089217, 0x366397be440e6acb},
      {4096, 1.5, 0x9f2d7b0d2e7e6c9c, 0x8f8bf35762c855a1},
      {4096, 2.0, 0x811ab3dc5aca5463, 0x2acbe0da85afbd93},
      {4096, 3.5, 0xf8beaed6cdf8fec6, 0x9a6def80b499131e},
      {65535, 0.5, 0x1236174543c91a4e, 0xa3670249ad6891f1},
      {65535, 0.99, 0x20a5a6910e09965b, 0x845e56bed59b3ee3},
      {65535, 1.0, 0xda5050985ab2e427, 0xc535e56490556957},
      {65535, 1.5, 0xb4253b114c38ca90, 0xe06fa578168a0964},
      {65535, 2.0, 0x10598f6e4d92970a, 0xe15e19b13c01610b},
      {65535, 3.5, 0x44f4966d589eb3e4, 0x42d601bd1c9a71c4},
      {65536, 0.5, 0xa334a96c16696578, 0xa3670249ad6891f1},
      {65536, 0.99, 0x784606f036bb7724, 0x845e56bed59b3ee3},
      {65536, 1.0, 0x4ad09b9962b503f0, 0xc535e56490556957},
      {65536, 1.5, 0xb162e007abebc532, 0xe06fa578168a0964},
      {65536, 2.0, 0x9576a41f62a4c26a, 0xe15e19b13c01610b},
      {65536, 3.5, 0x99c232024cc57c27, 0x42d601bd1c9a71c4},
      {65537, 0.5, 0xbd688da351d0623d, 0xa3670249ad6891f1},
      {65537, 0.99, 0xf9fff6b21412535d, 0x845e56bed59b3ee3},
      {65537, 1.0, 0x503d58e4cc835539, 0xc535e56490556957},
      {65537, 1.5, 0x4878c587b5bdaafa, 0xe06fa578168a0964},
      {65537, 2.0, 0x79a6d4741fa114a9, 0xe15e19b13c01610b},
      {65537, 3.5, 0x4794ccc9f5496008, 0x42d601bd1c9a71c4},
      {73728, 0.5, 0x4616804653575780, 0xa3670249ad6891f1},
      {73728, 0.99, 0x6406fd3dfe6cbaba, 0x845e56bed59b3ee3},
      {73728, 1.0, 0xa078e270d4a0df53, 0xc535e56490556957},
      {73728, 1.5, 0xfbb70248c35b109c, 0xe06fa578168a0964},
      {73728, 2.0, 0xcc03254ec28ed929, 0xe15e19b13c01610b},
      {73728, 3.5, 0x01d0b62719009f1d, 0x42d601bd1c9a71c4},
      {81920, 0.5, 0xef12bdeb41b108ee, 0xa3670249ad6891f1},
      {81920, 0.99, 0x7bc01b15165ae660, 0x845e56bed59b3ee3},
      {81920, 1.0, 0xe007d71d144cfaa5, 0xc535e56490556957},
      {81920, 1.5, 0x5305819a62fa7abf, 0xe06fa578168a0964},
      {81920, 2.0, 0xa0a0fb28058a8df2, 0xe15e19b13c01610b},
      {81920, 3.5, 0x25805c194467298a, 0x42d601bd1c9a71c4},
      {147456, 0.5, 0xf42615bda416c5cd, 0x9739e3f030e4ab5b},
      {147456, 0.99, 0xcb6ad9a5b52ef28f, 0x7a60b20333d2f21e},
      {147456, 1.0, 0xcc4b8d98df693eca, 0xb192faadb7bb162f},
      {147456, 1.5, 0x20aa628e73959bfd, 0x32b560995f4cf128},
      {147456, 2.0, 0xb424398789577043, 0xb8ff1dd813b2c00e},
      {147456, 3.5, 0x86174f86ff1e3aaf, 0x9d804a3c88b174a4},
      {1000000, 0.5, 0xe22f4cd10cd92f55, 0xab6b094a97346f9b},
      {1000000, 0.99, 0xae08e21375f73b50, 0x9b5162714db7e5ae},
      {1000000, 1.0, 0xfe4384f35cc1ce2d, 0xc007a127682df35c},
      {1000000, 1.5, 0xcc28fbc796b67ad6, 0xe28d76cec4fef86d},
      {1000000, 2.0, 0x2ff81ff62aa9db2e, 0x9ae68cb569d9cc8a},
      {1000000, 3.5, 0xd9de7e942ea6e0e3, 0x2d2963eaa2874f7f},
      {1000000000, 0.5, 0x6553bf5d0fe58817, 0x8b13f56ed86e0346},
      {1000000000, 0.99, 0x6488804162daa55e, 0xee0ea4749237faec},
      {1000000000, 1.0, 0xef5b59b20efd51fb, 0xa8fd7a79070a76c6},
      {1000000000, 1.5, 0x605807ebd2284fdb, 0xc1b390e3ecb53c54},
      {1000000000, 2.0, 0x18acbd3594c75b9c, 0xacd594e82ffeac73},
      {1000000000, 3.5, 0x089c89d68b3ab90a, 0x39b85da54ac4dd39},
      {uint64_t{1} << 62, 0.5, 0xd909f4f3a10ad38b, 0x85e13fe5ee55c7de},
      {uint64_t{1} << 62, 0.99, 0x24bddf003534de0f, 0x5c756a0631b40963},
      {uint64_t{1} << 62, 1.0, 0x03cb700b03a11c9c, 0x6a3a2a1ac5d62a4f},
      {uint64_t{1} << 62, 1.5, 0xa0abd502ee8c5966, 0xd97fec093cfb8666},
      {uint64_t{1} << 62, 2.0, 0x23d92be9ff4f39a7, 0xa7fa8c0ead3f65da},
      {uint64_t{1} << 62, 3.5, 0x5971ba290d2bee36, 0xe688bf9d035e6dc7},
      // Heads at the sieve's edges: small ones, squares of primes and one past them,
      // one past a power of two, the largest prime below 2^16.
      {4, 0.5, 0xa656fba2a667e2f4, 0x673a70e663d3c91d},
      {4, 1.5, 0x2dea63b95f6c2728, 0x05fba7effe3c996c},
      {5, 0.5, 0x9138579caf9d7352, 0xb631d03248cdf7a3},
      {5, 1.5, 0x2421a06ab0efba66, 0x96994dc37a55ae2b},
      {7, 0.5, 0x0c9be25b0702332d, 0x545344f28b5e4e85},
      {7, 1.5, 0x5bc854dbd8cfbadc, 0xcfbac6a323d10419},
      {9, 0.5, 0xec33baec17f2f05c, 0x545344f28b5e4e85},
      {9, 1.5, 0x5134a5e919385981, 0xcfbac6a323d10419},
      {24, 0.5, 0xbcb741696eb2bde4, 0xb3d7b9411fab05ad},
      {24, 1.5, 0x2a0aa7a5241ac1cc, 0xb72071798fe36915},
      {25, 0.5, 0x77b67da8927e21cf, 0xb3d7b9411fab05ad},
      {25, 1.5, 0x9e91ed3fe3f11be1, 0xb72071798fe36915},
      {26, 0.5, 0xa553718c457bbbde, 0xb3d7b9411fab05ad},
      {26, 1.5, 0x12df6b88cb53dedb, 0xb72071798fe36915},
      {48, 0.5, 0xdcb597d0c7dad67e, 0x1b67a3ed0bafad30},
      {48, 1.5, 0x260e405a81c16844, 0x38bb686d59ff1a99},
      {49, 0.5, 0x44a32ca4a525606a, 0x1b67a3ed0bafad30},
      {49, 1.5, 0x4afe3089b3c55261, 0x38bb686d59ff1a99},
      {120, 0.5, 0x2cf45671f55dc502, 0x6f6a42dd2c541fc9},
      {120, 1.5, 0x67bf07edb4ddc936, 0xd8efe3cda7a57618},
      {121, 0.5, 0xb17cd1b2f9213e03, 0x6f6a42dd2c541fc9},
      {121, 1.5, 0x0d435b8808e01526, 0xd8efe3cda7a57618},
      {168, 0.5, 0xef10245f14d64a9f, 0x9f32ddc154949920},
      {168, 1.5, 0xfe31eb08512ea294, 0x12ef04117d7854ef},
      {169, 0.5, 0xc52021da9cc23971, 0x9f32ddc154949920},
      {169, 1.5, 0x41d298f40ae8c589, 0x12ef04117d7854ef},
      {289, 0.5, 0xce317c42f80b48e2, 0x1842e5f92911f978},
      {289, 1.5, 0x76975c4d42941ac6, 0xef77107ab0ff625a},
      {961, 0.5, 0x2ea63139379e2709, 0xf8f9831f315821ca},
      {961, 1.5, 0x0413a1714614de8d, 0xd60d1926b5b39c33},
      {4097, 0.5, 0xaebc55560cff6eaa, 0xc309afede8b0a5f6},
      {4097, 1.5, 0x225800481d14e70a, 0x8f8bf35762c855a1},
      {32769, 0.5, 0x43117996a829ee24, 0xd29a46b964b0b1cc},
      {32769, 1.5, 0xec94ea827002831d, 0x4c50bfd2c3160feb},
      {65521, 0.5, 0xd074d359489d1534, 0xa3670249ad6891f1},
      {65521, 1.5, 0xe400855ab5afaa5d, 0xe06fa578168a0964},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " s " << c.s);
    const ZipfTable plain(c.n, c.s);
    std::vector<double> primes;
    const ZipfTable kept(c.n, c.s, &primes);
    std::vector<double> smaller_primes;
    // Made for what it leaves in smaller_primes. Up to n = 1500 it is the same table, so `grown`
    // finds all its weights there; above that, `grown` takes some and has to compute the others.
    const ZipfTable smaller(std::min<uint64_t>(c.n, 1500), c.s, &smaller_primes);
    const ZipfTable grown(c.n, c.s, &smaller_primes);
    Digest primes_digest;
    for (const double w : primes) primes_digest.Add(w);
    EXPECT_EQ(TableDigest(plain), c.digest);
    EXPECT_EQ(TableDigest(kept), c.digest);
    EXPECT_EQ(TableDigest(grown), c.digest);
    EXPECT_EQ(primes_digest.value, c.primes_digest);
    // Both vectors must end up the same, in order and in value: growing a vector in two steps may
    // neither skip a prime nor add one twice.
    EXPECT_EQ(smaller_primes, primes);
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
      // Indexed by rank, so entry 0 stays unused.
      std::vector<long double> drawn(n + 1);
      long double drawn_total = 0;
      long double exact_total = 0;
      for (uint64_t rank = 1; rank <= n; ++rank) {
        if (rank <= table.head()) {
          // In table units: the whole units come from the columns, and the slow path adds the
          // fraction, as it is entered with slow_units() units and picks each item with
          // probability 1 / slow_units().
          drawn[rank] = units[rank - 1] + static_cast<long double>(table.Fraction(rank - 1));
        } else {
          // Finds the first block that starts after `rank` and steps one back, to the block that
          // holds it: of blocks starting at 200, 203 and 206, rank 204 finds 206 and steps back to
          // 203. The step cannot leave the array, as the first block starts at head + 1 and only
          // ranks after the head come here.
          const auto block =
              std::upper_bound(blocks.begin(), blocks.end(), rank,
                               [](uint64_t r, const ZipfBlock& b) { return r < b.first; }) -
              1;
          const uint64_t item = table.head() + static_cast<uint64_t>(block - blocks.begin());
          drawn[rank] = (units[item] + static_cast<long double>(table.Fraction(item))) /
                        static_cast<long double>(block->length) *
                        static_cast<long double>(table.BlockAcceptance(*block, rank));
        }
        // The sum leaves out the attempts that are turned down. Dividing by it gives the
        // probability of a rank once a draw succeeds, free of the table's scale.
        drawn_total += drawn[rank];
        exact_total += std::pow(static_cast<long double>(rank), -static_cast<long double>(s));
      }
      // Twice the bound of a single weight, as the weight and the sum it is divided by can both be
      // off. At n = 70000 and s = 1 it is about 1.8 x 10^-13.
      const long double bound =
          2 * 16 * (5 + 4 * s * std::log(static_cast<long double>(n))) * 0x1p-53L;
      // A second pass, since the probabilities need both totals complete.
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
  // The number of columns is a power of two, so its trailing zeros are its logarithm. There must
  // be two columns at least: with one, the shift below would be by 64 bits, which C++ leaves
  // undefined.
  const int column_bits = std::countr_zero(columns.size());
  for (;;) {
    const uint64_t r = next();
    // Taken before it is known whether the item is a block, as Draw does. Taking it only for a
    // block would put the two engines out of step at the first head rank.
    const uint64_t rank_word = blocks.empty() ? 0 : next();
    const uint64_t column = r >> (64 - column_bits);
    const auto split = static_cast<uint32_t>(r);
    const uint64_t item = split < columns[column].threshold ? column : columns[column].alias;
    if (split >= ZipfTable::kFastUnits || item >= table.items()) {
      const uint64_t slow = UniformBelow(table.slow_units(), next);
      // The slow units far outnumber the items, so most picks name no item and end the attempt.
      // The order of the two tests matters: for such a pick Fraction must not be asked, nor words
      // taken for the trial.
      if (slow >= table.items() || !BernoulliExact(table.Fraction(slow), next)) continue;
      if (slow < table.head()) return slow + 1;
      const ZipfBlock& block = blocks[slow - table.head()];
      // The slow path draws the rank from fresh words and leaves rank_word unused, as Finish does.
      const uint64_t rank = block.first + UniformBelow(block.length, next);
      if (BernoulliExact(table.BlockAcceptance(block, rank), next)) return rank;
      continue;
    }
    if (item < table.head()) return item + 1;
    const ZipfBlock& block = blocks[item - table.head()];
    auto product = static_cast<Product>(rank_word) * block.length;
    // The right side is 2^64 mod length, the number of low halves to refuse so that every offset
    // gets equally many words. For length 3 it is 1: only the word 0 is refused, and the other
    // 2^64 - 1 divide evenly by 3. Finish first compares with length itself, to save the division,
    // and comes to the same decision, as the remainder is smaller than length.
    while (static_cast<uint64_t>(product) < (0 - block.length) % block.length) {
      product = static_cast<Product>(next()) * block.length;
    }
    const uint64_t rank = block.first + static_cast<uint64_t>(product >> 64);
    // U < acceptance, U's first 16 bits those of r from bit 32.
    const double rest =
        table.BlockAcceptance(block, rank) * 65536 - static_cast<double>((r >> 32) & 0xffff);
    // With an acceptance of 64552.96 / 65536, v = 64551 leaves 1.96 and is accepted outright,
    // 64552 leaves 0.96 and is accepted with that probability, and 64553 leaves less than 0 and is
    // refused. The 16 bits of v are neither those of the split (the low 32) nor of the column (the
    // top 16 at most), so the decision is independent of the item picked.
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
      // Named, since Draw and ReferenceDraw take the callable by non-const reference, and
      // capturing by reference, so that the engines compared below are the ones that advance.
      auto quick_word = [&quick] { return quick(); };
      auto plain_word = [&plain] { return plain(); };
      // About one attempt in 65536 falls in the columns' slow units, so a table meets them some
      // 4.6 times here, and all 24 tables together about 110 times.
      for (int i = 0; i < 300000; ++i) {
        const uint64_t rank = table.Draw(quick_word);
        ASSERT_EQ(rank, ReferenceDraw(table, plain_word)) << "draw " << i;
        // Equal ranks alone could hide a word too many or too few until a later draw. Equal
        // engines after each draw show the very draw that took other words.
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
  // At n = 10^9 and s = 0.5 the head, of 65536 ranks at most, gets under 1 % of the draws, so a
  // branch is well predicted; at n = 10^6 it can get about a quarter, which counts as mixed.
  for (const Case& c :
       {Case{1000, 0.99, false}, Case{65536, 0.5, false}, Case{1000000, 0.5, true},
        Case{1000000, 0.99, true}, Case{1000000, 2.0, false}, Case{1000000000, 0.5, false},
        Case{1000000000, 0.99, true}, Case{1000000000, 1.1, true}, Case{1000000000, 1.2, false},
        Case{kMaxN, 0.99, true}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " s " << c.s);
    const ZipfTable table(c.n, c.s);
    // Makes sure that each case runs the loop it is meant for; otherwise a shift of the limits
    // between the runs could leave one of them untested.
    ASSERT_EQ(table.mixed(), c.mixed);
    Engine filled(29, 1);
    Engine plain(29, 1);
    auto plain_word = [&plain] { return plain(); };
    std::vector<int64_t> keys(4096);
    size_t drawn = 0;
    // Sizes of 1, 2 and 7 make runs start and end at nearly every draw, and 4096 lets them go on
    // until a draw needs Finish. The engine carries over from one chunk to the next.
    for (const size_t size : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, size_t{300}}) {
      for (int turn = 0; turn < 30; ++turn) {
        const std::span<int64_t> chunk(keys.data(), size);
        table.FillKeys(&filled, chunk);
        for (size_t i = 0; i < size; ++i, ++drawn) {
          ASSERT_EQ(chunk[i], static_cast<int64_t>(ReferenceDraw(table, plain_word) - 1))
              << "draw " << drawn;
        }
        // The runs draw from a local copy of the engine and store it back when they stop, so this
        // also catches a copy that was not stored, or stored after a word too many.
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
    // The harmonic number below rank 1 is an empty sum, set to 0 here rather than asked of
    // HarmonicNumber. A bin's share is the difference of two such sums: for s = 1, the bin [3, 5)
    // gets H(4) - H(2) = 1/3 + 1/4.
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
      // `end` is one past the last rank of the bin being tried, and the bin starts at
      // edges.back(). When too few draws are expected, no edge is added and the bin grows on with
      // the next `end`.
      for (uint64_t end = 2; end <= n + 1;) {
        const double below = edges.back() == 1 ? 0 : HarmonicNumber(edges.back() - 1, s);
        const double expected = kDraws * (HarmonicNumber(end - 1, s) - below) / harmonic;
        if (expected >= 40 || end == n + 1) {
          // A last bin too thin to stand alone joins the one before it, by taking back the edge
          // between them. The first edge, 1, must stay, even where it is the only one.
          if (expected < 40 && edges.size() > 1) edges.pop_back();
          edges.push_back(end);
        }
        // Needed to end the loop: the step below cuts `end` to n + 1, where the loop's own
        // condition still holds.
        if (end == n + 1) break;
        // Below 10 a fifth of `end` rounds down to 0 or 1, so the step is 1 and each bin tried has
        // one more rank; n = 10 gets a bin for every rank.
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
        // The first edge above the rank is the end of its bin, so one less is the bin's index:
        // rank 1 finds edge 1 and counts in bin 0. A rank of 0 or above n would index outside
        // `counts`, which the two asserts before it prevent.
        ++counts[std::upper_bound(edges.begin(), edges.end(), rank) - edges.begin() - 1];
      }
      // One degree of freedom less than there are bins, as the counts must add up to kDraws.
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
