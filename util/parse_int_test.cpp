/*
 * Feeds literals to the signed and unsigned parsers and checks the result code and, on success,
 * the number. The signed table also exercises prefixes, digits and underscores, because
 * ParseSigned strips the sign and hands the rest to ParseUnsigned. The unsigned test adds the full
 * 64-bit range and the rule that a refused text leaves the output alone.
 */
#include "util/parse_int.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using R = IntParseResult;

TEST(ParseSignedTest, Literals) {
  struct Case {
    const char* text;
    R result;
    int64_t value;
  };
  // "08" fails because the leading zero selects octal, where 8 is no digit. "0x" is too short for
  // a prefix, so its x is read as an octal digit and refused. "0_7" passes because the zero counts
  // as a digit before the underscore, while "_1" has nothing before it. The magnitude 2^63 fits
  // only with a minus sign. In "99999999999999999999x" the twentieth nine already overflows, so
  // the x is never reached.
  const Case cases[] = {
      {"0", R::kOk, 0},
      {"42", R::kOk, 42},
      {"+42", R::kOk, 42},
      {"-5", R::kOk, -5},
      {"0x10", R::kOk, 16},
      {"0XfF", R::kOk, 255},
      {"0o17", R::kOk, 15},
      {"0O17", R::kOk, 15},
      {"017", R::kOk, 15},  // a bare leading zero is octal
      {"0b101", R::kOk, 5},
      {"-0x10", R::kOk, -16},
      {"1_000", R::kOk, 1000},
      {"0x_1f", R::kOk, 31},
      {"0_7", R::kOk, 7},
      {"9223372036854775807", R::kOk, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", R::kOk, std::numeric_limits<int64_t>::min()},
      {"-0x8000000000000000", R::kOk, std::numeric_limits<int64_t>::min()},
      {"", R::kSyntax, 0},
      {"+", R::kSyntax, 0},
      {"-", R::kSyntax, 0},
      {"+-5", R::kSyntax, 0},
      {" 5", R::kSyntax, 0},
      {"5 ", R::kSyntax, 0},
      {"abc", R::kSyntax, 0},
      {"1a", R::kSyntax, 0},
      {"08", R::kSyntax, 0},
      {"0x", R::kSyntax, 0},
      {"0b", R::kSyntax, 0},
      {"0b2", R::kSyntax, 0},
      {"0xg", R::kSyntax, 0},
      {"_1", R::kSyntax, 0},
      {"1_", R::kSyntax, 0},
      {"1__0", R::kSyntax, 0},
      {"0x_", R::kSyntax, 0},
      {"0_", R::kSyntax, 0},
      {"1.5", R::kSyntax, 0},
      // The characters either side of the digits and of both cases of the letters.
      {"1/", R::kSyntax, 0},
      {"1:", R::kSyntax, 0},
      {"1@", R::kSyntax, 0},
      {"1[", R::kSyntax, 0},
      {"1`", R::kSyntax, 0},
      {"1{", R::kSyntax, 0},
      {"0x/", R::kSyntax, 0},
      {"0x:", R::kSyntax, 0},
      {"0x@", R::kSyntax, 0},
      {"0x[", R::kSyntax, 0},
      {"0x`", R::kSyntax, 0},
      {"0x{", R::kSyntax, 0},
      {"9223372036854775808", R::kRange, 0},
      {"-9223372036854775809", R::kRange, 0},
      {"0x8000000000000000", R::kRange, 0},
      {"18446744073709551616", R::kRange, 0},
      // Overflow is seen before the character that would not parse.
      {"99999999999999999999x", R::kRange, 0},
      {"_99999999999999999999", R::kRange, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(ParseSigned(c.text, &value), c.result) << '"' << c.text << '"';
    // Rows that expect an error carry 0 only as a filler, so their value is not compared.
    if (c.result == R::kOk) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ParseUnsignedTest, TakesNoSignAndTheFullRange) {
  uint64_t value = 7;
  EXPECT_EQ(ParseUnsigned("18446744073709551615", &value), R::kOk);
  EXPECT_EQ(value, std::numeric_limits<uint64_t>::max());
  // Sixteen hexadecimal F digits give the same maximum; the underscores add nothing to the number.
  EXPECT_EQ(ParseUnsigned("0xFFFF_FFFF_FFFF_FFFF", &value), R::kOk);
  EXPECT_EQ(value, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ParseUnsigned("18446744073709551616", &value), R::kRange);
  // The successful calls above stored the maximum, so the value is set again to something
  // recognizable before the refused texts.
  value = 7;
  EXPECT_EQ(ParseUnsigned("+1", &value), R::kSyntax);
  EXPECT_EQ(ParseUnsigned("-1", &value), R::kSyntax);
  EXPECT_EQ(value, 7u) << "a refused text leaves the value alone";
}

TEST(IntParseResultTextTest, NamesTheTwoErrors) {
  EXPECT_EQ(IntParseResultText(R::kSyntax), "parse error");
  EXPECT_EQ(IntParseResultText(R::kRange), "value out of range");
}

}  // namespace
