#include "platform/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace {

// Both ends of a pipe, closed on the way out.
struct Pipe {
  int read_end = -1;
  int write_end = -1;

  Pipe() {
    int ends[2];
    if (pipe(ends) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

TEST(WriteAllTest, WritesEveryByte) {
  // A text that a non-blocking pipe takes in part, then refuses with EAGAIN until
  // the reader catches up: the rest follows, after waits.
  const std::string text(1 << 20, 'x');
  Pipe pipe;
  ASSERT_GE(pipe.write_end, 0);
  ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(pipe.read_end); });
  EXPECT_EQ(WriteAll(pipe.write_end, text), 0);
  EXPECT_EQ(WriteAll(pipe.write_end, ""), 0);
  close(pipe.write_end);
  pipe.write_end = -1;
  reader.join();
  EXPECT_EQ(received, text);
}

TEST(WriteAllTest, ReturnsTheErrorOfTheWrite) {
  // The errno of a write that fails, whichever way the write is made.
  EXPECT_EQ(WriteAll(-1, "line\n"), EBADF);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_EQ(WriteAll(full, "line\n"), ENOSPC);
    close(full);
  }
  // A pipe with no reader, once SIGPIPE no longer ends the process.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  Pipe pipe;
  close(pipe.read_end);
  pipe.read_end = -1;
  EXPECT_EQ(WriteAll(pipe.write_end, "line\n"), EPIPE);
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
