// skewgen's named key distributions over the keys 0 .. n - 1, beside the seed's
// skew: Zipf's law and the hotspot, optionally with the keys scrambled by a seeded
// bijection, and the histogram of weighted keys, with their exact ground truth, drawn
// in the library's streams.
//
//   auto [zipf, error] = skewgen::MakeZipf(/*n=*/1000000000, /*s=*/0.99);
//   if (error) { /* error.message says why */ }
//   skewgen::KeySampler sampler(*zipf, /*seed=*/42, /*stream=*/0);
//   std::vector<int64_t> keys(1000000);
//   sampler.Fill(keys);                       // key 0 comes up about 4.2 % of the time
//   double p = zipf->Probability(0);          // 1 / H(10^9, 0.99) = 0.04236...
//
// What a (distribution, seed, stream) draws is fixed for every release of the same
// major version, on every machine, however the stream is drawn (one value at a
// time, or fills of any sizes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "skewgen/skewgen.h"

namespace skewgen {

// The refusals of MakeZipf and MakeHotspot, each the message of the ErrorCode of the
// same name.
inline constexpr std::string_view kKeyCountOutOfRange =
    ErrorMessage(ErrorCode::kKeyCountOutOfRange);
inline constexpr std::string_view kExponentOutOfRange =
    ErrorMessage(ErrorCode::kExponentOutOfRange);
inline constexpr std::string_view kHotKeysOutOfRange = ErrorMessage(ErrorCode::kHotKeysOutOfRange);
inline constexpr std::string_view kHotShareOutOfRange =
    ErrorMessage(ErrorCode::kHotShareOutOfRange);
inline constexpr std::string_view kAllHotShare = ErrorMessage(ErrorCode::kAllHotShare);
// The refusals of the growing key samplers alone.
inline constexpr std::string_view kKeyCountShrinks = ErrorMessage(ErrorCode::kKeyCountShrinks);
inline constexpr std::string_view kScrambledNewest = ErrorMessage(ErrorCode::kScrambledNewest);
// The refusals of MakeHistogram besides kKeyCountOutOfRange.
inline constexpr std::string_view kKeysWeightsMismatch =
    ErrorMessage(ErrorCode::kKeysWeightsMismatch);
inline constexpr std::string_view kWeightOutOfRange = ErrorMessage(ErrorCode::kWeightOutOfRange);
inline constexpr std::string_view kKeyOutOfRange = ErrorMessage(ErrorCode::kKeyOutOfRange);
inline constexpr std::string_view kKeyListedTwice = ErrorMessage(ErrorCode::kKeyListedTwice);
inline constexpr std::string_view kAllWeightsZero = ErrorMessage(ErrorCode::kAllWeightsZero);
inline constexpr std::string_view kRestOutOfRange = ErrorMessage(ErrorCode::kRestOutOfRange);
inline constexpr std::string_view kNoKeysRemain = ErrorMessage(ErrorCode::kNoKeysRemain);

// A key and the probability that a draw gives it.
struct KeyProbability {
  int64_t key = 0;
  double probability = 0.0;
};

namespace internal {
struct KeyDistributionData;  // a distribution's table and ground truth
struct GrowingKeys;          // a growing key space's table, made for a capacity
}  // namespace internal

struct KeyDistributionResult;

// A distribution over the keys 0 .. key_count() - 1, in which the key of rank r (0
// the likeliest) is r itself, or, scrambled, the image of r under a bijection of
// 0 .. key_count() - 1 made from a seed. Immutable; copies share one table and cost
// no allocation. Zipf's law over n keys with exponent s: rank r has probability
// (r + 1)^-s / H(n, s). Hotspot: the keys 0 .. hot - 1 (scrambled, their images)
// share `share` of the draws evenly, the others the rest evenly; they are ranks 0 ..
// hot - 1, unless each of the others is the likelier (as Probability has them),
// where `share` is below their even share hot / n: those are then ranks 0 .. n - hot
// - 1, the key of rank r being (r + hot) mod n or its image, the hot keys the last.
//
// Exactness, Zipf: a rank is drawn with probability exactly its computed weight over
// the sum of all of them, the only arithmetic that is not exact being the weights'
// own, as doubles (a product of at most 16 powers for the 2^16 likeliest ranks, a
// power and a division beyond), decided exactly. That puts each key's probability
// within a relative 2 x 16 (5 + 4 s ln n) x 2^-53 of (r + 1)^-s / H(n, s), about
// 3 x 10^-13 at n = 10^9 and s = 0.99; ranks whose (r + 1)^-s is below 2^-1022, the
// doubles' normal range, are less precise, and those below 2^-1075 are never drawn.
// Hotspot: exact, for `share` as the double it is. Probability() computes H(n, s)
// within a relative 2^-48.
//
// Costs: Zipf sets up in time that grows with the likeliest ranks it tables (at most
// 2^16) and the blocks beyond, keeps at most 600 KiB (an alias table of at most 2^16
// columns of 8 bytes, and at most 2105 blocks of the ranks beyond of 40 bytes), and
// draws in constant time; a hotspot keeps a few words. doc/distributions.md gives
// the times that make bench measures.
class SKEWGEN_EXPORT KeyDistribution {
 public:
  // The number of keys, n.
  int64_t key_count() const;

  // Returns the probability that a draw gives `key`: 0 outside 0 .. n - 1.
  double Probability(int64_t key) const;

  // Returns the key of rank `rank`, 0 the likeliest; ties are in rank order.
  // REQUIRES: 0 <= rank < key_count().
  int64_t KeyOfRank(int64_t rank) const;

  // Writes the min(out.size(), n) likeliest keys with their probabilities into out,
  // likeliest first (ties in rank order), and returns how many it wrote.
  size_t MostLikely(std::span<KeyProbability> out) const;

  // Zipf's H(n, s), the sum of k^-s over k = 1 .. n (within a relative 2^-48);
  // 0 for a hotspot.
  double harmonic_number() const;

  // Turns uniform 64-bit words into a draw: word(source) is called once or more.
  // What the template operator() and KeySampler build on.
  int64_t DrawFrom(uint64_t (*word)(void* source), void* source) const;

  // The distribution as one in the manner of the standard library's: dist(engine)
  // with any engine of full-range 64-bit values. With a skewgen::Engine it draws the
  // same values as a KeySampler of the same seed and stream.
  using result_type = int64_t;
  template <FullRange64Engine G>
  result_type operator()(G& engine) const {
    return DrawFrom(
        [](void* source) { return static_cast<uint64_t>((*static_cast<G*>(source))()); }, &engine);
  }
  static result_type min() { return 0; }
  result_type max() const { return key_count() - 1; }
  void reset() {}

 private:
  friend class KeySampler;
  friend KeyDistributionResult MakeZipf(int64_t n, double s, std::optional<uint64_t> scramble);
  friend KeyDistributionResult MakeHotspot(int64_t n, int64_t hot, double share,
                                           std::optional<uint64_t> scramble);
  friend KeyDistributionResult MakeHistogram(std::span<const int64_t> keys,
                                             std::span<const double> weights, int64_t n,
                                             double rest);
  template <class Make>
  static KeyDistributionResult Made(Make make);

  explicit KeyDistribution(std::shared_ptr<const internal::KeyDistributionData> data)
      : data_(std::move(data)) {}

 public:
  // Copies share the table; a move copies, as a moved-from one would have none.
  KeyDistribution(const KeyDistribution&) = default;
  KeyDistribution& operator=(const KeyDistribution&) = default;

 private:
  std::shared_ptr<const internal::KeyDistributionData> data_;
};

// A distribution, or the reason it was refused: `distribution` is set exactly when
// `error` is none.
struct KeyDistributionResult {
  std::optional<KeyDistribution> distribution;
  Error error;
};

// Returns Zipf's law over n keys with exponent s, its keys scrambled by the seed
// `scramble` where one is given. Refuses, as the error of the result, with:
//   kKeyCountOutOfRange  n below 1;
//   kExponentOutOfRange  s not above 0, infinite or NaN;
//   kOutOfMemory         where its table cannot be had.
SKEWGEN_EXPORT KeyDistributionResult MakeZipf(int64_t n, double s,
                                              std::optional<uint64_t> scramble = std::nullopt);

// Returns the hotspot over n keys whose `hot` first, 0 .. hot - 1, take `share` of
// the draws, scrambled by the seed `scramble` where one is given (see KeyDistribution
// for their ranks). Refuses with:
//   kKeyCountOutOfRange  n below 1;
//   kHotKeysOutOfRange   hot outside 1 .. n;
//   kHotShareOutOfRange  share outside 0 .. 1, or NaN;
//   kAllHotShare         hot == n with a share below 1;
//   kOutOfMemory         where its few words cannot be had.
SKEWGEN_EXPORT KeyDistributionResult MakeHotspot(int64_t n, int64_t hot, double share,
                                                 std::optional<uint64_t> scramble = std::nullopt);

// Returns the histogram of the keys listed, keys[i] of weight weights[i], over the
// keys 0 .. n - 1, where n is the largest key listed plus 1: each listed key is drawn
// with probability its weight over the sum of the weights, the keys not listed never.
// The key of rank 0 is the likeliest; keys of equal probability are in key order. The
// keys and weights are read during the call alone, in any order: the same pairs in
// another order make the same distribution. Refuses with:
//   kKeysWeightsMismatch  keys and weights of different sizes;
//   kKeyOutOfRange        a key below 0 or above 2^63 - 2 (named in the error's value
//                         and share, as the key and its weight);
//   kWeightOutOfRange     a weight below 0, infinite or NaN (named likewise);
//   kKeyListedTwice       a key listed twice (its later listing named);
//   kAllWeightsZero       no key listed, or every weight 0;
//   kOutOfMemory          where its table cannot be had (always beyond 2^32 - 2 keys).
// The first of these in that order; of the entries', the first entry, in the order
// given, with a key or weight out of range.
//
// Exact in the manner of Zipf's: each key is drawn with probability exactly its
// computed weight over the sum of the computed weights, which puts it within a
// relative 2^-49 of its weight over the sum of the weights (for a key whose share is
// above 2^-1022). Probability() gives it within a relative 2^-52.
//
// Costs: set-up in time linear in the keys (two radix sorts of them and an alias
// table); it keeps 28 bytes a key listed (an alias table of 16-byte columns that hold
// their keys, each key's weight, and the keys' order), and draws in constant time, one
// word and mostly one read of the table a key. Probability(key) looks the key up in
// time logarithmic in the keys. doc/distributions.md gives what make bench measures.
SKEWGEN_EXPORT KeyDistributionResult MakeHistogram(std::span<const int64_t> keys,
                                                   std::span<const double> weights);

// The histogram over the keys 0 .. n - 1 given, whose keys that are not listed share
// `rest` of the draws evenly, the listed keys the rest, 1 - rest, in proportion to
// their weights: a measured head over a uniform tail. A key not listed is drawn in
// time logarithmic in the keys listed. Refuses as MakeHistogram above does, the key
// count being n, and with:
//   kKeyCountOutOfRange  n below 1;
//   kRestOutOfRange      rest outside 0 .. 1, or NaN;
//   kNoKeysRemain        rest above 0 where every key of 0 .. n - 1 is listed;
//   kAllWeightsZero      every weight 0 (or no key listed) with rest below 1.
// in the order n, rest, then the entries. Unlisted keys are within a relative 2^-49
// of rest / (n - keys listed).
SKEWGEN_EXPORT KeyDistributionResult MakeHistogram(std::span<const int64_t> keys,
                                                   std::span<const double> weights, int64_t n,
                                                   double rest);

// Reproducible draws from a key distribution, the stream fixed by (distribution,
// seed, stream) and drawn from skewgen::Engine(seed, stream). Holds under 400 bytes
// besides its share of the distribution; draws allocate nothing. One thread uses a
// sampler at a time.
class KeySampler {
 public:
  SKEWGEN_EXPORT KeySampler(const KeyDistribution& distribution, uint64_t seed,
                            uint64_t stream = 0);

  // Returns the stream's next key, from keys drawn ahead a few dozen at a time: the
  // stream is the same however it is drawn.
  int64_t Next() {
    int64_t key = 0;
    return ahead_.Take(&key) ? key : NextDrawn();
  }

  // Fills `out` with the stream's next out.size() keys.
  SKEWGEN_EXPORT void Fill(std::span<int64_t> out);

  // Calls draw(draws) and returns what it returns, where draws.Next() returns the
  // stream's next key, as Next() would, from a place in the keys drawn ahead that
  // the loop keeps in a register, written back when draw returns (or throws).
  // REQUIRES: draw uses this sampler only through `draws`, and keeps no reference
  // to it past its return. See Sampler::Draw.
  template <class F>
  decltype(auto) Draw(F&& draw) {
    const auto refill = [this] { return NextDrawn(); };
    internal::ReadyDraws<decltype(refill)> draws(&ahead_, refill);
    return draw(draws);
  }

  const KeyDistribution& distribution() const { return distribution_; }

 private:
  // Next where no key is ready.
  SKEWGEN_EXPORT int64_t NextDrawn();

  // Fills `out` with the keys that follow those drawn ahead.
  void DrawKeys(std::span<int64_t> out);

  KeyDistribution distribution_;
  Engine engine_;
  internal::DrawnAhead ahead_;
};

// Which keys of a key space that grows are the likeliest: the key of rank r (0 the
// likeliest) is r where the oldest are, n - 1 - r where the newest are (the "latest"
// of insert-heavy workloads: the key inserted last is the likeliest).
enum class KeyAge : uint8_t {
  kOldest,
  kNewest,
};

struct GrowingKeySamplerResult;

// Draws from a Zipf or a hotspot over the keys 0 .. n - 1 whose key count n grows as
// keys are inserted (Grow, Insert), in the library's streams. Every draw follows the
// law at the count when it is drawn, exactly as KeyDistribution states it for a
// distribution made at that count: each Zipf rank drawn with exactly its computed
// weight over the sum of the weights of ranks below n, those weights within the same
// relative bound of (r + 1)^-s; the hotspot's hot keys stay the first (or, newest,
// the last) `hot` ones and its cold ones grow, each part uniform. Probability,
// KeyOfRank, MostLikely and harmonic_number are those of MakeZipf or MakeHotspot at
// the current count, bit for bit (for KeyAge::kNewest, with the keys numbered from
// the newest; scrambled, with the starting keys scrambled as below).
//
// A Zipf draws from an alias table made for a capacity at or above n, turning down
// the ranks at or beyond n: a growth within the capacity costs nothing but the
// count, and one past it makes the table again for the capacity of the new count.
// The capacity depends on the count alone (the smallest power of two at or above it
// up to 2^16 keys, then the next multiple of an eighth of the power of two below
// it), so that what a stream draws depends on the counts its draws are made at and
// not on the growths that reached them: growth by one key at a time and by many keys
// at once give the same keys. H(n, s) is computed when the ground truth asks for it
// at a new count, not at each growth.
//
// Scrambled keys: no bijection of 0 .. n - 1 keeps every key's image as n grows but
// the identity, so a scramble cannot spread the keys of a growing space and keep
// them. Where the oldest keys are the likeliest, the keys 0 .. n0 - 1 of the
// starting count n0 are scrambled among themselves as MakeZipf and MakeHotspot
// scramble them, and the keys inserted later are their own; where the newest are the
// likeliest a scramble would undo that, and is refused.
//
// Reproducible: the same (distribution, seed, stream, KeyAge) and the same sequence
// of draws and growths give the same keys on every machine and in every 1.x release; a growth
// is part of the stream's definition. The stream is that of keys drawn one at a time,
// however it is drawn (Next, or fills of any sizes). A sampler holds the table
// (at most 600 KiB, as MakeZipf's; twice that while a growth makes the new one) and
// under 400 bytes; copies share the table and carry on the same stream. One thread uses
// a sampler at a time, its const calls included (they keep H(n, s) once computed).
class SKEWGEN_EXPORT GrowingKeySampler {
 public:
  // The number of keys, n.
  int64_t key_count() const { return static_cast<int64_t>(n_); }

  // Raises the key count to `count`. Refuses, leaving the sampler as it was, with:
  //   kKeyCountShrinks  count below key_count() (the same count is no change);
  //   kOutOfMemory      where the table for the new count cannot be had.
  Error Grow(int64_t count);

  // Adds one key, key_count() before the call: Grow(key_count() + 1). Refuses with
  // kKeyCountOutOfRange where there are 2^63 - 1 keys already, and kOutOfMemory.
  // Within the table's capacity, in line: a count and a compare.
  Error Insert() {
    if (n_ < capacity_) [[likely]] {
      ++n_;
      harmonic_ = 0.0;
      return {};
    }
    return InsertPastCapacity();
  }

  // Returns the stream's next key, from the law at the current count. A Zipf's
  // table draws its ranks a few dozen at a time ahead of the stream, each taken
  // where it is below the count when Next comes to it, so that the stream is the
  // same however it is drawn and grown; a growth past the capacity takes the engine
  // back to just after the last rank taken.
  int64_t Next() {
    while (ahead_at_ < kAhead) {
      const auto rank = static_cast<uint64_t>(ahead_[ahead_at_++]);
      if (rank < n_) [[likely]] {
        if (plain_) return static_cast<int64_t>(newest_ ? n_ - 1 - rank : rank);
        return static_cast<int64_t>(KeyOfKindRank(rank));
      }
    }
    return NextDrawn();
  }

  // Fills `out` with the stream's next out.size() keys, all at the current count.
  void Fill(std::span<int64_t> out);

  // The ground truth at the current count, as KeyDistribution's.
  double Probability(int64_t key) const;
  // REQUIRES: 0 <= rank < key_count().
  int64_t KeyOfRank(int64_t rank) const;
  size_t MostLikely(std::span<KeyProbability> out) const;
  double harmonic_number() const;

  KeyAge likeliest() const;

 private:
  friend GrowingKeySamplerResult MakeGrowingZipf(int64_t n, double s, uint64_t seed,
                                                 uint64_t stream, KeyAge likeliest,
                                                 std::optional<uint64_t> scramble);
  friend GrowingKeySamplerResult MakeGrowingHotspot(int64_t n, int64_t hot, double share,
                                                    uint64_t seed, uint64_t stream,
                                                    KeyAge likeliest,
                                                    std::optional<uint64_t> scramble);

  GrowingKeySampler(std::shared_ptr<const internal::GrowingKeys> keys, uint64_t n, uint64_t seed,
                    uint64_t stream);

  // Insert where the count is the table's capacity.
  Error InsertPastCapacity();
  // Next where no rank drawn ahead is ready.
  int64_t NextDrawn();
  // Takes the engine back to just after the last rank taken of those drawn ahead,
  // and drops them.
  void DropAhead();

  // The kind's rank of the key of `rank`, as the ground truth orders them.
  uint64_t KindRank(uint64_t rank) const;
  // The key of the kind's rank.
  uint64_t KeyOfKindRank(uint64_t rank) const;
  double ProbabilityOfKindRank(uint64_t rank) const;

  std::shared_ptr<const internal::GrowingKeys> keys_;
  Engine engine_;
  uint64_t n_;
  // The count up to which a growth keeps the table: 2^63 - 1 for a hotspot.
  uint64_t capacity_;
  // A Zipf's table ranks (from 0) drawn ahead of the stream: ahead_[ahead_at_ ..]
  // are still to come, none where ahead_at_ is kAhead; drawn from ahead_start_.
  static constexpr uint32_t kAhead = 32;
  uint32_t ahead_at_ = kAhead;
  bool plain_ = false;   // a Zipf whose keys are not scrambled
  bool newest_ = false;  // KeyAge::kNewest
  Engine ahead_start_;
  std::array<int64_t, kAhead> ahead_{};
  // H(n, s) at n, once the ground truth has asked for it; 0 until then.
  mutable double harmonic_ = 0.0;
};

// A growing key sampler, or the reason it was refused: `sampler` is set exactly when
// `error` is none.
struct GrowingKeySamplerResult {
  std::optional<GrowingKeySampler> sampler;
  Error error;
};

// Returns a sampler of Zipf's law with exponent s over n keys to start with, drawing
// the stream (seed, stream); the likeliest keys the oldest or the newest, the
// starting keys scrambled by the seed `scramble` where one is given. Refuses as
// MakeZipf does, and with kScrambledNewest for a scramble of the newest.
SKEWGEN_EXPORT GrowingKeySamplerResult MakeGrowingZipf(
    int64_t n, double s, uint64_t seed, uint64_t stream = 0, KeyAge likeliest = KeyAge::kOldest,
    std::optional<uint64_t> scramble = std::nullopt);

// Returns a sampler of the hotspot over n keys to start with whose `hot` oldest (or
// newest) take `share` of the draws, drawing the stream (seed, stream). Refuses as
// MakeHotspot does, and with kScrambledNewest for a scramble of the newest.
SKEWGEN_EXPORT GrowingKeySamplerResult MakeGrowingHotspot(
    int64_t n, int64_t hot, double share, uint64_t seed, uint64_t stream = 0,
    KeyAge likeliest = KeyAge::kOldest, std::optional<uint64_t> scramble = std::nullopt);

}  // namespace skewgen
