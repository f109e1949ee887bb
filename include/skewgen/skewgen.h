// skewgen: integer keys drawn from a corpus in which a few values, derived from a
// seed, are over-represented by fixed fractions; with the exact share of every value.
//
//   auto [skew, error] = skewgen::MakeSkew(22111100);   // the command line's defaults
//   if (error) { /* error.message says why */ }
//   skewgen::Sampler sampler(*skew, /*seed=*/42, /*stream=*/0);
//   std::vector<int64_t> keys(1000000);
//   sampler.Fill(keys);                                 // 10 comes up 40 times in 400
//   double p = skew->Probability(10);                   // exactly 0.1
//
// What a (skew, seed, stream) draws is fixed for every release of the same major
// version, on every machine: the n-th value of a stream is the same however the
// stream is drawn (one value at a time, or fills of any sizes).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The shared library is built with hidden symbols: what this marks is all it exports.
#define SKEWGEN_EXPORT __attribute__((visibility("default")))

#include "skewgen/internal/draw_cursor.h"  // IWYU pragma: export
#include "skewgen/internal/draw_facts.h"   // IWYU pragma: export
#include "skewgen/internal/drawn_ahead.h"  // IWYU pragma: export

namespace skewgen {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionPatch = 0;

// What a refusal of this API is, for callers to compare; each has its fixed text,
// ErrorMessage(code), also given by the constant of the same name below (and, for
// the distributions' codes, in skewgen/distributions.h). kNone is success.
enum class ErrorCode : uint8_t {
  kNone = 0,
  kBoundTooSmall,
  kPrecisionOutOfRange,
  kCorpusTooLarge,
  kOutOfMemory,
  kShareOutOfRange,
  kSkewDoesNotFit,
  // The refusals of MakeZipf and MakeHotspot (skewgen/distributions.h).
  kKeyCountOutOfRange,
  kExponentOutOfRange,
  kHotKeysOutOfRange,
  kHotShareOutOfRange,
  kAllHotShare,
  // The refusals of the growing key samplers (skewgen/distributions.h).
  kKeyCountShrinks,
  kScrambledNewest,
  // The refusals of MakeHistogram (skewgen/distributions.h).
  kKeysWeightsMismatch,
  kWeightOutOfRange,
  kKeyOutOfRange,
  kKeyListedTwice,
  kAllWeightsZero,
  kRestOutOfRange,
  kNoKeysRemain,
};

// Returns the fixed message of `code`: the one table of the refusals' texts, and
// empty for kNone (and for a value that is no code). A switch with no default, so
// that a new code without its text does not compile cleanly.
constexpr std::string_view ErrorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNone:
      return {};
    case ErrorCode::kBoundTooSmall:
      return "bound must be at least 1";
    case ErrorCode::kPrecisionOutOfRange:
      return "precision must be from 10 to 299";
    case ErrorCode::kCorpusTooLarge:
      return "corpus of precision x bound slots is larger than 9223372036854775807";
    case ErrorCode::kOutOfMemory:
      return "out of memory";
    case ErrorCode::kShareOutOfRange:
      return "a share must be a number from 0 to 1";
    case ErrorCode::kSkewDoesNotFit:
      return "the skew's blocks do not all fit in the corpus";
    case ErrorCode::kKeyCountOutOfRange:
      return "key count must be from 1 to 9223372036854775807";
    case ErrorCode::kExponentOutOfRange:
      return "exponent must be a finite number above 0";
    case ErrorCode::kHotKeysOutOfRange:
      return "hot key count must be from 1 to the key count";
    case ErrorCode::kHotShareOutOfRange:
      return "hot share must be from 0 to 1";
    case ErrorCode::kAllHotShare:
      return "with every key hot, the hot share must be 1";
    case ErrorCode::kKeyCountShrinks:
      return "a key count can only grow";
    case ErrorCode::kScrambledNewest:
      return "scrambled keys need the oldest keys the likeliest";
    case ErrorCode::kKeysWeightsMismatch:
      return "keys and weights must be as many";
    case ErrorCode::kWeightOutOfRange:
      return "a weight must be a finite number of at least 0";
    case ErrorCode::kKeyOutOfRange:
      return "a key must be from 0 to the key count - 1";
    case ErrorCode::kKeyListedTwice:
      return "a key must be listed once";
    case ErrorCode::kAllWeightsZero:
      return "the weights must not all be 0";
    case ErrorCode::kRestOutOfRange:
      return "the remaining probability must be from 0 to 1";
    case ErrorCode::kNoKeysRemain:
      return "with every key listed, the remaining probability must be 0";
  }
  return {};
}

// A refusal, returned next to a result: its code and that code's fixed message, or
// kNone for success. A refusal of one entry of a skew map names the entry in `value`
// and `share`, as a refusal of a histogram's entry names its key and weight, so that
// a caller can say which; nothing is allocated. The library makes every one with Of,
// so that the message is always its code's.
struct [[nodiscard]] Error {
  std::string_view message;  // ErrorMessage(code): empty for success
  ErrorCode code = ErrorCode::kNone;
  // The map's value, for kShareOutOfRange and kSkewDoesNotFit, or the histogram's key,
  // for kWeightOutOfRange, kKeyOutOfRange and kKeyListedTwice.
  int64_t value = 0;
  double share = 0.0;  // and its share, or the key's weight

  // The refusal `code`, with its message.
  static constexpr Error Of(ErrorCode code) { return {ErrorMessage(code), code}; }

  // The refusal `code` of the map's entry (value, share), or of the histogram's
  // (key, weight). REQUIRES: code is kShareOutOfRange, kSkewDoesNotFit,
  // kWeightOutOfRange, kKeyOutOfRange or kKeyListedTwice.
  static constexpr Error Of(ErrorCode code, int64_t value, double share) {
    assert(code == ErrorCode::kShareOutOfRange || code == ErrorCode::kSkewDoesNotFit ||
           code == ErrorCode::kWeightOutOfRange || code == ErrorCode::kKeyOutOfRange ||
           code == ErrorCode::kKeyListedTwice);
    return {ErrorMessage(code), code, value, share};
  }

  // True for a refusal: the code decides, not the message.
  explicit operator bool() const { return code != ErrorCode::kNone; }
};

// A skew map: values that get extra corpus slots, each with the fraction of the
// corpus length it is to occupy (0.0555 means 5.55 % of the slots).
using SkewMap = std::unordered_map<int64_t, double>;

// The refusals of MakeSkew and MakeSkewFromMap, each the message of the ErrorCode of
// the same name.
inline constexpr std::string_view kBoundTooSmall = ErrorMessage(ErrorCode::kBoundTooSmall);
inline constexpr std::string_view kPrecisionOutOfRange =
    ErrorMessage(ErrorCode::kPrecisionOutOfRange);
inline constexpr std::string_view kCorpusTooLarge = ErrorMessage(ErrorCode::kCorpusTooLarge);
inline constexpr std::string_view kOutOfMemory = ErrorMessage(ErrorCode::kOutOfMemory);
// The refusals of MakeSkewFromMap alone.
inline constexpr std::string_view kShareOutOfRange = ErrorMessage(ErrorCode::kShareOutOfRange);
inline constexpr std::string_view kSkewDoesNotFit = ErrorMessage(ErrorCode::kSkewDoesNotFit);

// The defaults of the command line.
inline constexpr uint64_t kDefaultSkewSeed = 22111100;
inline constexpr int64_t kDefaultBound = 20;
inline constexpr int64_t kDefaultPrecision = 20;

// The precisions a skew takes, kPrecisionOutOfRange's range: the command line's
// digitcountskew too.
inline constexpr int64_t kMinPrecision = 10;
inline constexpr int64_t kMaxPrecision = 299;

// The library's random engine: xoshiro256**, its state spread from the seed by
// splitmix64, then moved on by stream x 2^128 steps. A stream is 2^128 values long
// before it would reach the next one's start, so the streams of one seed never
// overlap (the period is 2^256 - 1, and there are at most 2^64 streams). Opening a
// stream costs one jump per non-zero hexadecimal digit of its number. Satisfies
// std::uniform_random_bit_generator over all 64 bits, and can be saved and restored as the standard
// library's engines can: seed, discard,
// ==, and the stream operators << and >> of its state.
class Engine {
 public:
  using result_type = uint64_t;

  SKEWGEN_EXPORT explicit Engine(uint64_t seed, uint64_t stream = 0);

  // Starts again as Engine(seed, stream) does.
  void seed(uint64_t seed, uint64_t stream = 0) { *this = Engine(seed, stream); }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  result_type operator()() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // Moves the engine on by count x 2^128 values: from the start of its stream to
  // the start of the stream `count` further on.
  SKEWGEN_EXPORT void JumpStreams(uint64_t count);

  // Moves the engine on by `count` values, as that many calls would, in time that
  // grows with log count: by a jump polynomial, x^count mod the characteristic
  // polynomial, once count is more than a few hundred.
  SKEWGEN_EXPORT void discard(unsigned long long count);

  friend bool operator==(const Engine&, const Engine&) = default;

  // Writes the state as four decimal words separated by spaces, whatever the stream's
  // flags, width and locale (the width is reset to 0, as formatted output does);
  // `>>` reads it back, whatever the stream's flags and locale: white space, then
  // digits, a plus sign allowed before them and a minus sign refused. Neither changes
  // the stream's flags or locale. A read that fails, or that finds the all-zero state
  // the engine never has, sets failbit and leaves the engine as it was.
  friend SKEWGEN_EXPORT std::ostream& operator<<(std::ostream& out, const Engine& engine);
  friend SKEWGEN_EXPORT std::istream& operator>>(std::istream& in, Engine& engine);

 private:
  static constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  // Moves the state on by the steps of a jump polynomial: x^n mod the characteristic
  // polynomial of the state transition moves it on by n.
  void Jump(const std::array<uint64_t, 4>& jump);

  std::array<uint64_t, 4> state_;
};

// An engine whose every value is uniform over all 64 bits: the standard library's
// std::mt19937_64 and skewgen::Engine are; std::mt19937 (32 bits) is not.
template <class G>
concept FullRange64Engine = std::uniform_random_bit_generator<G> &&(G::min() == 0) &&
                            (G::max() == std::numeric_limits<uint64_t>::max());

// A value the skew applied, its share as given and the slots it holds in the end.
struct SkewedValue {
  int64_t value = 0;
  double percent = 0.0;
  int64_t slots = 0;
};

struct SkewResult;

// A corpus of bound x precision slots in which slot p holds p mod bound, with the
// skew's values written over blocks at its start, and its exact ground truth. A
// skew is immutable; copies share one corpus, cost no allocation, and samplers keep
// theirs alive.
class SKEWGEN_EXPORT Skew {
 public:
  // The number of slots, bound() x precision().
  int64_t length() const;
  // The values of the base sequence are 0 .. bound - 1.
  int64_t bound() const;
  // How many times the base sequence is repeated.
  int64_t precision() const;

  // Returns the number of slots that hold `value`; 0 for a value it never draws.
  int64_t Slots(int64_t value) const;

  // Returns Slots(value) / length(): the probability that a draw gives `value`.
  double Probability(int64_t value) const;

  // The values the skew applied, in the order it applied them, with their final
  // slot counts. A value whose block a later block covered may hold no slot. The
  // span is valid as long as this skew or a copy of it lives.
  std::span<const SkewedValue> skewed_values() const;

  // The smallest and the largest value that some slot holds.
  int64_t min() const;
  int64_t max() const;

  // Turns one random value into a draw: true with *value set, or false when this
  // random value is one of the few turned down so that every slot is exactly as
  // likely as every other; then draw again. Each call uses one random value.
  bool DrawFrom(uint64_t random, int64_t* value) const;

  // Two skews are equal where their corpora are: the same bound and precision and
  // the same value in every slot, however they were made. Takes time that grows with
  // the number of values skewed, not with the corpus's length.
  friend SKEWGEN_EXPORT bool operator==(const Skew& a, const Skew& b);

 private:
  friend class Sampler;
  friend class SkewDistribution;
  friend SkewResult MakeSkew(uint64_t skewseed, int64_t bound, int64_t precision);
  friend SkewResult MakeSkewFromMap(const SkewMap& map, int64_t bound, int64_t precision);

  explicit Skew(const std::shared_ptr<const internal::SkewData>& data);

  const internal::DrawFacts& facts() const { return *data_; }
  const internal::SkewData& data() const { return *data_->owner; }

 public:
  // Copies share the corpus. There is no move: a moved-from skew would have none, so
  // a move copies, which costs no allocation either.
  Skew(const Skew&) = default;
  Skew& operator=(const Skew&) = default;

 private:
  // The skew's data, by its draw facts.
  std::shared_ptr<const internal::DrawFacts> data_;
};

// A skew, or the reason it was refused: `skew` is set exactly when `error` is none.
struct SkewResult {
  std::optional<Skew> skew;
  Error error;
};

// Returns the skew the command line makes from its seed, bound and precision: the
// seed's values and shares, applied in ascending order of share; a value whose
// block would run past the corpus's end is refused, and the skew ends there.
// Refuses, as the error of the result, with:
//   kBoundTooSmall        a bound below 1;
//   kPrecisionOutOfRange  a precision outside 10 .. 299;
//   kCorpusTooLarge       bound x precision above 2^63 - 1 slots;
//   kOutOfMemory          where the skew's memory (at most 1 MiB besides 64
//                         bytes a value it applies) cannot be had.
SKEWGEN_EXPORT SkewResult MakeSkew(uint64_t skewseed, int64_t bound = kDefaultBound,
                                   int64_t precision = kDefaultPrecision);

// Returns the skew of `map` over a corpus of bound x precision slots, applied as the
// command line applies a seed's map: in ascending order of share, values of equal
// share in ascending order of value, values of share 0 left out. A value outside
// 0 .. bound - 1, negative ones included, is drawn like any other. Refuses as
// MakeSkew does, and besides, naming the entry in the error's value and share:
//   kShareOutOfRange  a share that is not a number from 0 to 1 (NaN, infinite,
//                     negative or above 1; of several, the one of least value);
//   kSkewDoesNotFit   the first value whose block would run past the corpus's end.
// Takes time in proportion to the map's size: a few passes over its entries.
SKEWGEN_EXPORT SkewResult MakeSkewFromMap(const SkewMap& map, int64_t bound = kDefaultBound,
                                          int64_t precision = kDefaultPrecision);

// Reproducible draws from a skew: every slot exactly as likely as every other, the
// stream fixed by (skew, seed, stream). Different streams of one seed never overlap
// (see Engine). A sampler holds under 400 bytes besides its share of the skew, and
// draws allocate nothing. One thread uses a sampler at a time.
class Sampler {
 public:
  SKEWGEN_EXPORT Sampler(const Skew& skew, uint64_t seed, uint64_t stream = 0);

  // Returns the stream's next value, from values drawn ahead a few dozen at a time:
  // the stream is the same however it is drawn.
  int64_t Next() {
    int64_t value = 0;
    return ahead_.Take(&value) ? value : NextDrawn();
  }

  // Fills `out` with the stream's next out.size() values.
  SKEWGEN_EXPORT void Fill(std::span<int64_t> out);

  // Calls draw(draws) and returns what it returns, where draws.Next() returns the
  // stream's next value, as Next() would: for a loop that takes values one at a time
  // and wants them at the cost of a fill. The cursor keeps the sampler's state in
  // the loop's own variables, so that they stay in registers, and writes it back
  // when draw returns (or throws); Next and Fill then go on where it left off. draw
  // is called with one of a few cursor types, one for each way a skew's row is
  // drawn, so it is a template (a lambda of `auto& draws`) and is compiled once for
  // each. REQUIRES: draw uses this sampler only through `draws`, and keeps no
  // reference to it past its return.
  //
  //   int64_t sum = 0;
  //   sampler.Draw([&](auto& draws) {
  //     for (int i = 0; i < 1000000; ++i) sum += draws.Next();
  //   });
  template <class F>
  decltype(auto) Draw(F&& draw) {
    using Kind = internal::DrawPlan::Kind;
    internal::DrawPlan plan;
    PlanDraws(&plan);
    if (plan.kind == Kind::kShortRow) {
      internal::ShortRowDraws<Engine> draws(&engine_, &pending_, &ahead_, plan);
      return draw(draws);
    }
    if (plan.kind == Kind::kDrawTable) {
      internal::DrawTableDraws<Engine> draws(&engine_, &ahead_, plan);
      return draw(draws);
    }
    if (plan.kind == Kind::kLongRow) {
      internal::LongRowDraws<Engine> draws(&engine_, &ahead_, plan);
      return draw(draws);
    }
    internal::LookingDraws<Engine> draws(&engine_, &ahead_, plan);
    return draw(draws);
  }

  const Skew& skew() const { return skew_; }

 private:
  // Next where no value is ready.
  SKEWGEN_EXPORT int64_t NextDrawn();
  // How Draw draws this sampler's skew, and the figures it reads.
  SKEWGEN_EXPORT void PlanDraws(internal::DrawPlan* plan) const;

  Skew skew_;
  Engine engine_;
  // The slots of a short row's batch that the last draw left.
  internal::PendingSlots pending_;
  internal::DrawnAhead ahead_;
};

// The skew as a distribution in the manner of the standard library's: dist(engine)
// with any engine of full-range 64-bit values. Each draw takes one value from the
// engine, and another for each one turned down (fewer than one in 2^30 at the
// default bound). With a skewgen::Engine it draws other values than a Sampler of
// the same seed, which takes several slots from one random value where it can.
class SkewDistribution {
 public:
  using result_type = int64_t;

  explicit SkewDistribution(const Skew& skew) : skew_(skew) {}

  template <FullRange64Engine G>
  result_type operator()(G& engine) const {
    int64_t value = 0;
    const internal::DrawFacts& facts = skew_.facts();
    for (;;) {
      const auto random = static_cast<uint64_t>(engine());
      if (internal::DrawQuickly(facts, random, &value) || skew_.DrawFrom(random, &value)) {
        return value;
      }
    }
  }

  void reset() {}
  result_type min() const { return skew_.min(); }
  result_type max() const { return skew_.max(); }
  const Skew& skew() const { return skew_; }

 private:
  Skew skew_;
};

}  // namespace skewgen
