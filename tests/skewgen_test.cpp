// End-to-end tests: run the built program and check both streams and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

constexpr const char* kProgram = SKEWGEN_PATH;

struct Result {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// A checker around the program has a footprint of its own.
bool Wrapped() { return getenv("SKEWGEN_TEST_WRAPPER") != nullptr; }

// The file that execvp would run for `name`: `name` itself when it holds a slash,
// else the first executable file of that name in a directory of PATH. Returns an
// empty string when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* const path = getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    std::string file = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(file.c_str(), X_OK) == 0) {
      return file;
    }
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

// The child's side of StartProcess, between fork and exec: only async-signal-safe
// calls, since another thread of the test may have held a lock at the fork. Puts
// fds[0..2] in place as the standard streams and runs `file`; returns only when
// that fails, with errno set.
void ExecChild(pid_t parent, const char* file, char* const* argv, const int (&fds)[3]) {
  // Killed as soon as the thread that started it ends, with the test process or
  // without; a parent that ended before this line is seen in the next.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return;
  if (getppid() != parent) {
    errno = ESRCH;
    return;
  }
  // Each moved above 2 first, so that putting one in place cannot close another.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    if (moved[i] < 0) return;
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(moved[i], i) < 0) return;
  }
  execve(file, argv, environ);
}

// Starts `path` (looked up in PATH when it has no slash) as *pid with the argument
// vector `argv`, standard input from /dev/null, standard output to `out_fd` and
// standard error to `err_fd`. The child dies with the calling thread, so that no
// program outlives a test that is killed outright; Requires a calling thread that
// outlives the child, as the test's own does. A failure is fatal to the test.
void StartProcess(const char* path, const std::vector<char*>& argv, int out_fd, int err_fd,
                  pid_t* pid) {
  const std::string file = FindProgram(path);
  const ScopedFd null{open("/dev/null", O_RDONLY | O_CLOEXEC)};
  int report[2] = {-1, -1};  // the child's errno, should it not get to run the program
  int error = file.empty() ? ENOENT : 0;
  if (error == 0 && (null.fd < 0 || pipe2(report, O_CLOEXEC) != 0)) error = errno;
  if (error == 0) {
    const pid_t parent = getpid();
    const int fds[3] = {null.fd, out_fd, err_fd};
    *pid = fork();
    if (*pid == 0) {
      ExecChild(parent, file.c_str(), argv.data(), fds);
      const int child_error = errno;
      const ssize_t reported = write(report[1], &child_error, sizeof child_error);
      static_cast<void>(reported);  // nothing more to be done about a failure here
      _exit(127);
    }
    close(report[1]);
    if (*pid < 0) {
      error = errno;
    } else {
      // Nothing comes once the program runs: the exec closes the pipe.
      ssize_t got = 0;
      do {
        got = read(report[0], &error, sizeof error);
      } while (got < 0 && errno == EINTR);
      if (got != static_cast<ssize_t>(sizeof error)) error = 0;
      if (error != 0) waitpid(*pid, nullptr, 0);
    }
    close(report[0]);
  }
  ASSERT_EQ(error, 0) << "cannot start " << path << ": " << std::strerror(error);
}

// Runs `path` with the argument vector `argv` (ended by a null pointer). Standard
// output goes to `out_fd` when given, else it is captured, up to `out_capacity`
// bytes. When the program cannot be started, the test has a fatal failure and the
// result is empty. A captured stream holds what its case writes, with room to
// spare: a program that writes without end has its writes refused there, and the
// test fails, saying so.
Result Spawn(const char* path, const std::vector<char*>& argv, int out_fd,
             size_t out_capacity = MemoryStream::kDefaultCapacity) {
  const MemoryStream out(out_capacity);
  const MemoryStream err;
  Result result;
  pid_t pid = 0;
  StartProcess(path, argv, out_fd >= 0 ? out_fd : out.fd(), err.fd(), &pid);
  if (testing::Test::HasFatalFailure()) return result;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  for (const auto& [stream, name] : {std::pair{&out, "output"}, std::pair{&err, "error"}}) {
    EXPECT_FALSE(stream->Overflowed()) << path << " wrote more than the " << stream->capacity()
                                       << " bytes a test takes on standard " << name;
  }
  result.out = out.Contents();
  result.err = err.Contents();
  return result;
}

// Runs the program with `args` after argv[0], behind the words of `prefix` (a command
// that runs it) if any, as Spawn does.
Result RunSkewgen(const std::vector<std::string>& args, int out_fd = -1,
                  const std::vector<std::string>& prefix = {},
                  size_t out_capacity = MemoryStream::kDefaultCapacity) {
  std::vector<std::string> words = CommandWords(kProgram, args, prefix);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return Spawn(argv[0], argv, out_fd, out_capacity);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  return fields;
}

std::string Usage() { return ExpectedUsage(kProgram); }

// The timing report, with whatever came before it on the same line.
std::regex ReportPattern(const std::string& before, int64_t lines, int64_t values_per_line,
                         const std::string& program = kProgram) {
  const std::string duration = R"(([0-9]+(\.[0-9]+)?(ns|µs|ms|s)|([0-9]+h)?[0-9]+m[0-9.]+s))";
  return std::regex(before +
                    std::regex_replace(program, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                    " took " + duration + " to generate " + std::to_string(lines) + " lines of " +
                    std::to_string(values_per_line) + " values per line\\.\n");
}

// Every line after the header has `values_per_line` values, each an integer from 0
// to bound-1 followed by ".0".
void ExpectDataSet(const Result& result, const std::string& header, size_t lines,
                   int values_per_line, int bound) {
  const std::vector<std::string> all = Lines(result.out);
  ASSERT_EQ(all.size(), lines + 1);
  EXPECT_EQ(all[0], header);
  for (size_t i = 1; i < all.size(); ++i) {
    const std::vector<std::string> fields = Fields(all[i]);
    ASSERT_EQ(fields.size(), static_cast<size_t>(values_per_line)) << all[i];
    for (const std::string& field : fields) {
      ASSERT_TRUE(std::regex_match(field, std::regex("(0|[1-9][0-9]*)\\.0"))) << all[i];
      EXPECT_LT(std::stoi(field), bound) << all[i];
    }
  }
}

TEST(SkewgenTest, Defaults) {
  const Result result = RunSkewgen({});
  EXPECT_EQ(result.exit_status, 0);
  ExpectDataSet(result, "1000", 100, 10, 20);
  EXPECT_TRUE(std::regex_match(result.err, ReportPattern("", 100, 10))) << result.err;
  EXPECT_TRUE(result.out.ends_with('\n'));
}

// With no argument vector at all the invocation name is empty. (Linux may put an
// empty string in argv[0]'s place; the name is "" either way.)
TEST(SkewgenTest, NoInvocationName) {
  if (Wrapped()) GTEST_SKIP() << "a checker in front supplies its own argv[0]";
  const Result result = Spawn(kProgram, {nullptr}, -1);
  EXPECT_EQ(result.exit_status, 0);
  ExpectDataSet(result, "1000", 100, 10, 20);
  EXPECT_TRUE(std::regex_match(result.err, ReportPattern("", 100, 10, ""))) << result.err;
}

TEST(SkewgenTest, ShapeOfTheDataSet) {
  Result result = RunSkewgen({"-valueperline", "3", "-outputlinecount", "2"});
  ExpectDataSet(result, "6", 2, 3, 20);
  EXPECT_TRUE(std::regex_match(result.err, ReportPattern("", 2, 3))) << result.err;

  result = RunSkewgen({"-outputlinecount=0"});
  EXPECT_EQ(result.out, "0\n");
  EXPECT_TRUE(std::regex_match(result.err, ReportPattern("", 0, 10))) << result.err;
  EXPECT_EQ(RunSkewgen({"-outputlinecount", "-2"}).out, "-20\n");
  // The header is the 64-bit product, wrapping.
  EXPECT_EQ(RunSkewgen({"-outputlinecount", "-4611686018427387904", "-valueperline", "4"}).out,
            "0\n");

  result = RunSkewgen({"-randomhighint", "1", "-outputlinecount", "50"});
  ExpectDataSet(result, "500", 50, 10, 1);

  // Parsing stops at the first word that is not an option; the rest is ignored.
  result = RunSkewgen({"-outputlinecount", "1", "word", "-outputlinecount", "5"});
  EXPECT_EQ(result.exit_status, 0);
  ExpectDataSet(result, "10", 1, 10, 20);
  result = RunSkewgen({"--outputlinecount=1", "--", "-bogus"});
  EXPECT_EQ(result.exit_status, 0);
  ExpectDataSet(result, "10", 1, 10, 20);
}

TEST(SkewgenTest, DigitCountSkewRange) {
  struct Case {
    const char* value;
    bool notice;
  };
  for (const Case c : {Case{"10", false}, Case{"299", false}, Case{"9", true}, Case{"300", true},
                       Case{"-1", true}}) {
    const Result result = RunSkewgen({"-digitcountskew", c.value, "-outputlinecount", "3"});
    EXPECT_EQ(result.exit_status, 0) << c.value;
    ExpectDataSet(result, "30", 3, 10, 20);
    const std::string before = c.notice ? "digitcountskew out of range, set to 20" : "";
    EXPECT_TRUE(std::regex_match(result.err, ReportPattern(before, 3, 10))) << result.err;
  }
}

TEST(SkewgenTest, HelpPrintsOnlyTheUsage) {
  for (const char* arg : {"-h", "-help", "--help", "-h=1"}) {
    const Result result = RunSkewgen({"-outputlinecount", "5", arg, "-bogus"});
    EXPECT_EQ(result.exit_status, 0) << arg;
    EXPECT_EQ(result.out, "") << arg;
    EXPECT_EQ(result.err, Usage()) << arg;
  }
}

TEST(SkewgenTest, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-bogus"}, "flag provided but not defined: -bogus"},
      {{"-bogus=1"}, "flag provided but not defined: -bogus"},
      {{"-randomhighint", "abc"}, R"(invalid value "abc" for flag -randomhighint: parse error)"},
      {{"-skewseed", "-1"}, R"(invalid value "-1" for flag -skewseed: parse error)"},
      {{"-outputlinecount", "99999999999999999999"},
       R"(invalid value "99999999999999999999" for flag -outputlinecount: value out of range)"},
      {{"-valueperline", "1", "-outputlinecount"}, "flag needs an argument: -outputlinecount"},
      {{"---outputlinecount=1"}, "bad flag syntax: ---outputlinecount=1"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"-valueperline", "\xff\t"},
       R"(invalid value "\xff\t" for flag -valueperline: parse error)"},
      // Bounds below 1, reported with the text as given, the bound first.
      {{"-randomhighint", "0"}, R"(invalid value "0" for flag -randomhighint: must be at least 1)"},
      {{"-randomhighint=5", "-randomhighint", "-0x5"},
       R"(invalid value "-0x5" for flag -randomhighint: must be at least 1)"},
      {{"-valueperline", "0", "-randomhighint", "-1"},
       R"(invalid value "-1" for flag -randomhighint: must be at least 1)"},
      {{"-valueperline", "-3"}, R"(invalid value "-3" for flag -valueperline: must be at least 1)"},
      // Refused before the range notice.
      {{"-digitcountskew", "5", "-valueperline", "0"},
       R"(invalid value "0" for flag -valueperline: must be at least 1)"},
  };
  for (const Case& c : cases) {
    const Result result = RunSkewgen(c.args);
    EXPECT_EQ(result.exit_status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, c.message + "\n" + Usage());
  }
}

// The program's peak resident memory in KiB as GNU time measures it, or nothing where
// it cannot be measured cleanly. A child spawned from here would report this test's
// own memory too: exec keeps the high-water mark of the memory it replaces, and
// GNU time's process is small. GNU time's own child would outlive this test, were it
// killed, but for setpriv, which has it die with GNU time and so is part of the
// measure: its own peak, about 2 MiB, is the least the measure can say.
std::optional<long> PeakRssKib(const std::vector<std::string>& args) {
#ifdef SKEWGEN_SANITIZED
  static_cast<void>(args);
  return std::nullopt;  // the sanitizers' runtime has a footprint of its own
#else
  if (Wrapped() || access("/usr/bin/time", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    return std::nullopt;
  }
  char path[] = "/tmp/skewgen-rss-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  close(fd);
  RunSkewgen(args, -1,
             {"/usr/bin/time", "-f", "%M", "-o", path, "/usr/bin/setpriv", "--pdeathsig", "KILL"});
  std::ifstream report(path);
  long kib = -1;
  report >> kib;
  unlink(path);
  if (kib < 0) return std::nullopt;
  return kib;
#endif
}

// The corpus is computed, not stored: a bound of any size runs in a few megabytes,
// up to the largest row that 64 signed bits can count.
TEST(SkewgenTest, AnyBoundRuns) {
  struct Case {
    std::vector<std::string> args;
    int64_t bound;
  };
  const Case cases[] = {
      {{"-randomhighint", "10000000"}, 10000000},
      {{"-randomhighint", "1000000000000"}, 1000000000000},
      {{"-randomhighint", "1000000000000000"}, 1000000000000000},
      {{"-randomhighint", "922337203685477580", "-digitcountskew", "10"}, 922337203685477580},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-outputlinecount", "200"});
    const Result result = RunSkewgen(args);
    EXPECT_EQ(result.exit_status, 0) << c.bound;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 201u) << c.bound;
    std::set<std::string> distinct;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Fields(lines[i]);
      ASSERT_EQ(fields.size(), 10u);
      for (const std::string& field : fields) {
        ASSERT_TRUE(std::regex_match(field, std::regex("(0|[1-9][0-9]*)\\.0"))) << field;
        EXPECT_LT(std::stoll(field), c.bound) << field;
        distinct.insert(field);
      }
    }
    EXPECT_GT(distinct.size(), 1900u) << "2000 draws over " << c.bound << " values";
    if (const std::optional<long> kib = PeakRssKib(args)) {
      EXPECT_LT(*kib, 8 * 1024) << c.bound;
    }
  }
}

TEST(SkewgenTest, TooLarge) {
  Result result = RunSkewgen({"-randomhighint", "461168601842738791"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "corpus of 20 \u00d7 461168601842738791 values is larger than 9223372036854775807 "
            "slots\n");

  result = RunSkewgen({"-randomhighint", "9223372036854775807", "-digitcountskew", "299"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err,
            "corpus of 299 \u00d7 9223372036854775807 values is larger than 9223372036854775807 "
            "slots\n");

  result = RunSkewgen({"-valueperline", "1000000000000000"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "line of 1000000000000000 values does not fit in memory\n");
  if (const std::optional<long> kib = PeakRssKib({"-valueperline", "1000000000000000"})) {
    EXPECT_LT(*kib, 8 * 1024) << "refused without touching the memory";
  }
  // No line is written, so no line needs to fit.
  EXPECT_EQ(RunSkewgen({"-valueperline", "1000000000000000", "-outputlinecount", "0"}).out, "0\n");
}

// A line of more than a mebibyte of room (-valueperline 100000 takes 2.2 MB) is
// checked against the memory the process may have, and written where it fits.
TEST(SkewgenTest, LineOfMoreThanAMebibyteThatFits) {
  constexpr size_t kValues = 100000;
  // Two lines of at most "19.0," a value, and the header.
  const Result result =
      RunSkewgen({"-valueperline", std::to_string(kValues), "-outputlinecount", "2"}, -1, {},
                 2 * kValues * 5 + 16);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(std::regex_match(result.err, ReportPattern("", 2, kValues))) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::to_string(2 * kValues));
  // Checked without a regular expression, which would take seconds over these.
  const std::set<std::string> texts = {"0.0",  "1.0",  "2.0",  "3.0",  "4.0",  "5.0",  "6.0",
                                       "7.0",  "8.0",  "9.0",  "10.0", "11.0", "12.0", "13.0",
                                       "14.0", "15.0", "16.0", "17.0", "18.0", "19.0"};
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), kValues) << "line " << i;
    for (const std::string& field : fields) ASSERT_TRUE(texts.contains(field)) << field;
  }
}

TEST(SkewgenTest, AddressSpaceLimitIsHonoured) {
#ifdef SKEWGEN_SANITIZED
  GTEST_SKIP() << "sanitizers need far more address space than the limit";
#endif
  if (Wrapped()) GTEST_SKIP() << "the checker needs more address space than the limit";
  const std::vector<std::string> limit = {"prlimit", "--as=268435456", "--"};
  // A line of 460 MB cannot be had under 256 MiB; a corpus of any size can.
  Result result = RunSkewgen({"-valueperline", "20000000"}, -1, limit);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "line of 20000000 values does not fit in memory\n");

  result = RunSkewgen({"-randomhighint", "10000000", "-outputlinecount", "3"}, -1, limit);
  EXPECT_EQ(result.exit_status, 0);
  ExpectDataSet(result, "30", 3, 10, 10000000);
}

// The range notice has no line end, for the timing report to continue; any other
// message after it starts a line of its own.
TEST(SkewgenTest, RangeNoticeThenAnotherMessage) {
  const std::string notice = "digitcountskew out of range, set to 20\n";
  Result result = RunSkewgen({"-digitcountskew", "5", "-randomhighint", "461168601842738791"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, notice + "corpus of 20 \u00d7 461168601842738791 values is larger than " +
                            "9223372036854775807 slots\n");

  result = RunSkewgen({"-digitcountskew", "300", "-valueperline", "1000000000000000"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, notice + "line of 1000000000000000 values does not fit in memory\n");

  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  result = RunSkewgen({"-digitcountskew", "9"}, full);
  close(full);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, notice + "error writing output: No space left on device\n");
}

// A parent may hand over a non-blocking pipe; a reader slower than the program then
// fills it, and the program waits rather than give up.
TEST(SkewgenTest, NonBlockingPipeWithASlowReader) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  // 30001 lines of at most 60 bytes; past that the reader closes its end, and a
  // program that writes without end gets SIGPIPE.
  constexpr size_t kMostBytes = size_t{30001} * 60;
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (int reads = 0; received.size() <= kMostBytes; ++reads) {
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<size_t>(got));
      if (reads % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fds[0]);
  });
  const Result result = RunSkewgen({"-outputlinecount", "30000"}, fds[1]);
  close(fds[1]);
  reader.join();
  EXPECT_LE(received.size(), kMostBytes) << "the program wrote more than 30001 lines can hold";
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(received);
  ASSERT_EQ(lines.size(), 30001u);
  EXPECT_EQ(lines[0], "300000");
  for (size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(Fields(lines[i]).size(), 10u) << i;
}

TEST(SkewgenTest, FailedWriteIsAnError) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const Result result = RunSkewgen({}, full);
  close(full);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "error writing output: No space left on device\n");
}

// A file-size limit fails the write that crosses it, as a full disk does, rather
// than end the program by SIGXFSZ. Each line is one write, which the kernel cuts at
// the limit: the output is exactly the first `limit` bytes of the data set. (The
// limit holds for standard error too, which needs room for the message.)
TEST(SkewgenTest, FileSizeLimitIsAWriteError) {
  // With a bound of 1 every value is 0: a header of 5 bytes, then lines of 16.
  std::string data_set = "4000\n";
  for (int i = 0; i < 1000; ++i) data_set += "0.0,0.0,0.0,0.0\n";
  struct Case {
    int limit;
    const char* where;
  };
  const Case cases[] = {
      {965, "on the line end after 60 lines"},
      {1000, "inside line 63"},
  };
  for (const Case& c : cases) {
    const Result result =
        RunSkewgen({"-randomhighint", "1", "-valueperline", "4", "-outputlinecount", "1000"}, -1,
                   {"prlimit", "--fsize=" + std::to_string(c.limit), "--"});
    EXPECT_EQ(result.signal, 0) << c.where;
    EXPECT_EQ(result.exit_status, 1) << c.where;
    EXPECT_EQ(result.err, "error writing output: File too large\n") << c.where;
    EXPECT_EQ(result.out, data_set.substr(0, static_cast<size_t>(c.limit))) << c.where;
  }
}

// A reader that goes away ends the program at once, as it ends any filter; with
// SIGPIPE ignored, the failed write is reported instead.
TEST(SkewgenTest, ClosedReader) {
  for (const bool ignore_sigpipe : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    FILE* lines = fdopen(fds[0], "r");
    ASSERT_NE(lines, nullptr);
    struct sigaction old_action {};
    struct sigaction action {};
    action.sa_handler = ignore_sigpipe ? SIG_IGN : SIG_DFL;
    sigaction(SIGPIPE, &action, &old_action);
    std::string first;  // the header line, empty when none came
    // Close the reader after the header: a run this long must stop at once.
    std::thread closer([&] {
      char line[64];
      if (fgets(line, sizeof line, lines) != nullptr) first = line;
      fclose(lines);
    });
    const Result result = RunSkewgen({"-outputlinecount", "1000000000000"}, fds[1]);
    // The program has ended; without the last writer, a reader still waiting for a
    // header (one that never came) sees the end of the pipe.
    close(fds[1]);
    closer.join();
    sigaction(SIGPIPE, &old_action, nullptr);
    ASSERT_EQ(first, "10000000000000\n");
    if (ignore_sigpipe) {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.err, "error writing output: Broken pipe\n");
    } else {
      EXPECT_EQ(result.signal, SIGPIPE);
      EXPECT_EQ(result.err, "");
    }
  }
}

// The draws follow the corpus: 10 holds 40 of 400 slots, 15 holds 46, 11-14 and
// 16-19 hold 18 each and 0-9 hold 17 each. The bound is far beyond chance.
TEST(SkewgenTest, DrawsFollowTheCorpus) {
  // 20001 lines of at most 50 bytes.
  const Result result = RunSkewgen({"-outputlinecount", "20000"}, -1, {}, size_t{2} << 20);
  ASSERT_EQ(result.exit_status, 0);
  std::map<int, double> observed;
  const std::vector<std::string> lines = Lines(result.out);
  for (size_t i = 1; i < lines.size(); ++i) {
    for (const std::string& field : Fields(lines[i])) ++observed[std::stoi(field)];
  }
  const double draws = 200000;
  std::vector<double> counts;
  std::vector<double> expected;
  for (int value = 0; value < 20; ++value) {
    const int slots = value == 10 ? 40 : value == 15 ? 46 : value > 10 ? 18 : 17;
    counts.push_back(observed[value]);
    expected.push_back(draws * slots / 400);
  }
  // An unskewed corpus would score in the thousands.
  EXPECT_LT(ChiSquare(counts, expected), ChiSquareLimit(19))
      << "value 10 drawn " << observed[10] << " times, 15 " << observed[15];
  EXPECT_EQ(observed.size(), 20u);
}

}  // namespace
