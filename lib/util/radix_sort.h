// A stable sort of records by an unsigned 64-bit key, in least-significant-digit
// passes over the bits where the keys differ: for many records, a few passes over
// memory in place of a comparison sort's n log n comparisons.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace util {

// Sorts `items` in ascending order of key(item), which returns a uint64_t; records
// of equal keys keep their order. `scratch` is reused as the passes' other buffer
// and left with unspecified records. Takes one pass over the records to count and
// about (significant bits of the keys' range) / 10 to move them.
template <class T, class Key>
void RadixSortBy(std::vector<T>* items, std::vector<T>* scratch, Key key) {
  // A few records are sorted sooner than the passes' counts are cleared.
  if (items->size() < 256) {
    std::stable_sort(items->begin(), items->end(),
                     [&key](const T& a, const T& b) { return key(a) < key(b); });
    return;
  }
  uint64_t least = UINT64_MAX;
  uint64_t most = 0;
  for (const T& item : *items) {
    least = std::min(least, key(item));
    most = std::max(most, key(item));
  }
  const auto width = static_cast<int>(std::bit_width(most - least));
  // 1024 buckets a pass: passes of 11 bits, whose scatter writes to twice as many
  // places at once, were slower for the same number of passes at 30 and at 57 bits.
  constexpr int kDigitBits = 10;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  const int passes = (width + kDigitBits - 1) / kDigitBits;
  // Every pass's counts from one read of the records.
  std::vector<size_t> starts(static_cast<size_t>(passes) * kDigits);
  for (const T& item : *items) {
    const uint64_t k = key(item) - least;
    for (int pass = 0; pass < passes; ++pass) {
      ++starts[static_cast<size_t>(pass) * kDigits + ((k >> (pass * kDigitBits)) & (kDigits - 1))];
    }
  }
  scratch->resize(items->size());
  for (int pass = 0; pass < passes; ++pass) {
    size_t* const start = &starts[static_cast<size_t>(pass) * kDigits];
    // A digit that every record has moves nothing.
    if (start[(key(items->front()) - least) >> (pass * kDigitBits) & (kDigits - 1)] ==
        items->size()) {
      continue;
    }
    size_t sum = 0;
    for (size_t d = 0; d < kDigits; ++d) {
      const size_t n = start[d];
      start[d] = sum;
      sum += n;
    }
    const int shift = pass * kDigitBits;
    for (const T& item : *items) {
      (*scratch)[start[((key(item) - least) >> shift) & (kDigits - 1)]++] = item;
    }
    items->swap(*scratch);
  }
}

}  // namespace util
