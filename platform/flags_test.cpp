/*
 * Runs ParseFlags and UsageText over one fixed pair of flags and compares the outcome, values and
 * messages with tables of expected results. The signed flag comes first in the list and the
 * unsigned one second, so index 0 of the parsed values is zeta and index 1 is alpha throughout.
 * Parse gives each argument list a fresh vector of values, so no case sees what another one set.
 */
#include "platform/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two flags are enough to show the conventions: one signed, one unsigned.
const std::vector<IntFlag> kFlags = {
    {"zeta", "Signed one.", false, static_cast<uint64_t>(int64_t{-3})},
    {"alpha", "Unsigned one.", true, 7},
};

struct Parsed {
  FlagParseResult result;
  std::vector<FlagValue> values;
};

// The argument vector dies on return, but the strings it points to are literals, so a text view
// into them would outlive the call.
Parsed Parse(std::vector<const char*> args) {
  Parsed parsed;
  parsed.result = ParseFlags(kFlags, args, &parsed.values);
  return parsed;
}

// Defaults show wherever a flag is not given: an empty list leaves -3 and 7. In the last four rows
// the second -zeta lies beyond the point where parsing stops, so zeta stays 1.
TEST(ParseFlagsTest, ValueForms) {
  struct Case {
    std::vector<const char*> args;
    int64_t zeta;
    uint64_t alpha;
  };
  const Case cases[] = {
      {{}, -3, 7},
      {{"-zeta=5"}, 5, 7},
      {{"-zeta", "5"}, 5, 7},
      {{"--zeta=5", "--alpha", "0x10"}, 5, 16},
      {{"-zeta", "-5"}, -5, 7},  // the next argument is the value whatever it looks like
      {{"-zeta=1", "-zeta=2"}, 2, 7},
      {{"-zeta=1", "word", "-zeta=2"}, 1, 7},
      {{"-zeta=1", "-", "-zeta=2"}, 1, 7},
      {{"-zeta=1", "--", "-zeta=2"}, 1, 7},
      {{"-zeta=1", "", "-zeta=2"}, 1, 7},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    // An ASSERT, since the values mean little after a failed parse; it ends the whole test,
    // leaving later cases unrun.
    ASSERT_EQ(parsed.result.outcome, FlagParseOutcome::kParsed) << parsed.result.message;
    EXPECT_EQ(SignedValue(parsed.values[0]), c.zeta);
    EXPECT_EQ(parsed.values[1].bits, c.alpha);
  }
}

// The text is kept as typed, "+02" and not "2", and replaces the earlier "0x1". alpha is never
// given, so its text is empty though its value is the default.
TEST(ParseFlagsTest, KeepsTheTextOfTheLastValue) {
  const Parsed parsed = Parse({"-zeta", "0x1", "-zeta=+02"});
  EXPECT_EQ(parsed.values[0].text, "+02");
  EXPECT_EQ(parsed.values[1].text, "");
}

TEST(ParseFlagsTest, HelpWhenNotDefined) {
  // The -bogus after the help request would be an error if it were read, so kHelp also shows that
  // parsing stops at the request.
  for (const char* arg : {"-h", "-help", "--h", "--help", "-h=1", "-help=x"}) {
    EXPECT_EQ(Parse({"-zeta=1", arg, "-bogus"}).result.outcome, FlagParseOutcome::kHelp) << arg;
  }
  // An error before the help request ends the parse first.
  EXPECT_EQ(Parse({"-bogus", "-h"}).result.outcome, FlagParseOutcome::kError);
}

// The two range cases are one past the largest value: 2**63 for the signed flag and 2**64 for the
// unsigned one. A minus sign on the unsigned flag is a parse error instead.
TEST(ParseFlagsTest, Errors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-bogus"}, "flag provided but not defined: -bogus"},
      {{"-bogus=1"}, "flag provided but not defined: -bogus"},
      // Names and arguments are echoed exactly as typed.
      {{"-a\nb=1"}, "flag provided but not defined: -a\nb"},
      {{"---\xff"}, "bad flag syntax: ---\xff"},
      {{"-Zeta=1"}, "flag provided but not defined: -Zeta"},
      {{"-zeta"}, "flag needs an argument: -zeta"},
      {{"---zeta=1"}, "bad flag syntax: ---zeta=1"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"--=1"}, "bad flag syntax: --=1"},
      {{"-zeta", "abc"}, R"(invalid value "abc" for flag -zeta: parse error)"},
      {{"-zeta="}, R"(invalid value "" for flag -zeta: parse error)"},
      {{"-zeta=a=b"}, R"(invalid value "a=b" for flag -zeta: parse error)"},
      {{"-zeta", "a\tb"}, R"(invalid value "a\tb" for flag -zeta: parse error)"},
      {{"-zeta", "9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -zeta: value out of range)"},
      {{"-alpha", "-1"}, R"(invalid value "-1" for flag -alpha: parse error)"},
      {{"-alpha", "18446744073709551616"},
       R"(invalid value "18446744073709551616" for flag -alpha: value out of range)"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.result.outcome, FlagParseOutcome::kError) << c.message;
    EXPECT_EQ(parsed.result.message, c.message);
  }
}

// kFlags lists zeta before alpha, so the expected order can only come from sorting. The -3 shows
// that a signed default is printed from its two's-complement bits as a signed number.
TEST(UsageTextTest, ListsFlagsByName) {
  EXPECT_EQ(UsageText(kFlags, "./prog"),
            "Usage of ./prog:\n"
            "  -alpha uint\n"
            "    \tUnsigned one. (default 7)\n"
            "  -zeta int\n"
            "    \tSigned one. (default -3)\n");
}

}  // namespace
