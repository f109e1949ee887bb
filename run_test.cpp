#include "run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/test_support.h"

namespace {

TEST(ParseCommandLineTest, SetsEachOption) {
  const char* argv[] = {"prog",
                        "-skewseed",
                        "0x10",
                        "-outputlinecount=-2",
                        "--randomhighint",
                        "7",
                        "-valueperline=3",
                        "-digitcountskew",
                        "300",
                        "rest",
                        nullptr};
  MemoryStream err;
  Options options;
  EXPECT_EQ(ParseCommandLine(10, argv, &options, err.fd()), std::nullopt);
  EXPECT_EQ(options.skewseed, 16u);
  EXPECT_EQ(options.outputlinecount, -2);
  EXPECT_EQ(options.randomhighint, 7);
  EXPECT_EQ(options.valueperline, 3);
  EXPECT_EQ(options.digitcountskew, 300);
  EXPECT_EQ(err.Contents(), "");
}

TEST(RunTest, NoInvocationNameAtAll) {
  const char* argv[] = {nullptr};
  MemoryStream out;
  MemoryStream err;
  Options options;
  ASSERT_EQ(ParseCommandLine(0, argv, &options, err.fd()), std::nullopt);
  EXPECT_EQ(::Run(ProgramName(0, argv), options, out.fd(), err.fd()), 0);
  EXPECT_EQ(out.Contents().substr(0, 5), "1000\n");
  EXPECT_EQ(err.Contents().substr(0, 6), " took ");

  // Help with no name still lists the options.
  const char* help[] = {nullptr, "-h", nullptr};
  MemoryStream help_err;
  EXPECT_EQ(ParseCommandLine(0, help, &options, help_err.fd()), std::nullopt)
      << "argc 0 reads no options";
  EXPECT_EQ(ParseCommandLine(2, help, &options, help_err.fd()), 0);
  EXPECT_EQ(help_err.Contents().substr(0, 11), "Usage of :\n");
}

TEST(RunTest, WritesHeaderLinesAndReport) {
  Options options;
  options.outputlinecount = 3;
  options.valueperline = 4;
  options.randomhighint = 1;
  MemoryStream out;
  MemoryStream err;
  EXPECT_EQ(::Run("prog", options, out.fd(), err.fd()), 0);
  EXPECT_EQ(out.Contents(), "12\n0.0,0.0,0.0,0.0\n0.0,0.0,0.0,0.0\n0.0,0.0,0.0,0.0\n");
  const std::string report = err.Contents();
  EXPECT_TRUE(report.starts_with("prog took ")) << report;
  EXPECT_TRUE(report.ends_with("s to generate 3 lines of 4 values per line.\n")) << report;
}

// Options the command line refuses are refused by Run as well, with the parser's
// message and status and nothing written: a line of no values, a bound with no base
// values or a negative one, which no corpus can be made of.
TEST(RunTest, RefusesWhatTheCommandLineRefuses) {
  struct Case {
    int64_t randomhighint;
    int64_t valueperline;
    std::string message;
  };
  const Case cases[] = {
      {20, 0, R"(invalid value "0" for flag -valueperline: must be at least 1)"},
      {0, 10, R"(invalid value "0" for flag -randomhighint: must be at least 1)"},
      {-5, -1, R"(invalid value "-5" for flag -randomhighint: must be at least 1)"},
  };
  for (const Case& c : cases) {
    Options options;
    options.randomhighint = c.randomhighint;
    options.valueperline = c.valueperline;
    options.digitcountskew = 5;  // refused before the range notice, as on the command line
    MemoryStream out;
    MemoryStream err;
    EXPECT_EQ(::Run("prog", options, out.fd(), err.fd()), kExitRefused) << c.message;
    EXPECT_EQ(out.Contents(), "") << c.message;
    EXPECT_EQ(err.Contents(), c.message + "\n");
  }
}

std::optional<uint64_t> NoBoundKnown() { return std::nullopt; }
std::optional<uint64_t> PlentyOfMemory() { return UINT64_MAX - 1; }

// A line too wide to count in bytes, or that the allocator turns down, is refused
// whether or not any memory limit could be read.
TEST(RunTest, LineTooWideIsRefusedWhateverTheLookupSays) {
  struct Case {
    int64_t valueperline;
    MemoryLookup memory;
  };
  const Case cases[] = {
      {2000000000000000000, NoBoundKnown},  // more bytes than 64 bits count
      {2000000000000000000, PlentyOfMemory},
      {390000000000000000, NoBoundKnown},  // counts, but no allocation can be that large
      {390000000000000000, PlentyOfMemory},
  };
  for (const Case& c : cases) {
    Options options;
    options.valueperline = c.valueperline;
    options.outputlinecount = 1;
    MemoryStream out;
    MemoryStream err;
    EXPECT_EQ(::Run("prog", options, out.fd(), err.fd(), c.memory), 2);
    EXPECT_EQ(out.Contents(), "");
    EXPECT_EQ(err.Contents(),
              "line of " + std::to_string(c.valueperline) + " values does not fit in memory\n");
  }
}

std::optional<uint64_t> NoLookupExpected() {
  ADD_FAILURE() << "the memory limit was looked up for a small line";
  return std::nullopt;
}

// An ordinary run reads no limit: only a large line buffer needs one.
TEST(RunTest, OrdinaryRunLooksUpNoLimit) {
  Options options;
  options.outputlinecount = 2;
  MemoryStream out;
  MemoryStream err;
  EXPECT_EQ(::Run("prog", options, out.fd(), err.fd(), NoLookupExpected), 0);
  EXPECT_EQ(out.Contents().substr(0, 3), "20\n");
}

// A run that writes more than its stream holds has its writes refused, in this
// process as in a child: a line loop that never ends cannot fill the memory.
TEST(RunTest, StreamRefusesWhatIsBeyondItsCapacity) {
  Options options;
  options.outputlinecount = 1000000;
  MemoryStream out(4096);
  MemoryStream err;
  EXPECT_EQ(::Run("prog", options, out.fd(), err.fd()), 1);
  EXPECT_EQ(err.Contents(), "error writing output: Operation not permitted\n");
  EXPECT_TRUE(out.Overflowed());
  EXPECT_LE(out.Size(), 2 * out.capacity());
  EXPECT_EQ(out.Contents().substr(0, 8), "10000000");
}

}  // namespace
