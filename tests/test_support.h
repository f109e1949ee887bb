// What the tests share: the usage listing exactly as the program must print it, a
// stream held in memory that stands in for a standard stream and reads back, the
// command line that runs a built program under a checker, the one chi-square limit of
// the statistical tests, an engine of chosen words, and a sampler's stream drawn in
// turns of every kind.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Written out here, not taken from the program, so that any change to it shows.
inline std::string ExpectedUsage(std::string_view program) {
  std::string usage = "Usage of ";
  usage.append(program);
  usage.append(
      ":\n"
      "  -digitcountskew int\n"
      "    \tThe precision of the skew is determined by the number of digits (>10 and <300). "
      "(default 20)\n"
      "  -outputlinecount int\n"
      "    \tNumber of lines in the output data set (default 100)\n"
      "  -randomhighint int\n"
      "    \tHighest integer value for random data set. (default 20)\n"
      "  -skewseed uint\n"
      "    \tAn 8-digit number seed to skew the distribution of integer values. "
      "(default 22111100)\n"
      "  -valueperline int\n"
      "    \tNumber of values per line. (default 10)\n");
  return usage;
}

// An in-memory file, for a stream that a test or a child process writes and the
// test then reads back. The unit tests, the end-to-end tests and the fuzzer use it,
// so a failure of the system calls ends the process with a message.
//
// A stream holds what its case can write and not much more, so that a writer that
// never stops has its writes refused instead of filling the machine's memory, in
// this process or in a child. The file is twice `capacity` bytes long, which costs
// nothing until written, and sealed at that size: a write past the end fails with
// EPERM. Any single write of up to `capacity` bytes gets past `capacity` before one
// is refused, so Overflowed() tells such a writer from one that only came near it.
// What was written is what lies before the file offset, which every writer of the
// stream shares (a child's standard output is a duplicate of fd()).
class MemoryStream {
 public:
  // Far more than a test writes to a stream, but for the longest end-to-end runs,
  // which ask for more.
  static constexpr size_t kDefaultCapacity = size_t{256} << 10;

  explicit MemoryStream(size_t capacity = kDefaultCapacity)
      : fd_(memfd_create("stream", MFD_CLOEXEC | MFD_ALLOW_SEALING)), capacity_(capacity) {
    if (fd_ < 0) Die("memfd_create");
    if (ftruncate(fd_, static_cast<off_t>(2 * capacity_)) != 0 ||
        fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0) {
      Die("sizing a stream");
    }
  }
  ~MemoryStream() { close(fd_); }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int fd() const { return fd_; }
  size_t capacity() const { return capacity_; }

  // Returns the number of bytes written since the stream was made or last emptied.
  size_t Size() const {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) Die("finding the end of a stream");
    return static_cast<size_t>(at);
  }

  // Whether more than `capacity` bytes were written: more than the case allows.
  bool Overflowed() const { return Size() > capacity_; }

  // Empties the stream, for its next use, and gives its memory back.
  void Reset() const {
    if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                  static_cast<off_t>(2 * capacity_)) != 0 ||
        lseek(fd_, 0, SEEK_SET) != 0) {
      Die("emptying a stream");
    }
  }

  // All that was written to the stream, at most twice its capacity.
  std::string Contents() const {
    const size_t size = Size();
    std::string text(size, '\0');
    size_t done = 0;
    while (done < size) {
      const ssize_t got = pread(fd_, text.data() + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) Die("reading a stream back");
      done += static_cast<size_t>(got);
    }
    return text;
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::perror(what);
    std::abort();
  }

  int fd_;
  size_t capacity_;
};

// An open file descriptor, closed at the end of its scope.
struct ScopedFd {
  int fd = -1;
  ScopedFd() = default;
  explicit ScopedFd(int opened) : fd(opened) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd >= 0) close(fd);
  }
};

// The words that run `program` with `args`: behind the words of `prefix` (a command
// that runs it), and behind SKEWGEN_TEST_WRAPPER's words where that is set (a checker
// such as valgrind, which CI's memcheck stage names).
inline std::vector<std::string> CommandWords(const std::string& program,
                                             const std::vector<std::string>& args,
                                             std::vector<std::string> prefix = {}) {
  std::vector<std::string> words = std::move(prefix);
  if (const char* wrapper = getenv("SKEWGEN_TEST_WRAPPER")) {
    std::istringstream stream(wrapper);
    for (std::string word; stream >> word;) words.push_back(word);
  }
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The statistical tests hold Pearson's chi-square of the counts they drew to one
// limit. They draw from fixed seeds, so each passes or fails the same way on every
// run; the significance is the chance that a correct sampler fails a check when a
// change of seed, or of the order of the draws, gives it other counts. The module's
// tests hold theirs to the same limit (python/tests/chi_square.py).
inline constexpr double kChiSquareSignificance = 1e-6;

// Returns the sum over the bins of (observed - expected)^2 / expected. Each bin must
// expect more than 0: one that expects nothing gives NaN or infinity, which no limit
// passes.
inline double ChiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
  if (observed.size() != expected.size()) {
    throw std::invalid_argument("chi-square of " + std::to_string(observed.size()) +
                                " counts against " + std::to_string(expected.size()));
  }
  double sum = 0;
  for (size_t i = 0; i < observed.size(); ++i) {
    const double excess = observed[i] - expected[i];
    sum += excess * excess / expected[i];
  }
  return sum;
}

// Returns z for which a standard normal variable exceeds z with probability p, for p
// below 1/2: by bisection on erfc, to the last bits of a double.
inline double NormalUpperQuantile(double p) {
  double low = 0;
  double high = 40;
  for (int step = 0; step < 64; ++step) {
    const double middle = (low + high) / 2;
    (std::erfc(middle / std::sqrt(2.0)) / 2 > p ? low : high) = middle;
  }
  return high;
}

// Returns the value that a chi-square statistic of `degrees` degrees of freedom
// exceeds with probability kChiSquareSignificance, by Wilson and Hilferty's
// approximation: the cube root of X / degrees is nearly normal, of mean
// 1 - 2 / (9 degrees) and variance 2 / (9 degrees). At this tail the approximation
// lies a little above the exact value at any degrees of freedom, so that a correct
// sampler fails less often than the significance says, never more.
inline double ChiSquareLimit(size_t degrees) {
  const auto k = static_cast<double>(degrees);
  const double variance = 2 / (9 * k);
  const double root =
      1 - variance + NormalUpperQuantile(kChiSquareSignificance) * std::sqrt(variance);
  return k * root * root * root;
}

// An engine that hands out the words a test chose, in order, for a draw whose every
// word the test decides. A draw that asks for more words than it was given throws,
// which fails the test, rather than be fed words that nobody chose or loop on them.
class SequenceEngine {
 public:
  using result_type = uint64_t;

  explicit SequenceEngine(std::vector<uint64_t> words) : words_(std::move(words)) {}

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT64_MAX; }
  result_type operator()() {
    if (used_ == words_.size()) {
      throw std::out_of_range("the draw asks for more words than the " +
                              std::to_string(words_.size()) + " chosen");
    }
    return words_[used_++];
  }

  // The number of words handed out.
  size_t used() const { return used_; }

 private:
  std::vector<uint64_t> words_;
  size_t used_ = 0;
};

// The next `count` values of a sampler (the library's Sampler or KeySampler), drawn
// in turns of every kind it has, each of a size of its own: a fill, a run of Next,
// and a run of Draw's cursor, shorter and longer than the values drawn ahead, empty
// ones among them. Whatever the turns, a stream's values are those of one fill.
template <class Sampler>
std::vector<int64_t> DrawnInTurns(Sampler* sampler, size_t count) {
  std::vector<int64_t> drawn;
  drawn.reserve(count);
  size_t size = 0;
  for (int turn = 0; drawn.size() < count; ++turn) {
    size = (size * 7 + 3) % 101;
    const size_t n = std::min(size, count - drawn.size());
    if (turn % 3 == 0) {
      std::vector<int64_t> part(n);
      sampler->Fill(part);
      drawn.insert(drawn.end(), part.begin(), part.end());
    } else if (turn % 3 == 1) {
      for (size_t i = 0; i < n; ++i) drawn.push_back(sampler->Next());
    } else {
      // Returns what the loop returns.
      const size_t taken = sampler->Draw([&](auto& draws) {
        for (size_t i = 0; i < n; ++i) drawn.push_back(draws.Next());
        return n;
      });
      if (taken != n) throw std::logic_error("Draw returned another value than its loop");
    }
  }
  return drawn;
}
