/*
 * Runs the option parser on literal argument lists and checks the outcome, the bound variables,
 * the stored texts and the exact messages. The fixture owns both the variables and the flags that
 * point at them, and the table tests build a new one for each case, so no value carries over from
 * one case to the next.
 */
#include "util/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two flags are enough to show the conventions: one signed, one unsigned, each
// bound to its field and starting from its default.
struct TwoFlags {
  // Declaring the deleted copy constructor suppresses the implicit default one, so it is asked for
  // here.
  TwoFlags() = default;
  TwoFlags(const TwoFlags&) = delete;  // the flags point at the fields
  TwoFlags& operator=(const TwoFlags&) = delete;

  // The vector ends with the call, but the flags' texts view the characters its pointers lead to,
  // which are string literals in these tests and so outlive it.
  FlagParseResult Parse(std::vector<const char*> args) { return ParseFlags(flags, args); }

  int64_t zeta = -3;
  uint64_t alpha = 7;
  // Must stay declared after zeta and alpha: members initialize in declaration order, and BindFlag
  // reads both variables to record their defaults.
  std::vector<IntFlag> flags = {BindFlag(&zeta, "zeta", "Signed one."),
                                BindFlag(&alpha, "alpha", "Unsigned one.")};
};

TEST(ParseFlagsTest, ValueForms) {
  struct Case {
    std::vector<const char*> args;
    int64_t zeta;
    uint64_t alpha;
  };
  // In the last four rows parsing stops at the second argument, so zeta stays 1 and the later 2 is
  // never read.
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
    TwoFlags two;
    const FlagParseResult result = two.Parse(c.args);
    ASSERT_EQ(result.outcome, FlagParseOutcome::kParsed) << result.message;
    EXPECT_EQ(two.zeta, c.zeta);
    EXPECT_EQ(two.alpha, c.alpha);
  }
}

TEST(ParseFlagsTest, KeepsTheTextOfTheLastValue) {
  TwoFlags two;
  // The text is kept as typed, sign and leading zero included, not rewritten from the parsed
  // number 2. The flag that was not given has an empty text.
  two.Parse({"-zeta", "0x1", "-zeta=+02"});
  EXPECT_EQ(two.flags[0].text, "+02");
  EXPECT_EQ(two.flags[1].text, "");
}

TEST(ParseFlagsTest, HelpWhenNotDefined) {
  for (const char* arg : {"-h", "-help", "--h", "--help", "-h=1", "-help=x"}) {
    // The undefined flag comes last and must not turn the outcome into an error, because the help
    // request has already returned.
    EXPECT_EQ(TwoFlags().Parse({"-zeta=1", arg, "-bogus"}).outcome, FlagParseOutcome::kHelp) << arg;
  }
  // An error before the help request ends the parse first.
  EXPECT_EQ(TwoFlags().Parse({"-bogus", "-h"}).outcome, FlagParseOutcome::kError);
}

TEST(ParseFlagsTest, Errors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // An empty value after '=' is a parse error, while a missing one has its own message. The two
  // out-of-range numbers are each one past the maximum of their flag's type.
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
    // The temporary fixture is gone after this line; the result stays usable because it owns its
    // message.
    const FlagParseResult result = TwoFlags().Parse(c.args);
    EXPECT_EQ(result.outcome, FlagParseOutcome::kError) << c.message;
    EXPECT_EQ(result.message, c.message);
  }
}

// The defaults are the fields' values when the flags were made, whatever was
// parsed since.
TEST(UsageTextTest, ListsFlagsByNameWithTheirDefaults) {
  TwoFlags two;
  // The variables now hold 5 and 9, so a listing that read them instead of the recorded defaults
  // would fail below. Alpha is also bound second but must be listed first.
  ASSERT_EQ(two.Parse({"-zeta=5", "-alpha=9"}).outcome, FlagParseOutcome::kParsed);
  EXPECT_EQ(UsageText(two.flags, "./prog"),
            "Usage of ./prog:\n"
            "  -alpha uint\n"
            "    \tUnsigned one. (default 7)\n"
            "  -zeta int\n"
            "    \tSigned one. (default -3)\n");
}

}  // namespace
