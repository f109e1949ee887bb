/*
 * Checks that shards in order meet without gap or overlap on whole rows, over small grids and near
 * the top of the 64-bit range.
 */
#include "keys/dataset.h"

#include <gtest/gtest.h>

namespace skewgen_keys {
namespace {

TEST(ShardKeysTest, ShardsAreWholeRowsThatTileTheDataSet) {
  for (const uint64_t rows : {0, 1, 5, 100, 65537}) {
    for (const uint64_t columns : {1, 3, 10}) {
      // With more shards than rows some are empty, and must still tile.
      for (const uint64_t count : {1, 2, 3, 7, 64, 1000}) {
        uint64_t next = 0;
        for (uint64_t index = 0; index < count; ++index) {
          const KeyRange keys = ShardKeys(rows, columns, {index, count});
          EXPECT_EQ(keys.first, next);
          EXPECT_EQ(keys.first % columns, 0U);
          EXPECT_EQ(keys.end % columns, 0U);
          // As even as whole rows allow.
          EXPECT_LE(keys.size() / columns, rows / count + 1);
          EXPECT_GE(keys.size() / columns, rows / count);
          next = keys.end;
        }
        EXPECT_EQ(next, rows * columns) << rows << " " << columns << " " << count;
      }
    }
  }
}

TEST(ShardKeysTest, HoldsAtTheLargestDataSets) {
  const uint64_t rows = INT64_MAX;
  // The last shard's index + 1 equals count, so its end is exactly rows, though the product takes
  // 127 bits.
  const KeyRange last = ShardKeys(rows, 1, {UINT64_MAX - 1, UINT64_MAX});
  EXPECT_EQ(last.end, rows);
  EXPECT_LE(last.size(), 1U);
  EXPECT_EQ(ShardKeys(rows, 1, {0, 2}).end, rows / 2);
}

}  // namespace
}  // namespace skewgen_keys
