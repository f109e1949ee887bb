/* The floor for wide lines of skewgen: the least a program can do to write lines of
 * random values below a bound. Per value one xoshiro256** draw, a multiply-shift
 * into 0 .. BOUND-1 and the decimal text with ".0,"; per line one write(2). */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

__extension__ typedef unsigned __int128 product_t;

static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

/* The state is main's own, so that the text written through a char pointer cannot
 * alias it and it stays in registers. */
static inline uint64_t next(uint64_t state[4]) {
  const uint64_t result = rotl(state[1] * 5, 7) * 9;
  const uint64_t t = state[1] << 17;
  state[2] ^= state[0];
  state[3] ^= state[1];
  state[1] ^= state[2];
  state[0] ^= state[3];
  state[2] ^= t;
  state[3] = rotl(state[3], 45);
  return result;
}

/* Usage: skewgen_wide_floor LINES VALUES BOUND. */
int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: skewgen_wide_floor LINES VALUES BOUND\n", stderr);
    return 2;
  }
  const long long lines = strtoll(argv[1], NULL, 10);
  const long long values = strtoll(argv[2], NULL, 10);
  const unsigned long long bound = strtoull(argv[3], NULL, 10);
  if (lines < 0 || values < 1 || values > 1 << 24 || bound < 1) {
    fputs("skewgen_wide_floor: LINES >= 0, VALUES in 1 .. 16777216, BOUND >= 1\n", stderr);
    return 2;
  }

  uint64_t state[4];
  uint64_t x = (uint64_t)time(NULL);
  for (int i = 0; i < 4; ++i) {
    x += 0x9e3779b97f4a7c15;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    state[i] = z ^ (z >> 31);
  }

  char* line = malloc((size_t)values * 23);
  if (line == NULL) return 1;
  for (long long n = 0; n < lines; ++n) {
    char* out = line;
    for (long long i = 0; i < values; ++i) {
      uint64_t v = (uint64_t)(((product_t)next(state) * bound) >> 64);
      char digits[20];
      int count = 0;
      do {
        digits[count++] = (char)('0' + v % 10);
        v /= 10;
      } while (v != 0);
      while (count > 0) *out++ = digits[--count];
      memcpy(out, ".0,", 3);
      out += 3;
    }
    out[-1] = '\n';
    const size_t length = (size_t)(out - line);
    size_t done = 0;
    while (done < length) {
      const ssize_t put = write(STDOUT_FILENO, line + done, length - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        fprintf(stderr, "skewgen_wide_floor: write: %s\n", strerror(errno));
        free(line);
        return 1;
      }
      done += (size_t)put;
    }
  }
  free(line);
  return 0;
}
