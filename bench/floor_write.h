/* The writes of the floor programs: one text written whole, continued after a short or
 * interrupted write. On x86-64 Linux with the 64-bit ABI each write is the system call
 * itself, made in line, as skewgen makes it there; with FLOOR_LIBC_WRITE, or anywhere
 * else, it is the C library's write. */
#ifndef SKEWGEN_BENCH_FLOOR_WRITE_H
#define SKEWGEN_BENCH_FLOOR_WRITE_H

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <unistd.h>

#if !defined(FLOOR_LIBC_WRITE) && defined(__x86_64__) && !defined(__ILP32__) && defined(__linux__)
#include <sys/syscall.h>

static inline __attribute__((always_inline)) ssize_t floor_write_once(const char* data,
                                                                      size_t size) {
  ssize_t result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "0"((long)SYS_write), "D"((long)STDOUT_FILENO), "S"(data), "d"(size)
                   : "rcx", "r11", "memory");
  if (result < 0) {
    errno = (int)-result;
    return -1;
  }
  return result;
}
#else
static inline ssize_t floor_write_once(const char* data, size_t size) {
  return write(STDOUT_FILENO, data, size);
}
#endif

/* Writes data[0 .. size-1] to standard output: 0, or the errno of the failed write. The
 * first write is made in line; only a text it did not take whole goes round the loop. */
static inline __attribute__((always_inline)) int floor_write_all(const char* data, size_t size) {
  ssize_t put = floor_write_once(data, size);
  while ((size_t)put != size) {
    if (put < 0) {
      if (errno != EINTR) return errno;
    } else if (put == 0) {
      return EIO;
    } else {
      data += put;
      size -= (size_t)put;
    }
    put = floor_write_once(data, size);
  }
  return 0;
}

/* Writes skewgen's header line, the number of values: 0, or the errno of the failed
 * write. The product wraps as skewgen's 64-bit one does. */
static inline int floor_write_header(long long lines, long long values) {
  char header[32];
  const int length = snprintf(header, sizeof header, "%lld\n",
                              (long long)((unsigned long long)lines * (unsigned long long)values));
  return floor_write_all(header, (size_t)length);
}

#endif
