#include "lib/util/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Record {
  uint64_t key;
  size_t place;  // where it was before the sort, which tells a stable sort
  bool operator==(const Record&) const = default;
};

// As a stable comparison sort has them, for keys that are all equal, that differ
// only in high digits (passes that move nothing), that span all 64 bits, and that
// repeat often; on either side of the size where the passes take over.
TEST(RadixSortTest, OrdersAsAStableSort) {
  std::mt19937_64 random(11);
  const auto all_equal = [](uint64_t) { return uint64_t{42}; };
  const auto high_only = [](uint64_t r) { return (r % 3) << 60 | 5; };
  const auto any = [](uint64_t r) { return r; };
  const auto repeated = [](uint64_t r) { return UINT64_MAX - r % 7; };
  for (const size_t size : {size_t{0}, size_t{255}, size_t{256}, size_t{5000}}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<Record> records;
      for (size_t i = 0; i < size; ++i) {
        const uint64_t r = random();
        const uint64_t key = shape == 0   ? all_equal(r)
                             : shape == 1 ? high_only(r)
                             : shape == 2 ? any(r)
                                          : repeated(r);
        records.push_back({key, i});
      }
      std::vector<Record> expected = records;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Record& a, const Record& b) { return a.key < b.key; });
      std::vector<Record> scratch;
      util::RadixSortBy(&records, &scratch, [](const Record& r) { return r.key; });
      EXPECT_EQ(records, expected) << size << " records of shape " << shape;
    }
  }
}

}  // namespace
