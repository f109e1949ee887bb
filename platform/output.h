// Writing to a file descriptor: the whole text in one write where the system allows,
// continued after short and interrupted writes, and after waits on a descriptor
// that a parent left non-blocking.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// SKEWGEN_DIRECT_WRITE (a build option, on where the target is x86-64 Linux with
// the 64-bit ABI) makes WriteOnce the system call itself.
#if SKEWGEN_DIRECT_WRITE
#include <sys/syscall.h>
#endif

// One write(2): the bytes taken, or -1 with errno set. With SKEWGEN_DIRECT_WRITE
// the system call is made here, inline. On kernels that guard against
// return-address speculation, returning from a function that made a system call,
// such as the C library's write, costs as much as all the rest of a short line's
// work; a call made in line in the caller's loop has no such
// return. Elsewhere it is the C library's write.
inline ssize_t WriteOnce(int fd, const char* data, size_t size) {
#if SKEWGEN_DIRECT_WRITE
  ssize_t result = 0;
  // The number in rax, the arguments in rdi, rsi and rdx; the kernel uses rcx and
  // r11, and reads the bytes, which must be in memory by then.
  asm volatile("syscall"
               : "=a"(result)
               : "0"(static_cast<long>(SYS_write)), "D"(static_cast<long>(fd)), "S"(data), "d"(size)
               : "rcx", "r11", "memory");
  if (result < 0) {  // -errno: a write of at most SSIZE_MAX bytes returns no other
    errno = static_cast<int>(-result);
    return -1;
  }
  return result;
#else
  return write(fd, data, size);
#endif
}

// What WriteAll does once the first write has not taken the whole text, `written`
// being what that write returned.
int WriteRest(int fd, std::string_view text, ssize_t written);

// Returns 0 once every byte is written, or the errno of the write that failed. The
// first write is made in line, so that a whole text taken at once returns nowhere.
inline int WriteAll(int fd, std::string_view text) {
  if (text.empty()) return 0;
  const ssize_t written = WriteOnce(fd, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return 0;
  return WriteRest(fd, text, written);
}
