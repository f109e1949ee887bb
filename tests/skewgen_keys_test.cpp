// End-to-end tests of skewgen-keys: run the built program and check its streams, its
// files and its exit status. Known answers are in tests/keys/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

// The build passes these paths in as macros. SKEWGEN_KEYS_PATH is the program that Start runs, the
// source directory is where the known answers under tests/keys/ are found, and the Python is the
// interpreter that NumpyLoadsTheNpy runs its check script with.
constexpr const char* kProgram = SKEWGEN_KEYS_PATH;
const std::string kSourceDir = SKEWGEN_KEYS_SOURCE_DIR;
const std::string kPython = SKEWGEN_KEYS_PYTHON;
// The last line of a refusal that concerns the options. A refusal that concerns the contents or
// the reading of a map file comes without it, so the expected messages below add it case by case.
const std::string kHint = "Try 'skewgen-keys --help' for more information.\n";

// How a run ended and what it wrote. Wait sets either exit_status or signal, and RunKeys adds the
// two streams. A test that calls Start and Wait itself gets out and err empty and has to read its
// own descriptors.
struct Result {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Starts the program (behind SKEWGEN_TEST_WRAPPER's words, a checker such as
// valgrind, if set) with `args`, standard streams on in_fd, out_fd and err_fd, and
// returns its pid. The child dies with the thread that started it.
pid_t Start(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  // The argument array is built before the fork because allocating memory is not
  // async-signal-safe. argv holds pointers into the strings of words, so words must be neither
  // changed nor destroyed before the exec.
  std::vector<std::string> words = CommandWords(kProgram, args);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Taken before the fork so that the child can compare it with getppid(). If the parent dies
  // before the child's prctl call takes effect, the death signal would never come; the child then
  // sees another parent pid and exits instead of running on alone.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // The descriptors are moved in two passes. First each is duplicated to a number of 3 or more,
    // then the copies go onto 0, 1 and 2. With a single pass and out_fd equal to 0, say, placing
    // in_fd on 0 would overwrite the output before it was placed. The copies close at the exec,
    // while dup2 leaves its targets open across it.
    const int fds[3] = {in_fd, out_fd, err_fd};
    int moved[3];
    for (int i = 0; i < 3; ++i) {
      moved[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
      if (moved[i] < 0) _exit(127);
    }
    for (int i = 0; i < 3; ++i) {
      if (dup2(moved[i], i) < 0) _exit(127);
    }
    // execvp looks a word without a slash up in PATH, so a wrapper can be given by its bare name.
    // It returns only when it fails, and status 127 is also what a shell gives for a command it
    // can't find.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Blocks until the child ends and reaps it, so it is to be called once for a pid that Start
// returned. A descriptor that the child needs drained, such as a pipe or a terminal, must be read
// before this call, or both processes could wait for each other.
Result Wait(pid_t pid) {
  Result result;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Runs the program with `input` on standard input; standard output goes to out_fd
// where given, else it is captured, up to `capacity` bytes.
Result RunKeys(const std::vector<std::string>& args, const std::string& input = "", int out_fd = -1,
               size_t capacity = MemoryStream::kDefaultCapacity) {
  // A file of exactly the input, which the program reads to its end.
  const ScopedFd in{memfd_create("input", MFD_CLOEXEC)};
  // The child shares this descriptor's file offset, and the write leaves it at the end. Without
  // the seek back to 0 the program would read an empty input.
  EXPECT_EQ(write(in.fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  EXPECT_EQ(lseek(in.fd, 0, SEEK_SET), 0);
  // Both captures are read only after Wait, when the child can write no more. When out_fd is
  // given, the child never gets this stream, so Result::out stays empty and the caller's
  // descriptor takes the output; closing that one is left to the caller.
  const MemoryStream out(capacity);
  const MemoryStream err;
  const pid_t pid = Start(args, in.fd, out_fd >= 0 ? out_fd : out.fd(), err.fd());
  EXPECT_GT(pid, 0);
  Result result = Wait(pid);
  EXPECT_FALSE(out.Overflowed()) << "more than " << capacity << " bytes on standard output";
  EXPECT_FALSE(err.Overflowed()) << "too much on standard error";
  result.out = out.Contents();
  result.err = err.Contents();
  return result;
}

// Reads the whole file in binary. A file that can't be opened yields an empty string and no error,
// so a missing file shows up as a failed comparison with the expected text.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A directory of the test's own, removed with it.
struct TempDir {
  // mkdtemp replaces the six X's in place with characters that make the name unused, and creates
  // the directory. That is why it works on a modifiable string, and why path is set only after the
  // call.
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "skewgen-keys.XXXXXX").string();
    EXPECT_NE(mkdtemp(name.data()), nullptr);
    path = name;
  }
  // Removes the directory with whatever the test or the program left in it. Paths made with
  // operator/ are plain strings and are of use only while this object lives.
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// The distribution that tests use when they are about something else, such as formats, shards or
// failures: Zipf's law over 10^9 keys, so that the keys differ in their number of digits.
const std::vector<std::string> kZipf = {"--distribution", "zipf", "--keys", "1e9",
                                        "--exponent",     "0.99"};

// Puts the shared options in front of the test's own. A test can therefore name an option again
// after them, as CountsWrittenAnyWayAreTheSame does with --keys.
std::vector<std::string> Zipf(std::vector<std::string> more) {
  more.insert(more.begin(), kZipf.begin(), kZipf.end());
  return more;
}

// Turns text without a header into keys in reading order, row after row. A key is stored when its
// separator or newline is met, so "5,7\n" gives 5 and 7, but a last line without a newline would
// lose its last key. An empty or non-numeric field makes std::stoll throw.
std::vector<int64_t> CsvKeys(const std::string& text, char separator = ',') {
  std::vector<int64_t> keys;
  std::string field;
  for (const char c : text) {
    if (c == separator || c == '\n') {
      keys.push_back(std::stoll(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  return keys;
}

// The known answers: the bytes these options write for every 1.x release.
TEST(SkewgenKeysTest, WritesTheKnownAnswers) {
  const std::string dir = kSourceDir + "/tests/keys/";
  struct Case {
    std::vector<std::string> args;
    const char* file;
  };
  const std::vector<Case> cases = {
      {Zipf({"--seed", "7", "--count", "10", "--columns", "3", "--header"}), "zipf.csv"},
      {{"--distribution", "hotspot", "--keys", "1000", "--hot-keys", "10", "--hot-share", "0.9",
        "--scramble", "5", "--count", "12", "--columns", "2", "--format", "tsv"},
       "hotspot.tsv"},
      {{"--distribution", "uniform", "--keys", "100", "--count", "10"}, "uniform.csv"},
      {{"--distribution", "latest", "--keys", "1000", "--exponent", "0.99", "--seed", "42",
        "--count", "10", "--columns", "2"},
       "latest.csv"},
      {{"--distribution", "skew", "--skew-seed", "22111100", "--count", "5", "--columns", "10"},
       "skew.csv"},
      {{"--distribution", "map", "--map", dir + "map_input.csv", "--bound", "50", "--count", "8",
        "--columns", "2", "--header"},
       "map.csv"},
  };
  for (const Case& c : cases) {
    // One file serves both thread counts, so this also pins down that the number of threads has no
    // influence on the bytes.
    for (const char* threads : {"1", "4"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--threads", threads});
      const Result result = RunKeys(args);
      EXPECT_EQ(result.exit_status, 0) << c.file << ": " << result.err;
      EXPECT_EQ(result.err, "") << c.file;
      // Compared inside EXPECT_TRUE so that a mismatch prints the first 400 characters and not two
      // whole files.
      EXPECT_TRUE(result.out == ReadFile(dir + c.file)) << c.file << ":\n"
                                                        << result.out.substr(0, 400);
    }
  }
  // The map from standard input is the same map.
  const Result piped = RunKeys({"--distribution", "map", "--map", "-", "--bound", "50", "--count",
                                "8", "--columns", "2", "--header"},
                               ReadFile(dir + "map_input.csv"));
  EXPECT_TRUE(piped.out == ReadFile(dir + "map.csv")) << piped.err;

  // The start of the second block: rows 65536 on of one column.
  const Result second = RunKeys(Zipf({"--count", "131072", "--shard", "1/2"}), "", -1, 1 << 21);
  // Shard 1/2 of 131072 rows starts at row 131072 / 2 = 65536, so these are keys from the middle
  // of the data set, which the short known answers never reach. A key below 10^9 takes at most 10
  // bytes with its newline, so the 65536 rows need at most 655360 of the 2097152 bytes allowed.
  EXPECT_TRUE(second.out.starts_with("13096\n13930475\n646005724\n1850846\n6789289\n"))
      << second.out.substr(0, 40);
}

TEST(SkewgenKeysTest, WritesTheKnownGroundTruth) {
  const std::string dir = kSourceDir + "/tests/keys/";
  const TempDir temp;
  struct Case {
    std::vector<std::string> args;
    const char* file;
  };
  const std::vector<Case> cases = {
      {Zipf({"--count", "1000", "--truth-keys", "5"}), "zipf_truth.csv"},
      {{"--distribution", "map", "--map", dir + "map_input.csv", "--bound", "50", "--count", "500",
        "--columns", "2", "--truth-keys", "6"},
       "map_truth.csv"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Every shard writes the same truth, that of the whole data set.
    args.insert(args.end(), {"--truth", temp / "truth.csv", "--shard", "1/3"});
    const Result result = RunKeys(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(ReadFile(temp / "truth.csv"), ReadFile(dir + c.file)) << c.file;
  }
}

// Shards made apart, concatenated, are the single run byte for byte, for any number
// of shards (more than there are blocks, or rows, too), in every format.
TEST(SkewgenKeysTest, ShardsConcatenatedAreTheSingleRun) {
  struct Case {
    std::vector<std::string> format;
    uint64_t count;
  };
  // The counts are chosen for their edges. With 5 rows in 7 or 20 shards some shards have no rows
  // of their own, and with 0 rows none has any, so the .npy is a header alone. The largest text
  // case has 300000 keys of at most 10 bytes with their separators, which stays well under the 8
  // MiB capacity.
  for (const Case& c : {Case{{"--format", "csv", "--header"}, 100000},
                        Case{{"--format", "tsv", "--header"}, 5}, Case{{"--format", "raw"}, 70001},
                        Case{{"--format", "npy"}, 70001}, Case{{"--format", "npy"}, 0}}) {
    std::vector<std::string> args = Zipf({"--columns", "3", "--count", std::to_string(c.count)});
    args.insert(args.end(), c.format.begin(), c.format.end());
    const Result whole = RunKeys(args, "", -1, size_t{8} << 20);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    for (const uint64_t k : {1, 2, 3, 7, 20}) {
      std::string joined;
      for (uint64_t i = 0; i < k; ++i) {
        std::vector<std::string> shard = args;
        // The thread count cycles through 1, 2, 3 with the shard index, so one joined file mixes
        // parts made with different numbers of threads.
        shard.insert(shard.end(), {"--shard", std::to_string(i) + "/" + std::to_string(k),
                                   "--threads", std::to_string(1 + i % 3)});
        const Result part = RunKeys(shard, "", -1, size_t{8} << 20);
        ASSERT_EQ(part.exit_status, 0) << part.err;
        joined += part.out;
      }
      // Equality also requires that the header appears once in the joined bytes and not once per
      // shard, and that a .npy header made by a shard gives the row count of the whole data set.
      // format[1] is the format's name, for the message.
      EXPECT_TRUE(joined == whole.out) << c.format[1] << " " << c.count << " rows in " << k;
    }
  }
}

TEST(SkewgenKeysTest, ThreadsWriteTheSameBytesAsOne) {
  // 40 blocks and a bit, of rows that straddle the blocks.
  const std::vector<std::string> args =
      Zipf({"--count", "374491", "--columns", "7", "--scramble", "3", "--format", "raw"});
  const Result one = RunKeys(args, "", -1, size_t{32} << 20);
  ASSERT_EQ(one.exit_status, 0) << one.err;
  // Checks the reference itself before anything is compared with it: 374491 rows of 7 keys of 8
  // bytes are 20971496 bytes, within the 32 MiB capacity. A truncated reference would otherwise
  // make the comparisons below meaningless.
  ASSERT_EQ(one.out.size(), 374491U * 7 * 8);
  // "" is the default, every core.
  for (const std::string threads : {"2", "3", "8", "33", ""}) {
    std::vector<std::string> more = args;
    if (!threads.empty()) more.insert(more.end(), {"--threads", threads});
    const Result many = RunKeys(more, "", -1, size_t{32} << 20);
    EXPECT_EQ(many.exit_status, 0) << many.err;
    EXPECT_TRUE(many.out == one.out) << threads << " threads";
  }
}

// A count is the same number however it is written.
TEST(SkewgenKeysTest, CountsWrittenAnyWayAreTheSame) {
  const Result plain = RunKeys(Zipf({"--count", "1000", "--keys", "1000000"}));
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  // 0.1e4 has a fraction in its mantissa but is the whole number 1000, so it is accepted.
  // RefusesBadInputAndWritesNothing has the counterpart, 1.5e0, which is 1.5 and is refused.
  for (const char* count : {"1_000", "1e3", "1E+3", "0.1e4"}) {
    const Result other = RunKeys(Zipf({"--count", count, "--keys", "1_000_000"}));
    EXPECT_EQ(other.exit_status, 0) << other.err;
    EXPECT_TRUE(other.out == plain.out) << count;
  }
  EXPECT_TRUE(RunKeys(Zipf({"--count", "1000", "--keys", "1e6"})).out == plain.out);
}

TEST(SkewgenKeysTest, FormatsAgree) {
  const std::vector<std::string> args = Zipf({"--count", "1000", "--columns", "4"});
  // Runs the shared arguments with some more behind them. The additions come by value, so
  // inserting args in front changes no caller's vector.
  auto with = [&args](std::vector<std::string> more) {
    more.insert(more.begin(), args.begin(), args.end());
    return RunKeys(more);
  };
  const Result csv = with({});
  const Result header = with({"--header"});
  const Result tsv = with({"--format", "tsv", "--header"});
  const Result raw = with({"--format", "raw"});
  const Result npy = with({"--format", "npy"});
  for (const Result* r : {&csv, &header, &tsv, &raw, &npy}) {
    EXPECT_EQ(r->exit_status, 0) << r->err;
    EXPECT_EQ(r->err, "");
  }
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1000);
  EXPECT_EQ(csv.out.find('.'), std::string::npos);  // plain integers
  // The header names the columns from 1, and what follows must be the headerless output unchanged.
  // The TSV is then derived from this text by swapping separators, which works because neither the
  // names nor the integers contain a comma.
  EXPECT_EQ(header.out, "key1,key2,key3,key4\n" + csv.out);
  std::string tabs = header.out;
  std::replace(tabs.begin(), tabs.end(), ',', '\t');
  EXPECT_EQ(tsv.out, tabs);
  const std::vector<int64_t> keys = CsvKeys(csv.out);
  ASSERT_EQ(keys.size(), 4000U);
  ASSERT_EQ(raw.out.size(), 4000U * 8);
  for (size_t i = 0; i < keys.size(); ++i) {
    uint64_t bits = 0;
    // Rebuilds a little-endian 64-bit integer from its highest byte down, so the bytes 2, 1, 0, 0,
    // 0, 0, 0, 0 give 1 x 256 + 2 = 258. The cast to unsigned char matters: where char is signed,
    // a byte of 0x80 or more would be sign-extended and set the bits above it.
    for (int b = 7; b >= 0; --b) bits = bits << 8 | static_cast<unsigned char>(raw.out[8 * i + b]);
    ASSERT_EQ(static_cast<int64_t>(bits), keys[i]) << i;
  }
  // The 4000 keys take 32000 bytes, which is 500 x 64, so a total divisible by 64 means that the
  // header's own length is too, and that the data starts on a 64-byte boundary.
  EXPECT_EQ(npy.out.size() % 64, 0U);
  // The length of 8 is passed because the last byte of this prefix is a zero; as a plain C string
  // it would end after 7 bytes, and the minor version would go unchecked.
  EXPECT_TRUE(npy.out.starts_with(std::string("\x93NUMPY\x01\x00", 8)));
  EXPECT_NE(npy.out.find("'descr': '<i8', 'fortran_order': False, 'shape': (1000, 4), }"),
            std::string::npos);
  EXPECT_TRUE(npy.out.ends_with("\n" + raw.out));
}

// numpy reads the .npy files whole and memory-mapped, of one column and of several,
// and a .npy made of shards.
TEST(SkewgenKeysTest, NumpyLoadsTheNpy) {
  if (kPython.empty()) GTEST_SKIP() << "the build found no python3";
  const TempDir temp;
  const std::string script = temp / "check.py";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before Python opens it. Exit status 77 stands for a missing numpy and is turned into a skip
  // below; a failed assertion ends Python with another status. A single column is expected as a
  // one-dimensional array, (3000,), and five columns as (3000, 5).
  std::ofstream(script) << "import sys\n"
                           "try:\n"
                           "    import numpy\n"
                           "except ImportError:\n"
                           "    sys.exit(77)\n"
                           "npy, csv, rows, columns = sys.argv[1], sys.argv[2], int(sys.argv[3]), "
                           "int(sys.argv[4])\n"
                           "shape = (rows,) if columns == 1 else (rows, columns)\n"
                           "want = numpy.loadtxt(csv, dtype=numpy.int64, delimiter=',', "
                           "ndmin=2).reshape(shape)\n"
                           "for a in (numpy.load(npy), numpy.load(npy, mmap_mode='r')):\n"
                           "    assert a.dtype == numpy.dtype('<i8'), a.dtype\n"
                           "    assert a.shape == shape, a.shape\n"
                           "    assert (a == want).all()\n";
  for (const uint64_t columns : {1, 5}) {
    const std::vector<std::string> args =
        Zipf({"--count", "3000", "--columns", std::to_string(columns)});
    std::vector<std::string> npy = args;
    npy.insert(npy.end(), {"--format", "npy", "--output", temp / "keys.npy"});
    std::vector<std::string> csv = args;
    csv.insert(csv.end(), {"--output", temp / "keys.csv"});
    ASSERT_EQ(RunKeys(npy).exit_status, 0);
    ASSERT_EQ(RunKeys(csv).exit_status, 0);
    // The same .npy again from three shards.
    std::string joined;
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> shard = args;
      shard.insert(shard.end(), {"--format", "npy", "--shard", std::to_string(i) + "/3"});
      // Only the output is kept here. A shard that failed would leave the joined file short or
      // malformed, which numpy's check of that file then reports.
      joined += RunKeys(shard).out;
    }
    std::ofstream(temp / "joined.npy", std::ios::binary) << joined;
    for (const char* file : {"keys.npy", "joined.npy"}) {
      std::string command = kPython;
      for (const std::string& word :
           {script, temp / file, temp / "keys.csv", std::string("3000"), std::to_string(columns)}) {
        command.append(" ").append(word);
      }
      const int status = std::system(command.c_str());
      // std::system returns a wait status and not an exit status, so WEXITSTATUS has a meaning
      // only once WIFEXITED holds.
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 77) GTEST_SKIP() << kPython << " has no numpy (python3-numpy)";
      EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    }
  }
}

// Each refusal: exit status 2, nothing on standard output, a message that names what
// it refuses, and (for the options) the hint.
TEST(SkewgenKeysTest, RefusesBadInputAndWritesNothing) {
  const TempDir temp;
  std::ofstream(temp / "bad.csv") << "1,0.5\n2,0.25\n3;0.1\n";
  std::ofstream(temp / "share.csv") << "1,0.5\n2,1.5\n";
  std::ofstream(temp / "long.csv") << "1,0.6\n2,0.5\n";
  std::ofstream(temp / "weights.csv") << "17,120\n3, -80\n";
  std::ofstream(temp / "twice.csv") << "17,120\n3,8\n  17,5\n";
  std::ofstream(temp / "zeros.csv") << "17,0\n3,0\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // This holds the option's name, not a distribution, so {map, "map", "--map", file} reads as
  // --distribution map --map file. The histogram cases use it in the same way.
  const std::string map = "--distribution";
  const std::vector<Case> cases = {
      {Zipf({"--count", "1.5e0"}),
       "skewgen-keys: invalid value \"1.5e0\" for --count: not a whole number\n" + kHint},
      {Zipf({"--columns", "0"}),
       "skewgen-keys: invalid value \"0\" for --columns: must be from 1 to 1000000\n" + kHint},
      {Zipf({"--shard", "3/3"}),
       "skewgen-keys: invalid value \"3/3\" for --shard: I must be below "
       "K: the shards of K are 0/K to K-1/K\n" +
           kHint},
      {Zipf({"--shard", "x"}),
       "skewgen-keys: invalid value \"x\" for --shard: not of the form I/K "
       "(such as 0/4)\n" +
           kHint},
      {Zipf({"--format", "parquet"}),
       "skewgen-keys: invalid value \"parquet\" for --format: not one of csv, tsv, raw, npy\n" +
           kHint},
      {{"--distribution", "zipf", "--keys", "0", "--exponent", "1"},
       "skewgen-keys: --keys 0: key count must be from 1 to 9223372036854775807\n" + kHint},
      {{"--distribution", "zipf", "--keys", "10", "--exponent", "-0.5"},
       "skewgen-keys: --exponent -0.5: exponent must be a finite number above 0\n" + kHint},
      {{"--distribution", "hotspot", "--keys", "10", "--hot-keys", "11", "--hot-share", "0.5"},
       "skewgen-keys: --keys 10 --hot-keys 11: hot key count must be from 1 to the key count\n" +
           kHint},
      {{"--distribution", "hotspot", "--keys", "10", "--hot-keys", "10", "--hot-share", "0.5"},
       "skewgen-keys: --keys 10 --hot-keys 10 --hot-share 0.5: with every key hot, the hot share "
       "must be 1\n" +
           kHint},
      {{"--distribution", "hotspot", "--keys", "10", "--hot-keys", "1", "--hot-share", "2"},
       "skewgen-keys: --hot-share 2: hot share must be from 0 to 1\n" + kHint},
      {{"--distribution", "uniform", "--keys", "0"},
       "skewgen-keys: --keys 0: key count must be from 1 to 9223372036854775807\n" + kHint},
      {{"--distribution", "skew", "--skew-seed", "1", "--precision", "300"},
       "skewgen-keys: --precision 300: precision must be from 10 to 299\n" + kHint},
      {{"--distribution", "skew", "--skew-seed", "1", "--bound", "0"},
       "skewgen-keys: --bound 0: bound must be at least 1\n" + kHint},
      {{"--distribution", "skew", "--skew-seed", "1", "--bound", "1e18", "--precision", "100"},
       "skewgen-keys: --bound 1000000000000000000 --precision 100: corpus of precision x bound "
       "slots is larger than 9223372036854775807\n" +
           kHint},
      {{map, "map", "--map", temp / "missing.csv"},
       "skewgen-keys: cannot read the map " + temp / "missing.csv" +
           ": No such file or directory\n"},
      {{map, "map", "--map", temp.path},
       "skewgen-keys: cannot read the map " + temp.path + ": Is a directory\n"},
      {{map, "map", "--map", temp / "bad.csv"},
       "skewgen-keys: " + temp / "bad.csv" + ":3:2: expected ',' and a share after the key\n"},
      {{map, "map", "--map", temp / "share.csv"},
       "skewgen-keys: " + temp / "share.csv" +
           ":2: key 2, share 1.5: a share must be a number from 0 to 1\n"},
      {{map, "map", "--map", temp / "long.csv", "--bound", "10", "--precision", "10"},
       "skewgen-keys: " + temp / "long.csv" +
           ":1: key 1, share 0.6 (--bound 10 --precision 10): the skew's blocks do not all fit in "
           "the corpus\n"},
      // A histogram's entry by its file, line and column: the weight's, or the key's.
      {{map, "histogram", "--map", temp / "weights.csv"},
       "skewgen-keys: " + temp / "weights.csv" +
           ":2:4: key 3, weight -80: a weight must be a finite number of at least 0\n"},
      {{map, "histogram", "--map", temp / "twice.csv"},
       "skewgen-keys: " + temp / "twice.csv" +
           ":3:3: key 17, weight 5: a key must be listed once\n"},
      {{map, "histogram", "--map", temp / "twice.csv", "--keys", "10"},
       "skewgen-keys: " + temp / "twice.csv" +
           ":1:1: key 17, weight 120: a key must be from 0 to the key count - 1\n"},
      {{map, "histogram", "--map", temp / "zeros.csv"},
       "skewgen-keys: " + temp / "zeros.csv" + ": the weights must not all be 0\n"},
      {{map, "histogram", "--map", temp / "zeros.csv", "--keys", "20", "--rest", "1.5"},
       "skewgen-keys: --rest 1.5: the remaining probability must be from 0 to 1\n" + kHint},
      {{map, "histogram", "--map", temp / "missing.csv"},
       "skewgen-keys: cannot read the histogram " + temp / "missing.csv" +
           ": No such file or directory\n"},
  };
  const std::string output = temp / "out.csv";
  for (const Case& c : cases) {
    // Refilled for each case, so the check below notices a program that opens, and thereby
    // truncates, its output before it has validated the options and the map.
    std::ofstream(output) << "kept\n";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", output, "--truth", temp / "truth.csv"});
    const Result result = RunKeys(args);
    EXPECT_EQ(result.exit_status, 2) << c.err;
    EXPECT_TRUE(result.out.empty()) << c.err;
    EXPECT_EQ(result.err, c.err);
    // Nothing written: the output file as it was, no truth file.
    EXPECT_EQ(ReadFile(output), "kept\n") << c.err;
    EXPECT_FALSE(std::filesystem::exists(temp / "truth.csv")) << c.err;
    // Does nothing when the file is absent, as it is when the case passes. If one case did leave a
    // truth file, removing it keeps the following cases from failing as well.
    std::filesystem::remove(temp / "truth.csv");
  }
  const Result piped = RunKeys({map, "map", "--map", "-"}, "1,0.5\n\n7,x\n");
  EXPECT_EQ(piped.exit_status, 2);
  EXPECT_EQ(piped.err,
            "skewgen-keys: standard input:3:3: expected a share, a number from 0 to 1\n");
  // A missing weight is reported where it should have begun, at column 3 just after the comma.
  const Result weights = RunKeys({map, "histogram", "--map", "-"}, "1,0.5\n7,\n");
  EXPECT_EQ(weights.exit_status, 2);
  EXPECT_EQ(weights.err,
            "skewgen-keys: standard input:2:3: expected a weight, a number of at least 0\n");
}

// A histogram read from standard input draws what the library's KeySampler draws for
// the same pairs (skewgen.KeySampler(skewgen.Histogram([17, 3], [120, 80], n=1000,
// rest=0.5), 1, 0)), and its truth is the library's.
TEST(SkewgenKeysTest, AHistogramFromStandardInput) {
  const TempDir temp;
  // The line that starts with # is passed over. With --rest 0.5 the two listed keys share the
  // other half in proportion to their weights: key 17 has 0.5 x 120 / 200 = 0.3, which over 8 keys
  // is an expected count of 2.4. The remaining 998 keys share the rest, which is where draws such
  // as 521 come from.
  const Result drawn =
      RunKeys({"--distribution", "histogram", "--map", "-", "--keys", "1000", "--rest", "0.5",
               "--count", "8", "--truth", temp / "truth.csv", "--truth-keys", "2"},
              "# key,count\n17,120\n3,80\n");
  EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "521\n392\n145\n17\n3\n552\n957\n669\n");
  const std::string truth = ReadFile(temp / "truth.csv");
  // Compared only as a prefix, so digits that follow 2.4 and the rows after this one are left
  // open.
  EXPECT_TRUE(truth.starts_with("key,probability,expected_count\n17,0.3,2.4")) << truth;
}

TEST(SkewgenKeysTest, HelpAndVersion) {
  const Result help = RunKeys({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Writes a data set of integer keys")) << help.out;
  EXPECT_NE(help.out.find("Usage: skewgen-keys [OPTIONS]"), std::string::npos);
  EXPECT_NE(help.out.find("--shard I/K"), std::string::npos);
  const Result version = RunKeys({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // Only the major version is fixed, so a new minor release needs no change here.
  EXPECT_TRUE(version.out.starts_with("skewgen-keys 1.")) << version.out;
  EXPECT_EQ(version.err, "");
  // Running with no options is a refusal like the others, with status 2 and the hint on standard
  // error; it does not print the help.
  const Result nothing = RunKeys({});
  EXPECT_EQ(nothing.exit_status, 2);
  EXPECT_EQ(
      nothing.err,
      "skewgen-keys: --distribution is required: zipf, hotspot, uniform, latest, skew, map or "
      "histogram\n" +
          kHint);
}

TEST(SkewgenKeysTest, AFailedWriteSaysWhy) {
  // On Linux, /dev/full opens normally and fails writes with ENOSPC, so these cases reach the
  // program's write errors and not its open errors. RunKeys leaves the descriptor open, so both
  // rounds can use it and the test closes it afterwards.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const char* threads : {"1", "4"}) {
    const Result result = RunKeys(Zipf({"--threads", threads}), "", full);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "skewgen-keys: writing standard output: No space left on device\n");
  }
  close(full);
  const Result file = RunKeys(Zipf({"--output", "/dev/full"}));
  EXPECT_EQ(file.exit_status, 1);
  EXPECT_EQ(file.err, "skewgen-keys: writing /dev/full: No space left on device\n");
  const Result truth = RunKeys(Zipf({"--truth", "/dev/full"}));
  EXPECT_EQ(truth.exit_status, 1);
  EXPECT_EQ(truth.err, "skewgen-keys: writing the truth to /dev/full: No space left on device\n");
  // Nothing may have reached standard output when the truth can't be written, so the truth has to
  // be written before the first key.
  EXPECT_EQ(truth.out, "");
  const Result nowhere = RunKeys(Zipf({"--output", "/nonexistent/dir/keys.csv"}));
  // Failures of the system while running give status 1, in contrast to the 2 for refused options
  // and maps.
  EXPECT_EQ(nowhere.exit_status, 1);
  EXPECT_EQ(nowhere.err,
            "skewgen-keys: cannot open /nonexistent/dir/keys.csv: No such file or directory\n");
}

// A file-size limit fails the write that crosses it: the output is exactly the
// first `limit` bytes of the data set, and the failure is reported.
TEST(SkewgenKeysTest, FileSizeLimitIsAWriteError) {
  const std::vector<std::string> args = Zipf({"--count", "200000", "--format", "raw"});
  // 200000 keys of 8 bytes are 1600000 bytes, which fits the 2 MiB capacity and lies above the
  // limit set below.
  const Result whole = RunKeys(args, "", -1, size_t{2} << 20);
  const TempDir temp;
  // The limit is not a multiple of 8: 1000003 is 125000 keys and 3 bytes, so the cut falls inside
  // a key and the partial write before the failure has to be kept. The program is run through
  // prlimit here and not through Start, so the words of SKEWGEN_TEST_WRAPPER are not applied.
  std::vector<std::string> limited = {"prlimit", "--fsize=1000003", "--", kProgram};
  limited.insert(limited.end(), args.begin(), args.end());
  limited.insert(limited.end(), {"--output", temp / "keys.raw"});
  std::string command;
  for (const std::string& word : limited) command += "'" + word + "' ";
  command += "2>" + temp / "err";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // 127 is the shell's status for a command that it can't find.
  if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "no prlimit (util-linux)";
  // Crossing the limit raises SIGXFSZ, which by default kills the process. Status 1 together with
  // the message therefore requires that the program outlives that signal and sees the failed
  // write.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(temp / "err"),
            "skewgen-keys: writing " + temp / "keys.raw" + ": File too large\n");
  EXPECT_TRUE(ReadFile(temp / "keys.raw") == whole.out.substr(0, 1000003));
}

// A reader that goes away ends the program at once and quietly: by SIGPIPE, or,
// where SIGPIPE is ignored, with status 141.
TEST(SkewgenKeysTest, AReaderThatGoesAwayEndsItQuietly) {
  for (const bool ignore_sigpipe : {false, true}) {
    for (const char* threads : {"1", "4"}) {
      int fds[2];
      // Close-on-exec is essential: a copy of the read end kept by the child would count as a
      // reader, and its writes would block on the full pipe instead of failing once the test
      // closes its own end.
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      struct sigaction old_action {};
      struct sigaction action {};
      // Both dispositions survive fork and exec, so setting one here sets it for the program. The
      // default is set explicitly too, since the test may itself have been started with SIGPIPE
      // ignored. The old action is put back after Wait.
      action.sa_handler = ignore_sigpipe ? SIG_IGN : SIG_DFL;
      sigaction(SIGPIPE, &action, &old_action);
      const MemoryStream in(1);
      const MemoryStream err;
      // Far more than a test could wait for, were it not to stop.
      const pid_t pid =
          Start(Zipf({"--count", "1e15", "--threads", threads}), in.fd(), fds[1], err.fd());
      // With the test's own write end closed, a child that dies early makes the read below return
      // 0 and fail the assertion, where otherwise it would block for good.
      close(fds[1]);
      char line[64];
      // Waits for the first bytes, so the reader goes away while the program is already writing.
      ASSERT_GT(read(fds[0], line, sizeof line), 0);
      close(fds[0]);
      const Result result = Wait(pid);
      sigaction(SIGPIPE, &old_action, nullptr);
      if (ignore_sigpipe) {
        // 141 is 128 + 13, the status by which a shell reports a process that was ended by
        // SIGPIPE, whose number is 13.
        EXPECT_EQ(result.exit_status, 141);
      } else {
        EXPECT_EQ(result.signal, SIGPIPE);
      }
      EXPECT_EQ(err.Contents(), "");
    }
  }
}

TEST(SkewgenKeysTest, ProgressOnlyWhereAskedOff) {
  // Standard error is no terminal here: nothing unless --progress.
  const Result quiet = RunKeys(Zipf({"--count", "1000"}));
  EXPECT_EQ(quiet.err, "");
  const Result off = RunKeys(Zipf({"--count", "1000", "--no-progress"}));
  EXPECT_EQ(off.err, "");
  const Result shown = RunKeys(Zipf({"--count", "1000", "--columns", "2", "--progress"}));
  EXPECT_EQ(shown.exit_status, 0);
  // Progress counts keys and not rows: 1000 rows of 2 columns are 2000 keys.
  EXPECT_TRUE(shown.err.starts_with("2000 of 2000 keys (100 %)")) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\n"));
  // Asking for progress must leave the data on standard output untouched, so the run is repeated
  // without it and compared.
  EXPECT_EQ(shown.out, RunKeys(Zipf({"--count", "1000", "--columns", "2"})).out);
}

// On a terminal, the progress line is rewritten in place and cleared at the end;
// --no-progress keeps it off there too.
TEST(SkewgenKeysTest, ProgressOnATerminal) {
  for (const bool shown : {true, false}) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    }
    const ScopedFd null{open("/dev/null", O_RDWR | O_CLOEXEC)};
    // Long enough for a few lines, a quarter of a second apart.
    std::vector<std::string> args = Zipf({"--count", "2e8", "--format", "raw", "--threads", "1"});
    if (!shown) args.emplace_back("--no-progress");
    const pid_t pid = Start(args, null.fd, null.fd, slave);
    // The test must give up its copy of the terminal's slave side. The read loop below ends only
    // when the last such descriptor is closed, which is then the moment the child exits.
    close(slave);
    std::string err;
    char buffer[4096];
    // Read before Wait, so that the child never blocks on a full terminal buffer. On Linux the
    // master side reports the end as an error (EIO) and not as 0 bytes, so the loop stops at
    // either.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    const Result result = Wait(pid);
    EXPECT_EQ(result.exit_status, 0);
    if (!shown) {
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_TRUE(err.starts_with("\r")) << err;
    // The last output returns to the start of the line and erases to its end with ESC [ K, which
    // leaves an empty line to whatever is printed next.
    EXPECT_TRUE(err.ends_with("\r\x1b[K")) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    EXPECT_NE(err.find(" of 200000000 keys ("), std::string::npos) << err;
    EXPECT_NE(err.find(" M keys/s"), std::string::npos) << err;
  }
}

}  // namespace
