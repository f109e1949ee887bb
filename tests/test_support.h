// What the tests share: the usage listing exactly as the program must print it, and
// a stream held in memory that stands in for a standard stream and reads back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
class MemoryStream {
 public:
  MemoryStream() : fd_(memfd_create("stream", MFD_CLOEXEC)) {
    if (fd_ < 0) Die("memfd_create");
  }
  ~MemoryStream() { close(fd_); }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int fd() const { return fd_; }

  // Empties the stream, for its next use.
  void Reset() const {
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) Die("emptying a stream");
  }

  // All that the stream holds, read from its start whatever its offset.
  std::string Contents() const {
    std::string text;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got == 0) return text;
      if (got < 0) {
        if (errno == EINTR) continue;
        Die("reading a stream back");
      }
      text.append(buffer, static_cast<size_t>(got));
      at += got;
    }
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::perror(what);
    std::abort();
  }

  int fd_;
};
