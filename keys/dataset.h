// The definition of a skewgen-keys data set, which makes its bytes the same whatever
// the threads and shards: rows x columns keys, read row by row, in consecutive blocks
// of kBlockKeys keys (the last one shorter), block i the first keys of the stream i
// of the seed. A shard I/K is the rows from floor(I x rows / K) up to
// floor((I + 1) x rows / K), so that the K shards are whole rows and, in order, the
// whole data set.
#pragma once

#include <cstdint>

#include "keys/number.h"

namespace skewgen_keys {

// Part of every data set's definition: never to change.
inline constexpr uint64_t kBlockKeys = uint64_t{1} << 16;

// The keys first .. end - 1 of the data set, by their index in it.
struct KeyRange {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t size() const { return end - first; }
};

// The first row of shard `index` of `count`; rows for index == count.
// REQUIRES: index <= count, count >= 1.
uint64_t ShardFirstRow(uint64_t rows, uint64_t index, uint64_t count);

// The keys of a shard of the data set of rows x columns keys.
// REQUIRES: rows x columns < 2^64, shard.index < shard.count.
KeyRange ShardKeys(uint64_t rows, uint64_t columns, Shard shard);

}  // namespace skewgen_keys
