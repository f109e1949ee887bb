// Fuzzes the library's public API: MakeSkew and MakeSkewFromMap over any bound and
// precision, the ground truth of what they make, and the draws of a Sampler and of
// SkewDistribution; then MakeHistogram over any listing, its ground truth and the
// draws of a KeySampler. A refusal must be the one the inputs call for; a skew's
// values must be a map's values in ascending order of share, laid block after block,
// and its slot counts those of the blocks; every value drawn must be one the skew
// holds. A histogram's probabilities must be its weights' shares, its ranks must
// follow them, and every key it draws must be one of probability above 0. Then a
// growing key sampler, Zipf or hotspot, through growths mixed with draws: every
// refusal the one its arguments call for, every key within the count, and the stream
// the same when drawn one key at a time.
//
// Input, read front to back (see byte_reader.h): a mode byte (seed or map, and the
// kinds of precision and bound), the precision, the bound, the seed or the map, then
// the draws: a seed, a stream, fills and single values, distribution draws; then the
// histogram: its kind, key count and rest, its entries, and its draws; then the
// growing sampler: a kind byte, its count, exponent or hot keys and share, seed,
// stream, and its steps (draws, fills, growths and inserts).
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "encode.h"
#include "fuzz/byte_reader.h"
#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

using skewgen::SkewMap;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Skews up to this many slots have the counts of all their base values summed.
constexpr int64_t kSummedLength = int64_t{1} << 20;

[[noreturn]] void Fail(const char* what, int64_t got, int64_t want) {
  std::fprintf(stderr, "api_fuzzer: %s: got %" PRId64 ", want %" PRId64 "\n", what, got, want);
  __builtin_trap();
}

void Check(bool ok, const char* what, int64_t got = 0, int64_t want = 0) {
  if (!ok) Fail(what, got, want);
}

bool SamePercent(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The decoded request.
struct Request {
  bool from_map = false;
  int64_t precision = 0;
  int64_t bound = 0;
  uint64_t skewseed = 0;
  SkewMap map;
};

int64_t DecodePrecision(ByteReader* input, int kind) {
  switch (kind) {
    case 0:
      return input->I64();
    case 1:
      return 10 + input->Byte() % 290;
    case 2: {
      constexpr int64_t kEdges[] = {9, 10, 299, 300, 0, -1, kInt64Min, kInt64Max};
      return kEdges[input->Byte() % 8];
    }
    default:
      return 10 + input->Byte() % 20;
  }
}

int64_t DecodeBound(ByteReader* input, int kind, int64_t precision) {
  const int64_t positive = std::max<int64_t>(precision, 1);
  switch (kind) {
    case 0:
      return input->I64();
    case 1:
      return 1 + input->U16() % 2000;
    case 2: {  // either side of the largest corpus
      const int64_t largest = kInt64Max / positive;
      const int64_t step = input->Byte() % 5 - 2;
      return step > kInt64Max - largest ? kInt64Max : largest + step;
    }
    case 3:
      return -(input->Byte() % 3);
    case 4:
      return input->Byte() % 2 == 0 ? kInt64Min : kInt64Max;
    case 5:
      return 1 + input->U32() % 100000;
    case 6:
      return 1 + input->Byte() % 20;
    default:  // about the longest row drawn from a table
      return std::max<int64_t>(1, (4096 + input->Byte() % 9 - 4) / positive);
  }
}

uint64_t DecodeSkewSeed(ByteReader* input) {
  switch (input->Byte() % 4) {
    case 0:
      return skewgen::kDefaultSkewSeed;
    case 1:
      return input->U64();
    case 2:
      return input->U16();
    default:  // rotates onto the sign bit
      return (uint64_t{1} << 58) | input->U32();
  }
}

int64_t DecodeKey(ByteReader* input, int64_t bound) {
  switch (input->Byte() % 6) {
    case 0:
      return bound > 0 ? static_cast<int64_t>(input->U64() % static_cast<uint64_t>(bound)) : 0;
    case 1:
      return -1 - input->Byte() % 10;
    case 2:
      return input->I64();
    case 3:  // the bound and the largest base value
      return input->Byte() % 2 == 0 || bound == kInt64Min ? bound : bound - 1;
    case 4:
      return input->Byte() % 2 == 0 ? kInt64Min : kInt64Max;
    default:
      return input->Byte() % 20;
  }
}

// `length` is the corpus's, or a stand-in where there is none.
double DecodeShare(ByteReader* input, double length) {
  switch (input->Byte() % 12) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return std::numeric_limits<double>::quiet_NaN();
    case 3:
      return input->Byte() % 2 == 0 ? std::numeric_limits<double>::infinity()
                                    : -std::numeric_limits<double>::infinity();
    case 4:
      return input->Double();
    case 5:  // the shares of a seed's map are of this size
      return static_cast<double>(1 + input->Byte()) / 1000.0;
    case 6:
      return -static_cast<double>(1 + input->Byte()) / 1000.0;
    case 7:  // a whole number of slots, or a half
      return (static_cast<double>(input->U16()) + (input->Byte() % 2) * 0.5) / length;
    case 8:
      return 1.0 + input->Byte() / 100.0;
    case 9:
      return input->Byte() % 2 == 0 ? DBL_MAX : std::numeric_limits<double>::denorm_min();
    case 10:
      return 1.0;
    default:
      return 0.5;
  }
}

Request DecodeRequest(ByteReader* input) {
  const uint8_t mode = input->Byte();
  Request request;
  request.from_map = (mode & 1) != 0;
  request.precision = DecodePrecision(input, (mode >> 1) % 4);
  request.bound = DecodeBound(input, (mode >> 3) % 8, request.precision);
  if (!request.from_map) {
    request.skewseed = DecodeSkewSeed(input);
    return request;
  }
  int64_t length = 0;
  const bool valid = !__builtin_mul_overflow(request.bound, request.precision, &length) &&
                     request.bound > 0 && request.precision > 0;
  const double l = valid ? static_cast<double>(length) : 1000.0;
  const int entries = input->Byte() % 13;
  for (int i = 0; i < entries; ++i) {
    const int64_t key = DecodeKey(input, request.bound);
    request.map[key] = DecodeShare(input, l);
  }
  return request;
}

// The blocks a skew's applied values lay over the corpus, from slot 0 on, each
// starting on the last slot of the one before; slots past the last block keep their
// base values.
class Blocks {
 public:
  Blocks(int64_t bound, int64_t precision) : bound_(bound), length_(bound * precision) {}

  // Returns false where the block of `percent` would run past the corpus's end.
  bool Lay(int64_t value, double percent) {
    const double k = std::round(static_cast<double>(length_) * percent);
    const int64_t s = next_;
    int64_t last = s;
    if (k >= 9223372036854775808.0) return false;
    // NaN and large negative k write one slot, as every k of 0 or less does.
    if (k >= 1) {
      const auto whole = static_cast<int64_t>(k);
      if (whole > length_ - s) return false;
      last = std::min(s + whole, length_ - 1);
    }
    blocks_.push_back({value, s, last});
    next_ = last;
    return true;
  }

  // The slots that hold `value` once every block is laid.
  int64_t Count(int64_t value) const {
    int64_t count = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].value != value) continue;
      // Each block but the last gives up its last slot to the next one.
      count += i + 1 < blocks_.size() ? blocks_[i + 1].first - blocks_[i].first
                                      : blocks_[i].last - blocks_[i].first + 1;
    }
    if (value >= 0 && value < bound_) {
      // Of the slots tail() .. length-1, those p with p mod bound = value.
      const int64_t before = tail() - 1;
      const int64_t precision = length_ / bound_;
      count += precision - (before < value ? 0 : (before - value) / bound_ + 1);
    }
    return count;
  }

  // The value in `slot` once every block is laid: that of the last block that
  // covers it, or its base value.
  int64_t ValueAt(int64_t slot) const {
    const auto after = std::partition_point(
        blocks_.begin(), blocks_.end(), [slot](const Block& block) { return block.first <= slot; });
    if (after != blocks_.begin() && std::prev(after)->last >= slot) return std::prev(after)->value;
    return slot % bound_;
  }

  // The first slot past the last block.
  int64_t tail() const { return blocks_.empty() ? 0 : blocks_.back().last + 1; }

  int64_t Min() const {
    int64_t least = kInt64Max;
    for (const Block& block : blocks_) {
      if (Count(block.value) > 0) least = std::min(least, block.value);
    }
    if (tail() < length_) least = std::min(least, length_ - tail() >= bound_ ? 0 : tail() % bound_);
    return least;
  }

  int64_t Max() const {
    int64_t most = kInt64Min;
    for (const Block& block : blocks_) {
      if (Count(block.value) > 0) most = std::max(most, block.value);
    }
    // The corpus ends with a whole repetition, on bound - 1.
    if (tail() < length_) most = std::max(most, bound_ - 1);
    return most;
  }

  int64_t next() const { return next_; }

 private:
  struct Block {
    int64_t value;
    int64_t first;
    int64_t last;
  };

  int64_t bound_;
  int64_t length_;
  int64_t next_ = 0;
  std::vector<Block> blocks_;
};

// Whether the walk over the map's shares collects keys of share `percent`: every
// share that differs from the one before it in ascending order, NaN first, with 0
// before them all. So never NaN, and 0 only after a NaN or a negative share.
bool Collected(double percent, const SkewMap& map) {
  if (std::isnan(percent)) return false;
  if (percent != 0.0) return true;
  return std::ranges::any_of(
      map, [](const auto& entry) { return std::isnan(entry.second) || entry.second < 0.0; });
}

// The skew's applied values against the map: collected values, each once, in
// ascending order of share, laid until the first that runs past the end.
Blocks CheckApplied(const skewgen::Skew& skew, const SkewMap& map) {
  Blocks blocks(skew.bound(), skew.precision());
  std::set<int64_t> applied;
  double previous = -std::numeric_limits<double>::infinity();
  for (const skewgen::SkewedValue& skewed : skew.skewed_values()) {
    const auto found = map.find(skewed.value);
    Check(found != map.end(), "a skewed value not in the map", skewed.value, 0);
    Check(SamePercent(skewed.percent, found->second), "a skewed value's share", skewed.value,
          skewed.value);
    Check(Collected(skewed.percent, map), "a value applied that is to be left out", skewed.value,
          skewed.value);
    Check(applied.insert(skewed.value).second, "a value applied twice", skewed.value, skewed.value);
    Check(skewed.percent >= previous, "shares applied out of order", skewed.value, skewed.value);
    previous = skewed.percent;
    Check(blocks.Lay(skewed.value, skewed.percent), "a value applied past the corpus's end",
          skewed.value, blocks.next());
  }
  // What is left must start with a value that runs past the end.
  std::optional<double> least_left;
  for (const auto& [value, percent] : map) {
    if (applied.contains(value) || !Collected(percent, map)) continue;
    if (!least_left || percent < *least_left) least_left = percent;
  }
  if (least_left) {
    Check(*least_left >= previous, "a smaller share left out", 0, 0);
    Blocks tried = blocks;
    Check(!tried.Lay(0, *least_left), "a value left out that fits", blocks.next(), 0);
  }
  for (const skewgen::SkewedValue& skewed : skew.skewed_values()) {
    Check(skewed.slots == blocks.Count(skewed.value), "a skewed value's slots", skewed.slots,
          blocks.Count(skewed.value));
  }
  return blocks;
}

void CheckCounts(const skewgen::Skew& skew, const Blocks& blocks) {
  const int64_t bound = skew.bound();
  const auto check = [&](int64_t value) {
    Check(skew.Slots(value) == blocks.Count(value), "Slots", skew.Slots(value),
          blocks.Count(value));
  };
  for (const skewgen::SkewedValue& skewed : skew.skewed_values()) check(skewed.value);
  // The base values at the edges, and about where the blocks end.
  const int64_t tail = blocks.tail();
  for (const int64_t value :
       {int64_t{0}, bound / 2, bound - 1, tail % bound, tail == 0 ? bound - 1 : (tail - 1) % bound,
        int64_t{-1}, bound, kInt64Min, kInt64Max}) {
    check(value);
  }
  Check(skew.min() == blocks.Min(), "min", skew.min(), blocks.Min());
  Check(skew.max() == blocks.Max(), "max", skew.max(), blocks.Max());
  if (skew.length() > kSummedLength) return;

  // Every value that can occur: the base values and the skewed ones.
  int64_t sum = 0;
  for (int64_t value = 0; value < bound; ++value) {
    check(value);
    sum += skew.Slots(value);
  }
  for (const skewgen::SkewedValue& skewed : skew.skewed_values()) {
    if (skewed.value < 0 || skewed.value >= bound) sum += skew.Slots(skewed.value);
  }
  Check(sum == skew.length(), "slot counts do not add up", sum, skew.length());
}

void CheckDrawn(const skewgen::Skew& skew, int64_t value) {
  Check(skew.Slots(value) > 0, "drawn a value no slot holds", value, 0);
  Check(value >= skew.min() && value <= skew.max(), "drawn a value out of range", value,
        skew.min());
}

__extension__ using Product = unsigned __int128;

// A stream's values as the library defines them, worked out slot by slot from the
// engine's words: a row of up to 4096 slots takes a batch of slots from each word
// accepted, the digits of one draw from 0 .. length^batch - 1; a longer one takes the
// slot of Skew::DrawFrom.
class ModelStream {
 public:
  ModelStream(const skewgen::Skew& skew, const Blocks& blocks, uint64_t seed, uint64_t stream)
      : skew_(skew), blocks_(blocks), engine_(seed, stream) {
    length_ = static_cast<uint64_t>(skew.length());
    short_ = skew.length() <= 4096;
    power_ = length_;
    while (short_ && batch_ < 8 && power_ <= UINT64_MAX / length_) {
      power_ *= length_;
      ++batch_;
    }
  }

  int64_t Next() {
    if (!short_) {
      int64_t value = 0;
      while (!DrawFrom(engine_(), &value)) {
      }
      return value;
    }
    if (left_ == 0) {
      uint64_t x = 0;
      do {
        x = engine_();
      } while (x * power_ < (0 - power_) % power_);
      low_ = x;
      left_ = batch_;
    }
    const Product product = static_cast<Product>(low_) * length_;
    low_ = static_cast<uint64_t>(product);
    --left_;
    return blocks_.ValueAt(static_cast<int64_t>(product >> 64));
  }

  // Skew::DrawFrom's slot: x * bound = base * 2^64 + r, r * precision = rep * 2^64 +
  // low, turned down where low < 2^64 mod length, else slot rep * bound + base.
  bool DrawFrom(uint64_t x, int64_t* value) const {
    const auto bound = static_cast<uint64_t>(skew_.bound());
    const Product first = static_cast<Product>(x) * bound;
    const Product second = static_cast<Product>(static_cast<uint64_t>(first)) *
                           static_cast<uint64_t>(skew_.precision());
    if (static_cast<uint64_t>(second) < (0 - length_) % length_) return false;
    const auto slot =
        static_cast<uint64_t>(second >> 64) * bound + static_cast<uint64_t>(first >> 64);
    *value = blocks_.ValueAt(static_cast<int64_t>(slot));
    return true;
  }

 private:
  const skewgen::Skew& skew_;
  const Blocks& blocks_;
  skewgen::Engine engine_;
  uint64_t length_ = 0;
  bool short_ = false;
  uint64_t power_ = 0;
  size_t batch_ = 1;
  uint64_t low_ = 0;
  size_t left_ = 0;
};

void CheckDraws(ByteReader* input, const skewgen::Skew& skew, const Blocks& blocks) {
  const uint64_t seed = input->U64();
  const uint64_t stream = input->Byte() % 4 == 0 ? input->U64() : input->Byte();
  skewgen::Sampler sampler(skew, seed, stream);
  std::vector<int64_t> drawn;
  const int draws = input->Byte() % 8;
  for (int i = 0; i < draws; ++i) {
    const uint8_t kind = input->Byte();
    if (kind % 3 == 0) {
      drawn.push_back(sampler.Next());
      continue;
    }
    const size_t count = kind % 3 == 1 ? input->Byte() % 64 : input->U16() % 1024;
    if (kind / 3 % 2 == 1) {  // one at a time, by Draw's cursor
      sampler.Draw([&](auto& draws) {
        for (size_t j = 0; j < count; ++j) drawn.push_back(draws.Next());
      });
      continue;
    }
    std::vector<int64_t> fill(count);
    sampler.Fill(fill);
    drawn.insert(drawn.end(), fill.begin(), fill.end());
  }
  for (const int64_t value : drawn) CheckDrawn(skew, value);

  // However the stream was cut into draws, its values are those of one fill.
  skewgen::Sampler whole(skew, seed, stream);
  std::vector<int64_t> again(drawn.size());
  whole.Fill(again);
  ModelStream model(skew, blocks, seed, stream);
  for (size_t i = 0; i < drawn.size(); ++i) {
    Check(drawn[i] == again[i], "a stream cut into draws differs", drawn[i], again[i]);
    const int64_t want = model.Next();
    Check(drawn[i] == want, "a stream's value is not its slot's", drawn[i], want);
  }

  const skewgen::SkewDistribution distribution(skew);
  Check(distribution.min() == skew.min() && distribution.max() == skew.max(), "distribution range",
        distribution.min(), skew.min());
  skewgen::Engine engine(seed, stream);
  const int singles = input->Byte() % 16;
  for (int i = 0; i < singles; ++i) CheckDrawn(skew, distribution(engine));

  // Draws from random words of the input, against their slots.
  const int words = input->Byte() % 16;
  for (int i = 0; i < words; ++i) {
    const uint64_t x = input->U64();
    int64_t got = 0;
    int64_t want = 0;
    const bool drawn_from = skew.DrawFrom(x, &got);
    Check(drawn_from == model.DrawFrom(x, &want), "DrawFrom turned down another word",
          static_cast<int64_t>(x), drawn_from ? 1 : 0);
    Check(!drawn_from || got == want, "DrawFrom's value is not its slot's", got, want);
  }
}

int64_t DecodeKeyCount(ByteReader* input) {
  switch (input->Byte() % 5) {
    case 0:
      return 1 + input->Byte() % 64;
    case 1:  // about the Zipf table's head
      return 65536 + input->Byte() - 128;
    case 2:
      return input->I64();
    case 3:
      return kInt64Max - input->Byte() % 4;
    default:
      return 1 + input->U32() % 10000000;
  }
}

double DecodeExponent(ByteReader* input) {
  switch (input->Byte() % 3) {
    case 0:
      return input->Double();
    case 1:
      return 0.05 + input->Byte() / 64.0;
    default:
      return input->Byte() % 2 == 0 ? 1.0 : 0.99;
  }
}

// Fills keys with `count` of the sampler's draws, by fills or one at a time.
void GrowingDraws(skewgen::GrowingKeySampler* sampler, size_t count, bool one_at_a_time,
                  std::vector<int64_t>* keys) {
  std::vector<int64_t> fill(count);
  if (one_at_a_time) {
    for (int64_t& key : fill) key = sampler->Next();
  } else {
    sampler->Fill(fill);
  }
  keys->insert(keys->end(), fill.begin(), fill.end());
}

void CheckGrowth(ByteReader* input) {
  if (input->empty()) return;
  const uint8_t kind = input->Byte();
  const bool zipf = (kind & 1) == 0;
  const auto likeliest = (kind & 2) == 0 ? skewgen::KeyAge::kOldest : skewgen::KeyAge::kNewest;
  const std::optional<uint64_t> scramble =
      (kind & 4) != 0 ? std::optional<uint64_t>(input->U16()) : std::nullopt;
  const int64_t n = DecodeKeyCount(input);
  const double s = zipf ? DecodeExponent(input) : 0.0;
  const int64_t hot = zipf ? 0 : (input->Byte() % 2 == 0 ? 1 + input->Byte() % 8 : input->I64());
  const double share =
      zipf ? 0.0 : (input->Byte() % 2 == 0 ? input->Byte() / 255.0 : input->Double());
  const uint64_t seed = input->U64();
  const uint64_t stream = input->Byte();
  const auto make = [&] {
    return zipf ? skewgen::MakeGrowingZipf(n, s, seed, stream, likeliest, scramble)
                : skewgen::MakeGrowingHotspot(n, hot, share, seed, stream, likeliest, scramble);
  };
  skewgen::GrowingKeySamplerResult made = make();
  const bool refused =
      n < 1 || (zipf && !(s > 0 && std::isfinite(s))) ||
      (!zipf && (hot < 1 || hot > n || !(share >= 0 && share <= 1) || (hot == n && share != 1))) ||
      (scramble && likeliest == skewgen::KeyAge::kNewest);
  Check(made.sampler.has_value() == !made.error, "a sampler and an error, or neither");
  if (refused || !made.sampler) {
    Check(
        refused == !made.sampler.has_value() || made.error.code == skewgen::ErrorCode::kOutOfMemory,
        "a growing sampler refused otherwise than its arguments call for", n, refused ? 1 : 0);
    return;
  }
  skewgen::GrowingKeySampler sampler = *std::move(made.sampler);
  skewgen::GrowingKeySampler one = *make().sampler;  // the same steps, one key at a time
  std::vector<int64_t> keys;
  std::vector<int64_t> by_one;
  const int steps = input->Byte() % 16;
  for (int i = 0; i < steps; ++i) {
    const uint8_t step = input->Byte();
    const int64_t before = sampler.key_count();
    switch (step % 4) {
      case 0:
      case 1: {
        const size_t count = step % 4 == 0 ? input->Byte() % 64 : input->U16() % 2048;
        GrowingDraws(&sampler, count, false, &keys);
        GrowingDraws(&one, count, true, &by_one);
        for (size_t k = keys.size() - count; k < keys.size(); ++k) {
          Check(keys[k] >= 0 && keys[k] < before, "a key outside the count", keys[k], before);
          Check(sampler.Probability(keys[k]) > 0 || zipf, "a hotspot key of no probability",
                keys[k], before);
        }
        break;
      }
      case 2: {
        const int64_t delta = input->Byte() % 2 == 0 ? input->U32() % 100000 : -1;
        const int64_t to = delta < 0 ? input->I64() : before + std::min(delta, kInt64Max - before);
        const skewgen::Error error = sampler.Grow(to);
        Check(one.Grow(to).code == error.code, "growths of twins differ", to, before);
        if (to < before) {
          Check(error.code == skewgen::ErrorCode::kKeyCountShrinks, "a shrink not refused", to,
                before);
        } else {
          Check(!error || error.code == skewgen::ErrorCode::kOutOfMemory, "a growth refused", to,
                before);
        }
        Check(sampler.key_count() == (error ? before : to), "the count after a growth",
              sampler.key_count(), to);
        break;
      }
      default: {
        const skewgen::Error error = sampler.Insert();
        Check(one.Insert().code == error.code, "inserts of twins differ", before, 0);
        Check((before == kInt64Max) == (error.code == skewgen::ErrorCode::kKeyCountOutOfRange),
              "an insert refused otherwise", before, 0);
        break;
      }
    }
    Check(sampler.key_count() == one.key_count(), "twins' counts differ", sampler.key_count(),
          one.key_count());
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    Check(keys[k] == by_one[k], "a fill differs from draws one at a time", keys[k], by_one[k]);
  }
  // The ground truth at the count: the likeliest keys in order, within the count.
  std::vector<skewgen::KeyProbability> top(4);
  const size_t got = sampler.MostLikely(top);
  for (size_t k = 0; k < got; ++k) {
    Check(top[k].key == sampler.KeyOfRank(static_cast<int64_t>(k)), "MostLikely's key", top[k].key,
          sampler.KeyOfRank(static_cast<int64_t>(k)));
    Check(k == 0 || top[k].probability <= top[k - 1].probability, "MostLikely's order",
          static_cast<int64_t>(k), 0);
  }
}

// The skew's part of an input.
void FuzzSkew(ByteReader& input) {
  const Request request = DecodeRequest(&input);
  const skewgen::SkewResult result =
      request.from_map ? skewgen::MakeSkewFromMap(request.map, request.bound, request.precision)
                       : skewgen::MakeSkew(request.skewseed, request.bound, request.precision);

  const bool bound_too_small = request.bound < 1;
  const bool precision_out = request.precision < 10 || request.precision > 299;
  __extension__ using Wide = __int128;
  const bool too_large =
      static_cast<Wide>(request.bound) * static_cast<Wide>(request.precision) > kInt64Max;
  Check(result.skew.has_value() == !result.error, "a skew and an error, or neither");
  const std::string_view refusal = result.error.message;
  if (bound_too_small || precision_out || too_large) {
    Check(!result.skew, "made a skew the inputs refuse", request.bound, request.precision);
    Check((refusal == skewgen::kBoundTooSmall && bound_too_small) ||
              (refusal == skewgen::kPrecisionOutOfRange && precision_out) ||
              (refusal == skewgen::kCorpusTooLarge && too_large),
          "refused with the wrong message", request.bound, request.precision);
    return;
  }
  if (request.from_map) {
    // A map's share out of 0 .. 1 is refused, naming the one of least value.
    std::optional<int64_t> out_of_range;
    for (const auto& [value, share] : request.map) {
      if (!(share >= 0.0 && share <= 1.0) && (!out_of_range || value < *out_of_range)) {
        out_of_range = value;
      }
    }
    if (out_of_range) {
      Check(result.error.code == skewgen::ErrorCode::kShareOutOfRange &&
                refusal == skewgen::kShareOutOfRange && result.error.value == *out_of_range,
            "a share out of range not refused", *out_of_range, result.error.value);
      return;
    }
    if (result.error.code == skewgen::ErrorCode::kSkewDoesNotFit) {
      const auto found = request.map.find(result.error.value);
      Check(refusal == skewgen::kSkewDoesNotFit && found != request.map.end() &&
                SamePercent(found->second, result.error.share),
            "an overrun that names no entry of the map", result.error.value, 0);
      return;
    }
  }
  if (!result.skew) {
    Check(refusal == skewgen::kOutOfMemory, "refused inputs that make a skew", request.bound,
          request.precision);
    return;
  }

  const skewgen::Skew& skew = *result.skew;
  Check(skew.bound() == request.bound && skew.precision() == request.precision, "bound",
        skew.bound(), request.bound);
  Check(skew.length() == request.bound * request.precision, "length", skew.length(),
        request.bound * request.precision);
  const SkewMap map = request.from_map ? request.map
                                       : encode(request.skewseed, request.bound,
                                                static_cast<uint64_t>(request.precision));
  const Blocks blocks = CheckApplied(skew, map);
  CheckCounts(skew, blocks);
  CheckDraws(&input, skew, blocks);
}

// A histogram's weight: of any size, or out of range.
double DecodeWeight(ByteReader* input) {
  switch (input->Byte() % 10) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return std::numeric_limits<double>::quiet_NaN();
    case 3:
      return input->Byte() % 2 == 0 ? std::numeric_limits<double>::infinity() : -1.0;
    case 4:
      return input->Double();
    case 5:  // the extremes of the doubles
      return input->Byte() % 2 == 0 ? DBL_MAX : std::numeric_limits<double>::denorm_min();
    case 6:
      return std::ldexp(1.0 + input->Byte(), input->Byte() % 200 - 100);
    default:  // counts, as a trace's
      return static_cast<double>(input->U16());
  }
}

// The index of the entry that names the least key listed twice: its second listing.
std::optional<size_t> ListedTwice(const std::vector<int64_t>& keys) {
  std::optional<size_t> twice;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto first =
        static_cast<size_t>(std::find(keys.begin(), keys.end(), keys[i]) - keys.begin());
    const bool second = first < i && std::find(keys.begin() + static_cast<ptrdiff_t>(first) + 1,
                                               keys.begin() + static_cast<ptrdiff_t>(i),
                                               keys[i]) == keys.begin() + static_cast<ptrdiff_t>(i);
    if (second && (!twice || keys[i] < keys[*twice])) twice = i;
  }
  return twice;
}

// Checks a histogram's ground truth: each listed key's probability its weight's share
// within the contract's bound and Probability's rounding, an unlisted key's its share
// of the rest; the likeliest ranks distinct keys in order of probability, ties in key
// order, as MostLikely gives them.
void CheckHistogram(ByteReader& input, const skewgen::KeyDistribution& histogram,
                    const std::vector<int64_t>& keys, const std::vector<double>& weights, int64_t n,
                    double rest) {
  Check(histogram.key_count() == n, "histogram key count", histogram.key_count(), n);
  long double total = 0;
  long double largest = 0;
  for (const double w : weights) {
    total += w;
    largest = std::max<long double>(largest, w);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const long double got = histogram.Probability(keys[i]);
    if (rest == 1 || total == 0) {
      Check(got == 0, "a listed key drawn where the rest takes every draw", keys[i]);
      continue;
    }
    const long double want = (1 - static_cast<long double>(rest)) * weights[i] / total;
    // A share that the largest weight's scale takes out of the doubles' range may be lost.
    if (want < 0x1p-1000L || weights[i] < largest * 0x1p-1000L) {
      Check(got <= 0x1p-990L, "a share beyond the doubles' range drawn", keys[i]);
      continue;
    }
    Check(std::fabs(got - want) <= want * 0x1p-47L, "histogram probability", keys[i]);
  }
  const int64_t unlisted = n - static_cast<int64_t>(keys.size());
  if (unlisted > 0) {
    const auto probe = static_cast<int64_t>(input.U64() % static_cast<uint64_t>(n));
    if (std::find(keys.begin(), keys.end(), probe) == keys.end()) {
      const long double want = rest / static_cast<long double>(unlisted);
      const long double got = histogram.Probability(probe);
      Check(want < 0x1p-1000L ? got <= 0x1p-990L : std::fabs(got - want) <= want * 0x1p-47L,
            "unlisted probability", probe);
    }
  }
  Check(histogram.Probability(-1) == 0 && (n == kInt64Max || histogram.Probability(n) == 0),
        "probability outside the keys");
  std::vector<skewgen::KeyProbability> top(static_cast<size_t>(std::min<int64_t>(n, 80)));
  Check(histogram.MostLikely(top) == top.size(), "most likely count");
  std::set<int64_t> ranked;
  for (size_t r = 0; r < top.size(); ++r) {
    const int64_t key = histogram.KeyOfRank(static_cast<int64_t>(r));
    Check(top[r].key == key, "rank's key", top[r].key, key);
    Check(top[r].probability == histogram.Probability(key), "rank's probability", key);
    Check(ranked.insert(key).second, "a key of two ranks", key);
    if (r > 0) {
      Check(top[r].probability < top[r - 1].probability ||
                (top[r].probability == top[r - 1].probability && key > top[r - 1].key),
            "ranks out of order", key, top[r - 1].key);
    }
  }
  const int64_t last = histogram.KeyOfRank(n - 1);
  Check(last >= 0 && last < n, "last rank's key", last, n);
}

// The histogram's part of an input: its refusal must be the first that the contract
// lists for it; what it makes, its weights' shares, ranked, and drawn from them alone.
void FuzzHistogram(ByteReader& input) {
  const uint8_t kind = input.Byte();
  const bool ranged = (kind & 1) != 0;
  int64_t n = 0;
  double rest = 0.0;
  if (ranged) {
    n = DecodeBound(&input, (kind >> 1) % 8, 1);
    rest = input.Byte() % 3 == 0 ? DecodeShare(&input, 1000.0) : 0.5;
  }
  const int entries = input.Byte() % 40;
  std::vector<int64_t> keys;
  std::vector<double> weights;
  for (int i = 0; i < entries; ++i) {
    keys.push_back(DecodeKey(&input, ranged ? n : 1 + input.Byte() % 50));
    weights.push_back(DecodeWeight(&input));
  }
  if (entries > 0 && (kind & 0x80) != 0 && input.Byte() % 8 == 0) weights.pop_back();
  const skewgen::KeyDistributionResult made = ranged
                                                  ? skewgen::MakeHistogram(keys, weights, n, rest)
                                                  : skewgen::MakeHistogram(keys, weights);
  Check(made.distribution.has_value() == !made.error, "a histogram and an error, or neither");
  using skewgen::ErrorCode;
  const auto refused = [&made](ErrorCode code) {
    Check(!made.distribution && made.error.code == code &&
              made.error.message == skewgen::ErrorMessage(code),
          "histogram refused otherwise", static_cast<int64_t>(made.error.code),
          static_cast<int64_t>(code));
  };
  const auto refused_entry = [&](ErrorCode code, size_t i) {
    refused(code);
    Check(made.error.value == keys[i] && (SamePercent(made.error.share, weights[i]) ||
                                          (std::isnan(made.error.share) && std::isnan(weights[i]))),
          "histogram refusal names another entry", made.error.value, keys[i]);
  };
  if (ranged && n < 1) return refused(ErrorCode::kKeyCountOutOfRange);
  if (ranged && !(rest >= 0 && rest <= 1)) return refused(ErrorCode::kRestOutOfRange);
  if (keys.size() != weights.size()) return refused(ErrorCode::kKeysWeightsMismatch);
  const int64_t limit = ranged ? n : kInt64Max;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] < 0 || keys[i] >= limit) return refused_entry(ErrorCode::kKeyOutOfRange, i);
    if (!(weights[i] >= 0) || !std::isfinite(weights[i])) {
      return refused_entry(ErrorCode::kWeightOutOfRange, i);
    }
  }
  if (const std::optional<size_t> twice = ListedTwice(keys)) {
    return refused_entry(ErrorCode::kKeyListedTwice, *twice);
  }
  if (!ranged) n = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end()) + 1;
  if (rest > 0 && static_cast<int64_t>(keys.size()) == n) {
    return refused(ErrorCode::kNoKeysRemain);
  }
  const bool all_zero =
      std::all_of(weights.begin(), weights.end(), [](double w) { return w == 0; });
  if (all_zero && rest < 1) return refused(ErrorCode::kAllWeightsZero);
  if (!made.distribution) return refused(ErrorCode::kOutOfMemory);

  const skewgen::KeyDistribution& histogram = *made.distribution;
  CheckHistogram(input, histogram, keys, weights, n, rest);
  // Draws: one stream however it is cut, each key one of probability above 0.
  const uint64_t seed = input.U64();
  const uint64_t stream = input.Byte();
  skewgen::KeySampler sampler(histogram, seed, stream);
  std::vector<int64_t> drawn;
  const int draws = input.Byte() % 6;
  for (int i = 0; i < draws; ++i) {
    if (input.Byte() % 2 == 0) {
      drawn.push_back(sampler.Next());
      continue;
    }
    std::vector<int64_t> fill(input.Byte() % 200);
    sampler.Fill(fill);
    drawn.insert(drawn.end(), fill.begin(), fill.end());
  }
  skewgen::KeySampler whole(histogram, seed, stream);
  std::vector<int64_t> again(drawn.size());
  whole.Fill(again);
  for (size_t i = 0; i < drawn.size(); ++i) {
    Check(drawn[i] == again[i], "a histogram's stream cut into draws differs", drawn[i], again[i]);
    Check(drawn[i] >= 0 && drawn[i] < n && histogram.Probability(drawn[i]) > 0,
          "a key drawn that the histogram never draws", drawn[i], n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  FuzzSkew(input);
  FuzzHistogram(input);
  CheckGrowth(&input);
  return 0;
}
