/*
 * Cuts the rows at proportional points rounded down, so that each shard ends where the next
 * begins.
 */
#include "keys/dataset.h"

#include <cassert>

namespace skewgen_keys {

uint64_t ShardFirstRow(uint64_t rows, uint64_t index, uint64_t count) {
  assert(index <= count && count >= 1);
  __extension__ using Wide = unsigned __int128;
  // The product can pass 64 bits; 10 rows in 3 shards cut at 0, 3, 6, 10.
  return static_cast<uint64_t>(static_cast<Wide>(rows) * index / count);
}

KeyRange ShardKeys(uint64_t rows, uint64_t columns, Shard shard) {
  assert(shard.index < shard.count);
  return {ShardFirstRow(rows, shard.index, shard.count) * columns,
          ShardFirstRow(rows, shard.index + 1, shard.count) * columns};
}

}  // namespace skewgen_keys
