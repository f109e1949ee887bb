#include "keys/truth.h"

#include <algorithm>
#include <charconv>

namespace skewgen_keys {

namespace {

struct Candidate {
  int64_t value = 0;
  int64_t slots = 0;
};

// A skew's base values 0 .. bound - 1 that it did not skew, from `from` up, in order.
class BaseValues {
 public:
  BaseValues(const std::vector<int64_t>& skewed, int64_t bound) : skewed_(skewed), bound_(bound) {}

  // The first base value at or after v that is not skewed, or bound for none.
  int64_t FirstFrom(int64_t v) const {
    auto at = std::lower_bound(skewed_.begin(), skewed_.end(), v);
    while (v < bound_ && at != skewed_.end() && *at == v) {
      ++v;
      ++at;
    }
    return v;
  }

 private:
  const std::vector<int64_t>& skewed_;
  int64_t bound_;
};

std::vector<skewgen::KeyProbability> LikeliestOfSkew(const skewgen::Skew& skew, uint64_t m) {
  std::vector<Candidate> candidates;
  std::vector<int64_t> skewed;
  for (const skewgen::SkewedValue& entry : skew.skewed_values()) {
    skewed.push_back(entry.value);
    if (entry.slots > 0) candidates.push_back({entry.value, entry.slots});
  }
  std::sort(skewed.begin(), skewed.end());

  // The skew's blocks cover the corpus's first slots, so a base value that no block
  // names holds one of two slot counts: those below some value r one fewer than those
  // from r up. The likeliest of them are r, r + 1, ... bound - 1, then 0 .. r - 1.
  const int64_t bound = skew.bound();
  const BaseValues base(skewed, bound);
  const int64_t top = [&] {
    // The largest base value that is not skewed: its count is the larger one.
    for (int64_t v = bound - 1; v >= 0; --v) {
      if (!std::binary_search(skewed.begin(), skewed.end(), v)) return v;
    }
    return int64_t{-1};
  }();
  if (top >= 0) {
    const int64_t most = skew.Slots(top);
    int64_t low = 0;  // the first base value from which every one holds `most` slots
    int64_t high = top;
    while (low < high) {
      const int64_t middle = low + (high - low) / 2;
      if (skew.Slots(base.FirstFrom(middle)) == most) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    uint64_t taken = 0;
    for (const auto& [from, to] : {std::pair{low, bound}, std::pair{int64_t{0}, low}}) {
      for (int64_t v = base.FirstFrom(from); v < to && taken < m; v = base.FirstFrom(v + 1)) {
        const int64_t slots = skew.Slots(v);
        if (slots > 0) candidates.push_back({v, slots});
        ++taken;
      }
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.slots != b.slots ? a.slots > b.slots : a.value < b.value;
  });
  if (candidates.size() > m) candidates.resize(m);
  std::vector<skewgen::KeyProbability> likeliest;
  likeliest.reserve(candidates.size());
  for (const Candidate& c : candidates) likeliest.push_back({c.value, skew.Probability(c.value)});
  return likeliest;
}

}  // namespace

std::vector<skewgen::KeyProbability> LikeliestKeys(const Source& source, uint64_t m) {
  if (const auto* skew = std::get_if<skewgen::Skew>(&source)) return LikeliestOfSkew(*skew, m);
  const auto& distribution = std::get<skewgen::KeyDistribution>(source);
  std::vector<skewgen::KeyProbability> likeliest(
      std::min<uint64_t>(m, static_cast<uint64_t>(distribution.key_count())));
  likeliest.resize(distribution.MostLikely(likeliest));
  return likeliest;
}

std::string TruthCsv(const std::vector<skewgen::KeyProbability>& likeliest, uint64_t keys) {
  std::string text = "key,probability,expected_count\n";
  char buffer[400];
  for (const skewgen::KeyProbability& entry : likeliest) {
    char* end = std::to_chars(buffer, buffer + sizeof buffer, entry.key).ptr;
    *end++ = ',';
    end = std::to_chars(end, buffer + sizeof buffer, entry.probability).ptr;
    *end++ = ',';
    end = std::to_chars(end, buffer + sizeof buffer - 1,
                        entry.probability * static_cast<double>(keys), std::chars_format::fixed)
              .ptr;
    *end++ = '\n';
    text.append(buffer, end);
  }
  return text;
}

}  // namespace skewgen_keys
