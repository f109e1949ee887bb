// The ground truth of --truth: the likeliest keys of the distribution with the exact
// probability of each, as the library gives it, and their expected count in the
// data set, written as CSV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keys/source.h"
#include "skewgen/distributions.h"

namespace skewgen_keys {

// The min(m, number of keys that can be drawn) likeliest keys, likeliest first, ties
// in ascending order of key for a skew and in rank order for a key distribution (as
// MostLikely has them). A key that a skew never draws is not listed.
std::vector<skewgen::KeyProbability> LikeliestKeys(const Source& source, uint64_t m);

// The CSV text: a line "key,probability,expected_count", then a line for each key:
// the key, its probability (the shortest decimal that reads back as the same double)
// and probability x `keys`, the keys of the whole data set (the same for every
// shard), in plain decimal notation.
std::string TruthCsv(const std::vector<skewgen::KeyProbability>& likeliest, uint64_t keys);

}  // namespace skewgen_keys
