/*
 * Checks the readers of numbers, shards and doubles, and the two functions that escape text for
 * messages, against literal inputs and exact results. The whole-number tests are tables of text
 * and outcome, and each failure prints the text that caused it. Accepted forms are compared by
 * value, refused ones by the kind of error, since the error picks the wording that the user sees.
 */
#include "keys/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace skewgen_keys {
namespace {

TEST(ParseWholeTest, ReadsTheWaysACountIsWritten) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  // The fraction and the exponent are applied exactly, with no rounding: 1.8446744073709551615e19
  // moves 19 fraction digits and is UINT64_MAX to the last digit. 1000e-3 drops three zeros and is
  // 1, while a zero stays 0 however large its exponent.
  for (const Case& c :
       {Case{"0", 0}, Case{"1000000", 1000000}, Case{"1_000_000", 1000000}, Case{"1e6", 1000000},
        Case{"1E6", 1000000}, Case{"1e+6", 1000000}, Case{"2.5e1", 25}, Case{"1.000", 1},
        Case{"1000e-3", 1}, Case{"0.0e0", 0}, Case{"0e999999999999", 0}, Case{"007", 7},
        Case{"18446744073709551615", UINT64_MAX}, Case{"1.8446744073709551615e19", UINT64_MAX},
        Case{"9_223_372_036_854_775_807", INT64_MAX}}) {
    const WholeResult result = ParseWhole(c.text, UINT64_MAX);
    EXPECT_EQ(result.error, WholeError::kNone) << c.text;
    EXPECT_EQ(result.value, c.value) << c.text;
  }
}

TEST(ParseWholeTest, RefusesWhatIsNoWholeNumberInRange) {
  struct Case {
    const char* text;
    WholeError error;
  };
  // An exponent too long for 64 bits is still good syntax, so the last case must be kRange.
  // 18446744073709551616 is just one above UINT64_MAX.
  for (const Case& c : {Case{"", WholeError::kSyntax},
                        Case{"-1", WholeError::kSyntax},
                        Case{"+1", WholeError::kSyntax},
                        Case{" 1", WholeError::kSyntax},
                        Case{"1 ", WholeError::kSyntax},
                        Case{"1__000", WholeError::kSyntax},
                        Case{"_1", WholeError::kSyntax},
                        Case{"1_", WholeError::kSyntax},
                        Case{"1.", WholeError::kSyntax},
                        Case{".5", WholeError::kSyntax},
                        Case{"1e", WholeError::kSyntax},
                        Case{"e6", WholeError::kSyntax},
                        Case{"0x10", WholeError::kSyntax},
                        Case{"1e6.0", WholeError::kSyntax},
                        Case{"inf", WholeError::kSyntax},
                        Case{"1.5e0", WholeError::kNotWhole},
                        Case{"1.5", WholeError::kNotWhole},
                        Case{"1e-1", WholeError::kNotWhole},
                        Case{"18446744073709551616", WholeError::kRange},
                        Case{"1e20", WholeError::kRange},
                        Case{"1e999999999999999999999", WholeError::kRange}}) {
    EXPECT_EQ(ParseWhole(c.text, UINT64_MAX).error, c.error) << c.text;
  }
  // The limit itself is allowed: with a maximum of 1000, 1001 is refused and 1e3 is read.
  EXPECT_EQ(ParseWhole("1001", 1000).error, WholeError::kRange);
  EXPECT_EQ(ParseWhole("1e3", 1000).value, 1000U);
  EXPECT_EQ(WholeErrorText(WholeError::kRange, 1000), "more than 1000");
}

TEST(ParseShardTest, ReadsIOfKWithIBelowK) {
  std::string why;
  const std::optional<Shard> shard = ParseShard("3/1_000", &why);
  ASSERT_TRUE(shard);
  EXPECT_EQ(shard->index, 3U);
  EXPECT_EQ(shard->count, 1000U);
  // These are well formed, so the refusal is about the range. 0/0 fails too, as no index is below
  // a count of 0.
  for (const char* text : {"4/4", "0/0", "5/2"}) {
    EXPECT_FALSE(ParseShard(text, &why)) << text;
    EXPECT_EQ(why, "I must be below K: the shards of K are 0/K to K-1/K");
  }
  for (const char* text : {"", "/", "1", "1/", "/2", "a/b", "1/2/3", "-1/2"}) {
    EXPECT_FALSE(ParseShard(text, &why)) << text;
  }
}

TEST(ParseDoubleTest, ReadsTheWholeText) {
  EXPECT_EQ(ParseDouble("0.99"), 0.99);
  EXPECT_EQ(ParseDouble("1e-3"), 1e-3);
  EXPECT_FALSE(ParseDouble(""));
  EXPECT_FALSE(ParseDouble("0.5x"));
  EXPECT_FALSE(ParseDouble(" 0.5"));
}

TEST(QuotedTest, KeepsAMessageOnOneLine) {
  EXPECT_EQ(Quoted("1.5e0"), "\"1.5e0\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Quoted escapes the byte \xff, but OneLine below leaves the two UTF-8 bytes \xc3\xa9 as they
  // are and escapes only the control bytes.
  EXPECT_EQ(Quoted(std::string("\n\t\x7f\xff", 4)), "\"\\x0a\\x09\\x7f\\xff\"");
  EXPECT_EQ(OneLine("not expected: a\nb\t\xc3\xa9"), "not expected: a\\x0ab\\x09\xc3\xa9");
}

}  // namespace
}  // namespace skewgen_keys
