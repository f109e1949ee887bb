// The library as a user's program has it: through its public headers alone.
#include "skewgen/skewgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <type_traits>
#include <vector>

#include "skewgen/distributions.h"
#include "test_support.h"

namespace {

using skewgen::Engine;
using skewgen::ErrorCode;
using skewgen::MakeSkew;
using skewgen::MakeSkewFromMap;
using skewgen::Sampler;
using skewgen::Skew;

Skew Made(skewgen::SkewResult result) {
  EXPECT_FALSE(result.error) << result.error.message;
  EXPECT_TRUE(result.skew.has_value());
  return *result.skew;
}

// Each code's fixed text, as callers compare it and the Python module raises it, in
// ErrorMessage, in the constant of the same name and in the Error made of the code.
// Every other value of the code's type, kNone among them, has no text, so that a
// code added without a case here fails.
TEST(ErrorTest, EachCodeHasItsFixedMessage) {
  struct Case {
    ErrorCode code;
    std::string_view constant;
    std::string_view text;
  };
  const Case cases[] = {
      {ErrorCode::kBoundTooSmall, skewgen::kBoundTooSmall, "bound must be at least 1"},
      {ErrorCode::kPrecisionOutOfRange, skewgen::kPrecisionOutOfRange,
       "precision must be from 10 to 299"},
      {ErrorCode::kCorpusTooLarge, skewgen::kCorpusTooLarge,
       "corpus of precision x bound slots is larger than 9223372036854775807"},
      {ErrorCode::kOutOfMemory, skewgen::kOutOfMemory, "out of memory"},
      {ErrorCode::kShareOutOfRange, skewgen::kShareOutOfRange,
       "a share must be a number from 0 to 1"},
      {ErrorCode::kSkewDoesNotFit, skewgen::kSkewDoesNotFit,
       "the skew's blocks do not all fit in the corpus"},
      {ErrorCode::kKeyCountOutOfRange, skewgen::kKeyCountOutOfRange,
       "key count must be from 1 to 9223372036854775807"},
      {ErrorCode::kExponentOutOfRange, skewgen::kExponentOutOfRange,
       "exponent must be a finite number above 0"},
      {ErrorCode::kHotKeysOutOfRange, skewgen::kHotKeysOutOfRange,
       "hot key count must be from 1 to the key count"},
      {ErrorCode::kHotShareOutOfRange, skewgen::kHotShareOutOfRange,
       "hot share must be from 0 to 1"},
      {ErrorCode::kAllHotShare, skewgen::kAllHotShare,
       "with every key hot, the hot share must be 1"},
      {ErrorCode::kKeyCountShrinks, skewgen::kKeyCountShrinks, "a key count can only grow"},
      {ErrorCode::kScrambledNewest, skewgen::kScrambledNewest,
       "scrambled keys need the oldest keys the likeliest"},
      {ErrorCode::kKeysWeightsMismatch, skewgen::kKeysWeightsMismatch,
       "keys and weights must be as many"},
      {ErrorCode::kWeightOutOfRange, skewgen::kWeightOutOfRange,
       "a weight must be a finite number of at least 0"},
      {ErrorCode::kKeyOutOfRange, skewgen::kKeyOutOfRange,
       "a key must be from 0 to the key count - 1"},
      {ErrorCode::kKeyListedTwice, skewgen::kKeyListedTwice, "a key must be listed once"},
      {ErrorCode::kAllWeightsZero, skewgen::kAllWeightsZero, "the weights must not all be 0"},
      {ErrorCode::kRestOutOfRange, skewgen::kRestOutOfRange,
       "the remaining probability must be from 0 to 1"},
      {ErrorCode::kNoKeysRemain, skewgen::kNoKeysRemain,
       "with every key listed, the remaining probability must be 0"},
  };
  for (const Case& c : cases) {
    const auto name = static_cast<int>(c.code);
    EXPECT_EQ(c.constant, c.text) << name;
    const skewgen::Error error = skewgen::Error::Of(c.code);
    EXPECT_TRUE(error) << name;
    EXPECT_EQ(error.code, c.code) << name;
    EXPECT_EQ(error.message, c.text) << name;
  }
  using Underlying = std::underlying_type_t<ErrorCode>;
  for (int v = 0; v <= std::numeric_limits<Underlying>::max(); ++v) {
    const auto code = static_cast<ErrorCode>(v);
    const Case* found = std::ranges::find(cases, code, &Case::code);
    const std::string_view want = found == std::end(cases) ? std::string_view() : found->text;
    EXPECT_EQ(skewgen::ErrorMessage(code), want) << v;
  }
}

// Success is by code, whatever the message; a refusal of a map's entry names it.
TEST(ErrorTest, SuccessIsByCode) {
  EXPECT_FALSE(skewgen::Error{});
  EXPECT_FALSE(skewgen::Error::Of(ErrorCode::kNone));
  EXPECT_EQ(skewgen::Error::Of(ErrorCode::kNone).message, "");
  EXPECT_FALSE((skewgen::Error{"a text", ErrorCode::kNone}));
  EXPECT_TRUE((skewgen::Error{{}, ErrorCode::kOutOfMemory}));
  const skewgen::Error entry = skewgen::Error::Of(ErrorCode::kSkewDoesNotFit, 11, 0.6);
  EXPECT_TRUE(entry);
  EXPECT_EQ(entry.message, skewgen::kSkewDoesNotFit);
  EXPECT_EQ(entry.value, 11);
  EXPECT_EQ(entry.share, 0.6);
}

TEST(MakeSkewTest, Refusals) {
  struct Case {
    int64_t bound;
    int64_t precision;
    std::string_view refusal;  // empty: made
    ErrorCode code = ErrorCode::kNone;
  };
  const Case cases[] = {
      {0, 20, skewgen::kBoundTooSmall, ErrorCode::kBoundTooSmall},
      {-5, 20, skewgen::kBoundTooSmall, ErrorCode::kBoundTooSmall},
      {20, 9, skewgen::kPrecisionOutOfRange, ErrorCode::kPrecisionOutOfRange},
      {20, 300, skewgen::kPrecisionOutOfRange, ErrorCode::kPrecisionOutOfRange},
      {20, -20, skewgen::kPrecisionOutOfRange, ErrorCode::kPrecisionOutOfRange},
      // One past 2^63 - 1 slots.
      {461168601842738791, 20, skewgen::kCorpusTooLarge, ErrorCode::kCorpusTooLarge},
      {922337203685477580, 10, ""},  // 2^63 - 8 slots
      {1, 10, ""},
      {20, 299, ""},
  };
  for (const Case& c : cases) {
    for (const skewgen::SkewResult& result : {MakeSkew(22111100, c.bound, c.precision),
                                              MakeSkewFromMap({{3, 0.1}}, c.bound, c.precision)}) {
      EXPECT_EQ(result.error.message, c.refusal) << c.bound << " x " << c.precision;
      EXPECT_EQ(result.error.code, c.code) << c.bound << " x " << c.precision;
      EXPECT_EQ(result.skew.has_value(), c.refusal.empty()) << c.bound << " x " << c.precision;
    }
  }
}

// A map's share that is not a number from 0 to 1, and a block that would run past
// the corpus's end, are refused, naming the entry; a seed's own map still ends its
// skew at such a block (DefaultsGroundTruth).
TEST(MakeSkewTest, MapRefusalsNameTheEntry) {
  struct Case {
    skewgen::SkewMap map;
    ErrorCode code;
    int64_t value;
    double share;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{{3, NAN}}, ErrorCode::kShareOutOfRange, 3, NAN},
      {{{3, inf}}, ErrorCode::kShareOutOfRange, 3, inf},
      {{{3, -inf}}, ErrorCode::kShareOutOfRange, 3, -inf},
      {{{3, -0.5}}, ErrorCode::kShareOutOfRange, 3, -0.5},
      {{{3, std::nextafter(1.0, 2.0)}}, ErrorCode::kShareOutOfRange, 3, std::nextafter(1.0, 2.0)},
      // Of several, the one of least value, whatever the map's order.
      {{{9, 2.0}, {4, 0.1}, {-2, NAN}, {5, -1.0}}, ErrorCode::kShareOutOfRange, -2, NAN},
      // The second block, 10 + 0.6 x 100 slots, runs past the end.
      {{{10, 0.6}, {11, 0.6}}, ErrorCode::kSkewDoesNotFit, 11, 0.6},
      {{{10, 0.5}, {11, 0.5}, {12, 0.01}}, ErrorCode::kSkewDoesNotFit, 11, 0.5},
  };
  for (const Case& c : cases) {
    const skewgen::SkewResult result = MakeSkewFromMap(c.map, 10, 10);
    EXPECT_FALSE(result.skew.has_value());
    EXPECT_EQ(result.error.code, c.code);
    EXPECT_EQ(result.error.message, c.code == ErrorCode::kShareOutOfRange
                                        ? skewgen::kShareOutOfRange
                                        : skewgen::kSkewDoesNotFit);
    EXPECT_EQ(result.error.value, c.value);
    if (std::isnan(c.share)) {
      EXPECT_TRUE(std::isnan(result.error.share));
    } else {
      EXPECT_EQ(result.error.share, c.share);
    }
  }
  // The corpus's refusals come first.
  EXPECT_EQ(MakeSkewFromMap({{3, NAN}}, 0, 10).error.code, ErrorCode::kBoundTooSmall);
  // Shares of exactly 0 and 1 are taken.
  EXPECT_FALSE(MakeSkewFromMap({{3, 0.0}, {4, 1.0}}, 10, 10).error);
}

// Skews are equal where their corpora are, however made.
TEST(SkewTest, EqualWhereTheCorporaAre) {
  const Skew defaults = Made(MakeSkew(skewgen::kDefaultSkewSeed));
  EXPECT_EQ(defaults, Made(MakeSkewFromMap({{10, 0.0555}, {15, 0.0665}})));
  // 0.0555 and 0.0551 of 400 slots are both 22 slots.
  EXPECT_EQ(defaults, Made(MakeSkewFromMap({{10, 0.0551}, {15, 0.0665}})));
  EXPECT_NE(defaults, Made(MakeSkewFromMap({{10, 0.0555}, {15, 0.07}})));
  EXPECT_NE(defaults, Made(MakeSkewFromMap({{10, 0.0555}, {16, 0.0665}})));
  EXPECT_NE(defaults, Made(MakeSkewFromMap({{10, 0.0555}, {15, 0.0665}}, 20, 21)));
  EXPECT_NE(defaults, Made(MakeSkewFromMap({{10, 0.0555}, {15, 0.0665}}, 21, 20)));
  // A block of one slot that holds its base value anyway, as slot 0 holds 0 and
  // slot 20 (k = 20) holds 0 again; against a run of one value in a row of bound 1.
  const Skew plain = Made(MakeSkewFromMap({}, 20, 20));
  EXPECT_EQ(plain, Made(MakeSkewFromMap({{0, 0.0001}}, 20, 20)));
  EXPECT_NE(plain, Made(MakeSkewFromMap({{0, 0.0025}}, 20, 20)));  // slots 0 .. 1
  EXPECT_EQ(Made(MakeSkewFromMap({{0, 0.5}}, 1, 10)), Made(MakeSkewFromMap({}, 1, 10)));
  EXPECT_NE(Made(MakeSkewFromMap({{1, 0.5}}, 1, 10)), Made(MakeSkewFromMap({}, 1, 10)));
  // Runs that meet: one block over two, and a long row.
  EXPECT_EQ(Made(MakeSkewFromMap({{7, 0.1}, {8, 0.1}}, 10, 10)),
            Made(MakeSkewFromMap({{7, 0.1}, {8, 0.1}}, 10, 10)));
  EXPECT_NE(Made(MakeSkewFromMap({{7, 0.1}, {8, 0.1}}, 10, 10)),
            Made(MakeSkewFromMap({{7, 0.11}, {8, 0.09}}, 10, 10)));
  EXPECT_EQ(Made(MakeSkew(4, 100000, 20)), Made(MakeSkew(4, 100000, 20)));

  // Each way round, as the walk over the two rows' runs is not symmetric.
  struct Pair {
    const char* what;
    Skew a;
    Skew b;
    bool equal;
  };
  const Pair pairs[] = {
      // Slot 15 holds 5 in one and 15 in the other.
      {"200 slots of other bounds", Made(MakeSkewFromMap({}, 10, 20)),
       Made(MakeSkewFromMap({}, 20, 10)), false},
      // Blocks that reach the end of the row, where the walk ends: slot 99 holds 9
      // anyway, and a row of bound 1 holds 0 everywhere.
      {"slots 0 to 98 of 9 against 0 to 99", Made(MakeSkewFromMap({{9, 0.98}}, 10, 10)),
       Made(MakeSkewFromMap({{9, 1.0}}, 10, 10)), true},
      {"a block over a whole row of bound 1", Made(MakeSkewFromMap({}, 1, 10)),
       Made(MakeSkewFromMap({{0, 1.0}}, 1, 10)), true},
      // Runs that end a slot apart: slot 98 holds 9 in one, 8 in the other.
      {"slots 0 to 97 of 9 against 0 to 98", Made(MakeSkewFromMap({{9, 0.97}}, 10, 10)),
       Made(MakeSkewFromMap({{9, 0.98}}, 10, 10)), false},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(pair.a == pair.b, pair.equal) << pair.what;
    EXPECT_EQ(pair.b == pair.a, pair.equal) << pair.what << ", the other way round";
  }
}

TEST(SkewTest, DefaultsGroundTruth) {
  const Skew skew = Made(MakeSkew(skewgen::kDefaultSkewSeed));
  EXPECT_EQ(skew.length(), 400);
  EXPECT_EQ(skew.bound(), 20);
  EXPECT_EQ(skew.precision(), 20);
  EXPECT_EQ(skew.Slots(10), 40);
  EXPECT_EQ(skew.Slots(15), 46);
  EXPECT_EQ(skew.Probability(10), 0.1);
  EXPECT_EQ(skew.Probability(15), 0.115);
  for (const int64_t v : {0, 5, 9}) EXPECT_EQ(skew.Slots(v), 17) << v;
  for (const int64_t v : {11, 14, 16, 19}) EXPECT_EQ(skew.Slots(v), 18) << v;
  for (const int64_t v : {int64_t{-1}, int64_t{20}, INT64_MIN, INT64_MAX})
    EXPECT_EQ(skew.Slots(v), 0) << v;
  ASSERT_EQ(skew.skewed_values().size(), 2u);
  EXPECT_EQ(skew.skewed_values()[0].value, 10);
  EXPECT_EQ(skew.skewed_values()[0].slots, 40);
  EXPECT_DOUBLE_EQ(skew.skewed_values()[0].percent, 0.0555);
  EXPECT_EQ(skew.skewed_values()[1].value, 15);
  EXPECT_EQ(skew.skewed_values()[1].slots, 46);
  EXPECT_EQ(skew.min(), 0);
  EXPECT_EQ(skew.max(), 19);

  // A bound of 1 refuses the seed's value as overrange, as the command line does.
  const Skew one = Made(MakeSkew(skewgen::kDefaultSkewSeed, 1, 10));
  EXPECT_TRUE(one.skewed_values().empty());
  EXPECT_EQ(one.Slots(0), 10);
}

// The corpus written out slot by slot from the values the skew applied, in order.
std::map<int64_t, int64_t> MaterialisedCounts(const Skew& skew) {
  std::vector<int64_t> slots;
  for (int64_t i = 0; i < skew.length(); ++i) slots.push_back(i % skew.bound());
  const auto length = static_cast<int64_t>(slots.size());
  int64_t start = 0;
  for (const skewgen::SkewedValue& skewed : skew.skewed_values()) {
    const auto k = static_cast<int64_t>(std::round(static_cast<double>(length) * skewed.percent));
    const int64_t last = start + std::min<int64_t>(std::max<int64_t>(k, 0), length - 1 - start);
    for (int64_t p = start; p <= last; ++p) slots[static_cast<size_t>(p)] = skewed.value;
    start = last;
  }
  std::map<int64_t, int64_t> counts;
  for (const int64_t value : slots) ++counts[value];
  return counts;
}

TEST(SkewTest, GroundTruthMatchesTheMaterialisedCorpus) {
  std::vector<Skew> skews;
  for (const uint64_t seed :
       {uint64_t{22111100}, uint64_t{4}, uint64_t{1} << 58, uint64_t{987654321}}) {
    for (const int64_t bound : {1, 3, 20, 97, 1000}) {
      for (const int64_t precision : {10, 20, 57})
        skews.push_back(Made(MakeSkew(seed, bound, precision)));
    }
  }
  // Shares that overlap, values outside the bound, a zero share, and the whole corpus.
  skews.push_back(Made(MakeSkewFromMap({{-7, 0.2}, {50, 0.3}, {2, 0.0}, {4, 0.25}}, 10, 10)));
  skews.push_back(Made(MakeSkewFromMap({{1, 0.5}, {2, 0.5}}, 10, 10)));
  skews.push_back(Made(MakeSkewFromMap({{1, 1.0}}, 10, 10)));
  for (const Skew& skew : skews) {
    const std::map<int64_t, int64_t> counts = MaterialisedCounts(skew);
    int64_t total = 0;
    for (const auto& [value, count] : counts) {
      EXPECT_EQ(skew.Slots(value), count)
          << value << " of " << skew.bound() << " x " << skew.precision();
      total += skew.Slots(value);
    }
    EXPECT_EQ(total, skew.length());
    for (const skewgen::SkewedValue& skewed : skew.skewed_values()) {
      EXPECT_EQ(skewed.slots, skew.Slots(skewed.value));
    }
    EXPECT_EQ(skew.min(), counts.begin()->first);
    EXPECT_EQ(skew.max(), counts.rbegin()->first);
    EXPECT_EQ(skew.Slots(skew.bound()),
              counts.contains(skew.bound()) ? counts.at(skew.bound()) : 0);
  }
}

// The engine's first outputs, computed apart from this code: a few lines of Python
// that follow the published splitmix64 and xoshiro256** reference code, with the
// published 2^128 jump for streams 1 and 2 and x^(stream * 2^128) mod the
// characteristic polynomial (found by Berlekamp-Massey, and checked against the
// published jump) for the others. As a check on that script, the first splitmix64
// output for seed 0 is the published 0xe220a8397b1dcdaf.
TEST(EngineTest, KnownOutputs) {
  struct Case {
    uint64_t seed;
    uint64_t stream;
    uint64_t first[3];
  };
  const Case cases[] = {
      {0, 0, {0x99ec5f36cb75f2b4, 0xbf6e1f784956452a, 0x1a5f849d4933e6e0}},
      {22111100, 0, {0x4543d6724d2c6858, 0x7a3cc203b5dd4873, 0xcaa520330c1efb61}},
      {22111100, 1, {0xdc09b2c53d48e4e4, 0xc69675e17f0b2bf8, 0x864f112dc7aa483b}},
      {22111100, 2, {0xac10982c229c2d16, 0x8d221a320d5de09a, 0x509e92a4655633cc}},
      {42, uint64_t{1} << 40, {0xc581146dd0d18e8d, 0x2d29cba6b500eea9, 0x56d155e6fcb578c5}},
      {42, (uint64_t{1} << 40) - 1, {0xbcd538de8f891e2e, 0x75c133bd88e961a9, 0xe19a721010aec0d2}},
      {UINT64_MAX, UINT64_MAX, {0xd2d2e2b376fb8e63, 0xe75988450d08d060, 0x48c215b07fdc3a61}},
  };
  for (const Case& c : cases) {
    Engine engine(c.seed, c.stream);
    for (const uint64_t expected : c.first)
      EXPECT_EQ(engine(), expected) << c.seed << "/" << c.stream;
  }
}

// Jumps compose: stream a, moved on by b streams, is stream a + b. With the jump
// by one stream right (above), this holds every stream to its place, 2^128 values
// after the one before, so that the streams of a seed never overlap.
TEST(EngineTest, StreamJumpsCompose) {
  std::mt19937_64 numbers(7);
  std::vector<std::pair<uint64_t, uint64_t>> pairs = {
      {0, 1}, {1, 15}, {15, 1}, {0xff, 1}, {0xfff0, 0x10}};
  for (int i = 0; i < 20; ++i) {
    const uint64_t a = numbers() >> (numbers() % 64);
    pairs.emplace_back(a, (numbers() >> (numbers() % 64)) % (UINT64_MAX - a));
  }
  for (const auto& [a, b] : pairs) {
    Engine moved(99, a);
    moved.JumpStreams(b);
    EXPECT_EQ(moved, Engine(99, a + b)) << a << " + " << b;
  }
  // Neighbouring streams share no value among their first ones.
  std::set<uint64_t> seen;
  for (uint64_t stream = 0; stream < 16; ++stream) {
    Engine engine(5, stream);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(engine()).second);
  }
}

// discard(n) is n calls, made as one jump; seed starts again; the stream operators
// save and restore the state.
TEST(EngineTest, DiscardSeedAndStreamOperators) {
  for (const unsigned long long n :
       {0ULL, 1ULL, 511ULL, 512ULL, 513ULL, 1000ULL, 65537ULL, (1ULL << 24) + 12345}) {
    Engine stepped(3, 1);
    for (unsigned long long i = 0; i < n; ++i) static_cast<void>(stepped());
    Engine jumped(3, 1);
    jumped.discard(n);
    EXPECT_EQ(jumped, stepped) << n;
  }
  // Jumps compose, up to the largest count.
  std::mt19937_64 numbers(11);
  for (int i = 0; i < 20; ++i) {
    const unsigned long long a = numbers() >> (numbers() % 64);
    const unsigned long long b =
        std::min<unsigned long long>(numbers() >> (numbers() % 64), UINT64_MAX - a);
    Engine twice(8);
    Engine once(8);
    twice.discard(a);
    twice.discard(b);
    once.discard(a + b);
    EXPECT_EQ(twice, once) << a << " + " << b;
  }
  Engine last(8);
  Engine first(8);
  last.discard(UINT64_MAX);
  first.discard(UINT64_MAX - 1000);
  first.discard(1000);
  EXPECT_EQ(last, first);

  Engine engine(1);
  engine.discard(5);
  engine.seed(42, 7);
  EXPECT_EQ(engine, Engine(42, 7));

  // The operators write decimal, ungrouped, all the same.
  struct Grouped : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::stringstream saved;
  saved.imbue(std::locale(saved.getloc(), new Grouped));
  saved << std::hex << std::showbase;
  saved << engine;
  EXPECT_EQ(saved.str().find_first_not_of("0123456789 "), std::string::npos) << saved.str();
  EXPECT_EQ(saved.flags() & std::ios_base::basefield, std::ios_base::hex);
  const uint64_t next = engine();
  Engine restored(0);
  saved >> restored;
  ASSERT_TRUE(saved) << saved.str();
  EXPECT_EQ(restored(), next);
  EXPECT_EQ(restored, engine);

  // A short, malformed, negative or all-zero state fails, and leaves the engine as it
  // was: a minus sign is not read as negation modulo 2^64.
  for (const char* text :
       {"1 2 3", "1 2 x 4", "0 0 0 0", "", "1 2 3 18446744073709551616", "-1 2 3 4", "1 2 3 -4",
        "-0 2 3 4", "- 1 2 3 4", "+-1 2 3 4", "++1 2 3 4", "0x1 2 3 4"}) {
    std::istringstream in(text);
    Engine unchanged(9);
    in >> unchanged;
    EXPECT_TRUE(in.fail()) << text;
    EXPECT_EQ(unchanged, Engine(9)) << text;
  }
  // What reads, as std::mt19937_64 reads its words: a plus sign, leading zeros, any
  // white space.
  for (const char* text : {"1 2 3 4", "+1 2 3 +4", "\n 0001\t2\r3\v\f4 5"}) {
    std::istringstream in(text);
    Engine read(9);
    in >> read;
    EXPECT_FALSE(in.fail()) << text;
    std::ostringstream back;
    back << read;
    EXPECT_EQ(back.str(), "1 2 3 4") << text;
  }
  // Seed 0's state is splitmix64's first four outputs, the first the published
  // 0xe220a8397b1dcdaf.
  std::ostringstream written;
  written << Engine(0);
  EXPECT_EQ(written.str(),
            "16294208416658607535 7960286522194355700 487617019471545679 17909611376780542444");
}

// The operators leave the stream's state as they found it, whatever it is, apart
// from the width, which they spend as formatted output does.
TEST(EngineTest, StreamOperatorsKeepTheStreamsFlagsAndLocale) {
  const Engine engine(5, 3);
  std::ostringstream plain;
  plain << engine;

  std::ostringstream padded;
  padded << std::setw(8) << engine << 5;
  EXPECT_EQ(padded.str(), plain.str() + "5");
  EXPECT_EQ(padded.width(), 0);

  // In a locale that groups digits, by any separator, the text is the classic
  // locale's both ways: a separator, even a space, is not a digit's.
  struct Grouped : std::numpunct<char> {
    explicit Grouped(char separator) : separator(separator) {}
    char do_thousands_sep() const override { return separator; }
    std::string do_grouping() const override { return "\3"; }
    char separator;
  };
  for (const char separator : {',', '.', ' '}) {
    std::stringstream text;
    text.imbue(std::locale(std::locale::classic(), new Grouped(separator)));
    text << engine;
    EXPECT_EQ(text.str(), plain.str()) << separator;
    Engine read(0);
    text >> read;
    EXPECT_FALSE(text.fail()) << separator;
    EXPECT_EQ(read, engine) << separator;

    if (separator == ' ') continue;  // which separates words anyway
    std::istringstream grouped(std::string("1") + separator + "234 2 3 4");
    grouped.imbue(std::locale(std::locale::classic(), new Grouped(separator)));
    Engine unchanged(9);
    grouped >> unchanged;
    EXPECT_TRUE(grouped.fail()) << separator;
    EXPECT_EQ(unchanged, Engine(9)) << separator;
  }

  // A read that throws, for the stream's exception mask, leaves the flags as they
  // were, and the engine too; a read that does not changes the flags no more.
  const std::ios_base::fmtflags flags =
      std::ios_base::hex | std::ios_base::showbase | std::ios_base::uppercase | std::ios_base::left;
  struct Case {
    const char* text;
    std::ios_base::iostate mask;
    bool throws;
    bool reads;  // the engine then holds 1 2 3 4, else it is as it was
  };
  const Case cases[] = {
      {"1 2 x 4", std::ios_base::failbit, true, false},
      {"1 2 3", std::ios_base::failbit, true, false},
      {"-1 2 3 4", std::ios_base::failbit, true, false},
      {"0 0 0 0", std::ios_base::failbit, true, false},
      {"1 2 3 4", std::ios_base::eofbit, true, true},
      {" 1 2 3 4 ", std::ios_base::failbit | std::ios_base::eofbit, false, true},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    in.flags(flags);  // noskipws too: white space is skipped all the same
    in.exceptions(c.mask);
    Engine read(9);
    if (c.throws) {
      EXPECT_THROW(in >> read, std::ios_base::failure) << c.text;
    } else {
      EXPECT_NO_THROW(in >> read) << c.text;
    }
    EXPECT_EQ(in.flags(), flags) << c.text;
    std::ostringstream back;
    back << read;
    EXPECT_EQ(back.str() == "1 2 3 4", c.reads) << c.text;
    if (!c.reads) {
      EXPECT_EQ(read, Engine(9)) << c.text;
    }
  }

  // A buffer that throws: badbit, and the exception passed on where the mask asks
  // for badbit, as the standard's formatted input does.
  struct Throwing : std::streambuf {
    int_type underflow() override { throw std::runtime_error("unreadable"); }
  };
  for (const bool passed_on : {false, true}) {
    Throwing buffer;
    std::istream in(&buffer);
    if (passed_on) in.exceptions(std::ios_base::badbit);
    Engine read(9);
    if (passed_on) {
      EXPECT_THROW(in >> read, std::runtime_error);
    } else {
      EXPECT_NO_THROW(in >> read);
    }
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(read, Engine(9));
  }
}

// What a (skew, seed, stream) draws, pinned: a change here breaks the promise that
// the same seed draws the same values in every release of the same major version.
TEST(SamplerTest, KnownAnswers) {
  struct Case {
    uint64_t skewseed;
    int64_t bound;
    uint64_t seed;
    uint64_t stream;
    std::vector<int64_t> first;
  };
  const Case cases[] = {
      {22111100, 20, 0, 0, {0, 2, 15, 5, 15, 18, 14, 19, 15, 1, 9, 3}},
      {22111100, 20, 22111100, 1, {3, 3, 11, 10, 15, 13, 15, 10, 17, 14, 10, 17}},
      {22111100,
       1000000,
       42,
       uint64_t{1} << 40,
       {771500, 176418, 339131, 129414, 89490, 283387, 140093, 524284, 191321, 705676, 212473,
        593143}},
      {0xdeadbeef,
       1000000000,
       7,
       3,
       {330386774, 953123472, 759373598, 698845375, 510824626, 590417535, 34170634, 22951510,
        799536905, 805966138, 685210640, 716178205}},
      {22111100,
       1000000000000000,
       1,
       0,
       {702921833158850, 520436619938856, 574105700019722, 391328602041904, 697178416559961,
        143572036744436, 71045216069212, 381184446690617, 867152484768600, 551709863410585,
        932572442070928, 957218166884416}},
  };
  for (const Case& c : cases) {
    const Skew skew = Made(MakeSkew(c.skewseed, c.bound));
    Sampler sampler(skew, c.seed, c.stream);
    std::vector<int64_t> drawn(c.first.size());
    sampler.Fill(drawn);
    EXPECT_EQ(drawn, c.first) << c.bound << ", seed " << c.seed << ", stream " << c.stream;
    // And one at a time, by Next and by Draw's cursor.
    Sampler one(skew, c.seed, c.stream);
    Sampler cursor(skew, c.seed, c.stream);
    std::vector<int64_t> by_next;
    std::vector<int64_t> by_cursor;
    for (size_t i = 0; i < c.first.size(); ++i) by_next.push_back(one.Next());
    cursor.Draw([&](auto& draws) {
      for (size_t i = 0; i < c.first.size(); ++i) by_cursor.push_back(draws.Next());
    });
    EXPECT_EQ(by_next, c.first) << c.bound;
    EXPECT_EQ(by_cursor, c.first) << c.bound;
  }
}

// Zipf-shaped shares on `keys` keys spread over 0 .. bound - 1, totalling `total`.
skewgen::SkewMap SpreadMap(int64_t keys, double total, int64_t bound) {
  double harmonic = 0;
  for (int64_t i = 1; i <= keys; ++i) harmonic += 1.0 / static_cast<double>(i);
  skewgen::SkewMap map;
  for (int64_t i = 1; i <= keys; ++i) {
    const auto key = static_cast<int64_t>((static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15) %
                                          static_cast<uint64_t>(bound));
    map.emplace(key, total / (static_cast<double>(i) * harmonic));
  }
  return map;
}

// Draw's cursor draws the stream that a fill does, however it is mixed with Fill and
// Next, for every way a row is drawn: short rows (several slots a random value, up
// to 4096 slots), rows of a draw table (up to 2^16), long rows whose draws seldom
// look a run up (the seed's skews, whose runs end within the first repetition, and
// a map whose runs end past it) and long rows that always look (maps of many keys
// at a large share).
TEST(SamplerTest, DrawDrawsOneStreamHoweverMixed) {
  struct Case {
    const char* what;
    Skew skew;
  };
  const Case cases[] = {
      {"bound 1", Made(MakeSkew(22111100, 1))},
      {"bound 20", Made(MakeSkew(22111100, 20))},
      {"bound 204", Made(MakeSkew(22111100, 204))},
      {"bound 205", Made(MakeSkew(22111100, 205))},
      {"bound 300", Made(MakeSkew(22111100, 300))},
      {"bound 3276", Made(MakeSkew(22111100, 3276))},
      {"bound 3277", Made(MakeSkew(22111100, 3277))},
      {"bound 10^6", Made(MakeSkew(22111100, 1000000))},
      {"bound 10^9, another seed", Made(MakeSkew(0xdeadbeef, 1000000000))},
      {"bound 10^15", Made(MakeSkew(22111100, 1000000000000000))},
      {"bound 2^58, precision 16", Made(MakeSkew(22111100, int64_t{1} << 58, 16))},
      {"no run", Made(MakeSkewFromMap({}, 1000000))},
      {"runs past the first repetition", Made(MakeSkewFromMap({{7, 0.2}, {9, 0.03}}, 100000))},
      {"10^3 keys at share 0.5", Made(MakeSkewFromMap(SpreadMap(1000, 0.5, 1000000), 1000000))},
      {"10^5 keys at share 0.5",
       Made(MakeSkewFromMap(SpreadMap(100000, 0.5, 1000000000), 1000000000))},
      {"10 keys at share 0.05", Made(MakeSkewFromMap(SpreadMap(10, 0.05, 1000000), 1000000))},
  };
  for (const Case& c : cases) {
    for (const uint64_t seed : {uint64_t{3}, uint64_t{22111100}}) {
      Sampler whole(c.skew, seed, 9);
      std::vector<int64_t> expected(3000);
      whole.Fill(expected);
      Sampler turns(c.skew, seed, 9);
      EXPECT_EQ(DrawnInTurns(&turns, expected.size()), expected) << c.what << ", seed " << seed;
    }
  }
}

// A loop that throws leaves the sampler where its cursor had got to.
TEST(SamplerTest, DrawWritesItsPlaceBackWhenTheLoopThrows) {
  for (const int64_t bound : {20, 300, 1000000}) {
    const Skew skew = Made(MakeSkew(22111100, bound));
    Sampler whole(skew, 5);
    std::vector<int64_t> expected(200);
    whole.Fill(expected);
    Sampler sampler(skew, 5);
    std::vector<int64_t> drawn(3);
    sampler.Fill(drawn);  // so that some values are drawn ahead
    EXPECT_THROW(sampler.Draw([&](auto& draws) {
      for (int i = 0; i < 50; ++i) drawn.push_back(draws.Next());
      throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    std::vector<int64_t> rest(expected.size() - drawn.size());
    sampler.Fill(rest);
    drawn.insert(drawn.end(), rest.begin(), rest.end());
    EXPECT_EQ(drawn, expected) << bound;
  }
}

// The n-th value of a stream does not depend on how the stream is drawn: fills of
// any sizes between runs of Next, shorter and longer than what Next draws ahead.
TEST(SamplerTest, FillsOfAnySizeDrawOneStream) {
  for (const int64_t bound : {20, 1000, 1000000}) {
    const Skew skew = Made(MakeSkew(22111100, bound));
    Sampler whole(skew, 3, 9);
    std::vector<int64_t> expected(1000);
    whole.Fill(expected);
    Sampler pieces(skew, 3, 9);
    std::vector<int64_t> drawn;
    for (size_t size = 0; drawn.size() < expected.size(); size = (size + 1) % 11) {
      std::vector<int64_t> part(std::min(size, expected.size() - drawn.size()));
      pieces.Fill(part);
      drawn.insert(drawn.end(), part.begin(), part.end());
      for (size_t next = size * 7 % 41; next > 0 && drawn.size() < expected.size(); --next) {
        drawn.push_back(pieces.Next());
      }
    }
    EXPECT_EQ(drawn, expected) << bound;
  }
}

// Chi-square of a million values against the ground truth, which a reduction that
// favours some slots, or a mix-up of slots and values, far exceeds.
TEST(SamplerTest, BulkFillFollowsTheGroundTruth) {
  struct Case {
    uint64_t skewseed;
    int64_t bound;
  };
  for (const Case& c : {Case{22111100, 20}, Case{22111100, 97}, Case{123456789, 1000}}) {
    const Skew skew = Made(MakeSkew(c.skewseed, c.bound));
    Sampler sampler(skew, 2026, 1);
    std::vector<int64_t> values(1000000);
    sampler.Fill(values);
    std::map<int64_t, double> counts;
    for (const int64_t value : values) ++counts[value];
    std::vector<double> observed;
    std::vector<double> expected;
    for (int64_t v = skew.min(); v <= skew.max(); ++v) {
      const double expected_count = skew.Probability(v) * static_cast<double>(values.size());
      if (expected_count == 0) {
        EXPECT_FALSE(counts.contains(v)) << v;
        continue;
      }
      observed.push_back(counts[v]);
      expected.push_back(expected_count);
    }
    EXPECT_LT(ChiSquare(observed, expected), ChiSquareLimit(observed.size() - 1)) << c.bound;
  }
}

TEST(SkewDistributionTest, DrawsWithStandardEngines) {
  const skewgen::SkewDistribution dist(Made(MakeSkew(22111100)));
  std::mt19937_64 standard(1);
  Engine own(1);
  std::map<int64_t, int> counts;
  for (int i = 0; i < 200000; ++i) {
    ++counts[dist(standard)];
    ++counts[dist(own)];
  }
  EXPECT_EQ(counts.begin()->first, dist.min());
  EXPECT_EQ(counts.rbegin()->first, dist.max());
  // The shares of the skewed values 10 and 15 against the rest, of 400 000 draws.
  const double rest = 400000 - counts[10] - counts[15];
  EXPECT_LT(ChiSquare({static_cast<double>(counts[10]), static_cast<double>(counts[15]), rest},
                      {40000, 46000, 314000}),
            ChiSquareLimit(2));
}

// A sampler is its engine, its pending slots, the values it drew ahead and a share
// of its skew, whatever the bound.
static_assert(sizeof(Sampler) <= 400);

// Engines that do not yield full-range 64-bit values are refused at compile time.
static_assert(std::invocable<const skewgen::SkewDistribution&, std::mt19937_64&>);
static_assert(std::invocable<const skewgen::SkewDistribution&, Engine&>);
static_assert(!std::invocable<const skewgen::SkewDistribution&, std::mt19937&>);
static_assert(!std::invocable<const skewgen::SkewDistribution&, std::minstd_rand&>);

}  // namespace
