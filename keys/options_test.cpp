/*
 * Runs ParseOptions on argument lists and checks the exit status, the parsed values and the exact
 * text written to each stream. Parse is the way in for the tests: it builds an argv, gives the
 * function two in-memory streams in place of standard output and standard error, and returns what
 * came back in one Parsed. The tests cover the defaults, the reading of values, the refusals with
 * their wording, and the help and version texts. Because messages are compared in full, a change
 * of wording in the options or number code has to be made here as well.
 */
#include "keys/options.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace skewgen_keys {
namespace {

struct Parsed {
  // Empty where the program is to go on. Otherwise it is the exit status, and options still holds
  // its defaults, since ParseOptions fills it only on success.
  std::optional<int> status;
  Options options;
  std::string out;
  std::string err;
};

// The argv holds pointers into the strings of args, which stay alive for the whole call. The
// program's name goes first, as in a real argv, so the tests list only what a user would type
// after it.
Parsed Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"skewgen-keys"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const MemoryStream out;
  const MemoryStream err;
  Parsed parsed;
  parsed.status =
      ParseOptions(static_cast<int>(argv.size()), argv.data(), &parsed.options, out.fd(), err.fd());
  parsed.out = out.Contents();
  parsed.err = err.Contents();
  return parsed;
}

// Gives zipf just the options that it requires, so whatever else is compared here is a default.
// The required ones are checked as well, to show that they were not lost on the way.
TEST(ParseOptionsTest, TakesTheDefaults) {
  const Parsed parsed = Parse({"--distribution", "zipf", "--keys", "1e9", "--exponent", "0.99"});
  ASSERT_FALSE(parsed.status) << parsed.err;
  EXPECT_EQ(parsed.err, "");
  const Options& o = parsed.options;
  EXPECT_EQ(o.distribution, DistributionKind::kZipf);
  EXPECT_EQ(o.keys, 1000000000);
  EXPECT_EQ(o.exponent, 0.99);
  EXPECT_FALSE(o.scramble);
  EXPECT_EQ(o.seed, kDefaultSeed);
  EXPECT_EQ(o.count, kDefaultCount);
  EXPECT_EQ(o.columns, 1U);
  EXPECT_EQ(o.format, Format::kCsv);
  EXPECT_FALSE(o.header);
  // Repeats the calculation of ParseOptions instead of naming a number, as the default depends on
  // the machine that runs the test.
  EXPECT_EQ(o.threads, std::max(std::thread::hardware_concurrency(), 1U));
  EXPECT_EQ(o.shard.index, 0U);
  EXPECT_EQ(o.shard.count, 1U);
  EXPECT_EQ(o.truth, "");
  EXPECT_EQ(o.progress, ProgressMode::kAuto);
  EXPECT_EQ(o.output, "");
  // The text is kept as it was typed, 1e9 and not 1000000000. A default leaves no such text, so
  // --seed gives an empty string even though its value is 1.
  EXPECT_EQ(o.Typed("--keys"), "1e9");
  EXPECT_EQ(o.Typed("--seed"), "");
}

TEST(ParseOptionsTest, ReadsEveryOption) {
  // Mixes the ways of writing an option: a value after an equals sign or as the next argument, and
  // numbers with underscores or an exponent. The values differ from the defaults, so an option
  // that was read but not stored would show.
  Parsed parsed = Parse({"--distribution=hotspot",
                         "--keys",
                         "1_000",
                         "--hot-keys",
                         "10",
                         "--hot-share",
                         "0.8",
                         "--scramble",
                         "7",
                         "--seed",
                         "18446744073709551615",
                         "--count",
                         "2.5e1",
                         "--columns",
                         "4",
                         "--format",
                         "tsv",
                         "--header",
                         "--threads",
                         "3",
                         "--shard",
                         "2/5",
                         "--truth",
                         "t.csv",
                         "--truth-keys",
                         "20",
                         "--progress",
                         "--output",
                         "o.tsv"});
  ASSERT_FALSE(parsed.status) << parsed.err;
  const Options& o = parsed.options;
  EXPECT_EQ(o.distribution, DistributionKind::kHotspot);
  EXPECT_EQ(o.keys, 1000);
  EXPECT_EQ(o.hot_keys, 10);
  EXPECT_EQ(o.hot_share, 0.8);
  EXPECT_EQ(o.scramble, 7U);
  // The seed may use all 64 bits, unlike --count, --keys and the other values that are limited to
  // INT64_MAX.
  EXPECT_EQ(o.seed, UINT64_MAX);
  // 2.5e1 is 25, a whole number in spite of its fraction, so it is accepted as a count.
  EXPECT_EQ(o.count, 25U);
  EXPECT_EQ(o.columns, 4U);
  EXPECT_EQ(o.format, Format::kTsv);
  EXPECT_TRUE(o.header);
  EXPECT_EQ(o.threads, 3U);
  EXPECT_EQ(o.shard.index, 2U);
  EXPECT_EQ(o.shard.count, 5U);
  EXPECT_EQ(o.truth, "t.csv");
  EXPECT_EQ(o.truth_keys, 20U);
  EXPECT_EQ(o.progress, ProgressMode::kOn);
  EXPECT_EQ(o.output, "o.tsv");

  // A second command line is needed because map and hotspot take different parameters, and
  // --progress and --no-progress cannot be given together. The name "-" is kept for --map but
  // turned into an empty string for --output.
  parsed = Parse({"--distribution", "map", "--map", "-", "--bound", "100", "--precision", "30",
                  "--no-progress", "--output", "-", "--count", "5", "--count", "6"});
  ASSERT_FALSE(parsed.status) << parsed.err;
  EXPECT_EQ(parsed.options.map, "-");
  EXPECT_EQ(parsed.options.bound, 100);
  EXPECT_EQ(parsed.options.precision, 30);
  EXPECT_EQ(parsed.options.progress, ProgressMode::kOff);
  EXPECT_EQ(parsed.options.output, "");  // - is standard output
  EXPECT_EQ(parsed.options.count, 6U);   // the last one given

  // With only the seed given, bound and precision must stay at the library's own defaults.
  parsed = Parse({"--distribution", "skew", "--skew-seed", "22111100"});
  ASSERT_FALSE(parsed.status) << parsed.err;
  EXPECT_EQ(parsed.options.skew_seed, 22111100U);
  EXPECT_EQ(parsed.options.bound, skewgen::kDefaultBound);
  EXPECT_EQ(parsed.options.precision, skewgen::kDefaultPrecision);
}

TEST(ParseOptionsTest, RefusesNamingTheOptionAndValueWithAHint) {
  const std::vector<std::string> zipf = {"--distribution", "zipf", "--keys", "10",
                                         "--exponent",     "1"};
  // Puts a complete zipf command line before the options under test, so that the refusal can only
  // come from what was added. The list is taken by value, which leaves the caller's copy
  // unchanged.
  auto with = [&zipf](std::vector<std::string> more) {
    more.insert(more.begin(), zipf.begin(), zipf.end());
    return more;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is the text between the program's name and the hint, both of which the loop below
  // adds. Several cases sit right at a limit: 1000001 columns is one too many, and 4/4 is the
  // first shard past the last. 1e19 would fit in an unsigned 64-bit number but is above INT64_MAX.
  // The value with a line end in it must come back escaped as \x0a, so that the error stays on one
  // line.
  const std::vector<Case> cases = {
      {{}, "--distribution is required: zipf, hotspot, uniform, latest, skew, map or histogram"},
      {{"--distribution", "normal"},
       "invalid value \"normal\" for --distribution: not one of zipf, hotspot, uniform, latest, "
       "skew, map, histogram"},
      {{"--distribution", "zipf", "--keys", "10"}, "--distribution zipf needs --exponent"},
      {{"--distribution", "hotspot", "--keys", "10", "--hot-keys", "2"},
       "--distribution hotspot needs --hot-share"},
      {{"--distribution", "skew"}, "--distribution skew needs --skew-seed"},
      {{"--distribution", "map"}, "--distribution map needs --map"},
      {{"--distribution", "histogram"}, "--distribution histogram needs --map"},
      {{"--distribution", "histogram", "--map", "h", "--rest", "0.5"},
       "--rest needs --keys N, the keys it shares"},
      {{"--distribution", "histogram", "--map", "h", "--keys", "9", "--rest", "half"},
       "invalid value \"half\" for --rest: not a number"},
      {{"--distribution", "histogram", "--map", "h", "--bound", "9"},
       "--bound does not apply to --distribution histogram"},
      {with({"--rest", "0.5"}), "--rest does not apply to --distribution zipf"},
      {{"--distribution", "uniform", "--keys", "10", "--exponent", "1"},
       "--exponent does not apply to --distribution uniform"},
      {{"--distribution", "uniform", "--keys", "10", "--scramble", "1"},
       "--scramble does not apply to --distribution uniform"},
      {{"--distribution", "latest", "--keys", "10"}, "--distribution latest needs --exponent"},
      {{"--distribution", "latest", "--keys", "10", "--exponent", "1", "--scramble", "1"},
       "--scramble does not apply to --distribution latest"},
      {with({"--bound", "5"}), "--bound does not apply to --distribution zipf"},
      {{"--distribution", "skew", "--skew-seed", "1", "--keys", "5"},
       "--keys does not apply to --distribution skew"},
      {with({"--count", "1.5e0"}), "invalid value \"1.5e0\" for --count: not a whole number"},
      {with({"--count", "ten"}),
       "invalid value \"ten\" for --count: not a number (write 1000000, 1_000_000 or 1e6)"},
      {with({"--count", "1e19"}),
       "invalid value \"1e19\" for --count: more than 9223372036854775807"},
      {with({"--seed", "-1"}),
       "invalid value \"-1\" for --seed: not a number (write 1000000, "
       "1_000_000 or 1e6)"},
      {with({"--columns", "0"}), "invalid value \"0\" for --columns: must be from 1 to 1000000"},
      {with({"--columns", "1000001"}),
       "invalid value \"1000001\" for --columns: must be from 1 to 1000000"},
      {with({"--threads", "0"}), "invalid value \"0\" for --threads: must be from 1 to 1024"},
      {with({"--format", "json"}),
       "invalid value \"json\" for --format: not one of csv, tsv, raw, npy"},
      {with({"--format", "raw", "--header"}), "--header does not apply to --format raw"},
      {with({"--format", "npy", "--header"}),
       "--header does not apply to --format npy (which has a header of its own)"},
      {with({"--shard", "4/4"}),
       "invalid value \"4/4\" for --shard: I must be below K: the shards of K are 0/K to K-1/K"},
      {with({"--shard", "1"}),
       "invalid value \"1\" for --shard: not of the form I/K (such as 0/4)"},
      {with({"--shard", "a/b"}),
       "invalid value \"a/b\" for --shard: not of the form I/K with "
       "whole numbers I and K (such as 0/4)"},
      {with({"--truth-keys", "5"}), "--truth-keys needs --truth FILE"},
      {with({"--truth", "t", "--truth-keys", "0"}),
       "invalid value \"0\" for --truth-keys: must be from 1 to 1000000"},
      {with({"--exponent", "one"}), "invalid value \"one\" for --exponent: not a number"},
      {with({"--hot-share", "0.5"}), "--hot-share does not apply to --distribution zipf"},
      {with({"--progress", "--no-progress"}), "--progress and --no-progress exclude each other"},
      {with({"--count", "9223372036854775807", "--columns", "2"}),
       "--count 9223372036854775807 rows of --columns 2 keys is more than 9223372036854775807 "
       "keys"},
      {with({"--output", ""}), "invalid value \"\" for --output: no file named"},
      {with({"--count", "1\n2"}),
       "invalid value \"1\\x0a2\" for --count: not a number (write "
       "1000000, 1_000_000 or 1e6)"},
      {with({"--frobnicate"}), "The following argument was not expected: --frobnicate"},
      {with({"stray"}), "The following argument was not expected: stray"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.status, kExitRefused) << c.message;
    // A refusal must leave standard output empty, since the data set goes there by default and a
    // reader could take the message for data.
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "skewgen-keys: " + c.message + "\n" + HintLine());
  }
  // The option comes last, so there is no further argument that could be taken for its value. This
  // is the case in which ParseOptions replaces CLI11's own message with a shorter one.
  for (const char* option : {"--count", "--map", "--output"}) {
    const Parsed missing = Parse(with({option}));
    EXPECT_EQ(missing.status, kExitRefused);
    EXPECT_EQ(missing.err,
              "skewgen-keys: " + std::string(option) + " needs a value\n" + HintLine());
  }
}

TEST(ParseOptionsTest, WritesHelpAndVersionOnStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    const Parsed parsed = Parse({help});
    EXPECT_EQ(parsed.status, kExitOk);
    EXPECT_EQ(parsed.err, "");
    EXPECT_TRUE(parsed.out.starts_with("Writes a data set of integer keys")) << parsed.out;
    // Options that take a value are looked for together with the name of the value, so the test
    // also fails if CLI11's default type name shows up instead. The last entry is a piece of the
    // footer and shows that it is printed too.
    for (const char* option :
         {"--distribution NAME", "--keys N",        "--exponent S",
          "--hot-keys H",        "--hot-share F",   "--scramble SEED",
          "--skew-seed N",       "--bound N",       "--precision N",
          "--map FILE",          "--seed N",        "--count N",
          "--columns K",         "--format FORMAT", "--header",
          "--threads T",         "--shard I/K",     "--truth FILE",
          "--truth-keys M",      "--progress",      "--no-progress",
          "--output FILE",       "--version",       "block i drawn from the stream i of --seed"}) {
      EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
    }
  }
  // Help goes first, whatever else is wrong.
  EXPECT_EQ(Parse({"--columns", "0", "--help"}).status, kExitOk);
  // The expected text is built from the library's version constants, so a new version needs no
  // change here.
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "skewgen-keys " + std::to_string(skewgen::kVersionMajor) + "." +
                             std::to_string(skewgen::kVersionMinor) + "." +
                             std::to_string(skewgen::kVersionPatch) + "\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace skewgen_keys
