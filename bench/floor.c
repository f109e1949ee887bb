/* The floor for the timing of skewgen: the least a program can do to write the same
 * output, N lines of L bytes with one write(2) each and nothing computed. Built with
 * FLOOR_DIRECT_SYSCALL on x86-64 Linux, it makes each write as the system call itself,
 * in line, as skewgen does there, rather than through the C library's wrapper. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(FLOOR_DIRECT_SYSCALL) && defined(__x86_64__) && !defined(__ILP32__) && \
    defined(__linux__)
#include <sys/syscall.h>

static inline __attribute__((always_inline)) ssize_t write_out(const char* data, size_t size) {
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
static inline ssize_t write_out(const char* data, size_t size) {
  return write(STDOUT_FILENO, data, size);
}
#endif

/* Usage: skewgen_floor LINES LINE_BYTES. LINE_BYTES counts the newline. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: skewgen_floor LINES LINE_BYTES\n", stderr);
    return 2;
  }
  const long long lines = strtoll(argv[1], NULL, 10);
  const long length = strtol(argv[2], NULL, 10);
  if (lines < 0 || length < 1 || length > 1 << 20) {
    fputs("skewgen_floor: LINES must be >= 0 and LINE_BYTES in 1 .. 1048576\n", stderr);
    return 2;
  }

  /* One line of digits and commas, filled once: only the writes are left to time. */
  char* line = malloc((size_t)length);
  if (line == NULL) return 1;
  for (long i = 0; i < length - 1; ++i) line[i] = (i % 4 == 3) ? ',' : '7';
  line[length - 1] = '\n';

  for (long long n = 0; n < lines; ++n) {
    size_t done = 0;
    while (done < (size_t)length) {
      const ssize_t put = write_out(line + done, (size_t)length - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        fprintf(stderr, "skewgen_floor: write: %s\n", strerror(errno));
        free(line);
        return 1;
      }
      done += (size_t)put;
    }
  }
  free(line);
  return 0;
}
