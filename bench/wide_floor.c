/* The floor for wide lines of skewgen: the least a program can do to write lines of
 * random values below a bound, the way a plain fast program would. Per value one
 * xoshiro256** draw, a multiply-shift into 0 .. BOUND-1 and its text with ".0,": a
 * copy of a text made beforehand for values below 65536, and two digits at a time
 * from a table of digit pairs above. Per line one write, made as skewgen makes it
 * (see floor_write.h). It writes skewgen's header first. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "floor_write.h"

__extension__ typedef unsigned __int128 product_t;

/* Values below this have their texts made beforehand, each with ".0," after it, in an
 * 8-byte cell ("65535.0," fills one). */
#define FLOOR_MADE_TEXTS 65536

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

/* "00" "01" ... "99". */
static char digit_pairs[200];

/* 10^0 .. 10^19. */
static uint64_t powers_of_ten[20];

static inline int digit_count(uint64_t v) {
  /* 1233 / 4096 is just above log10(2): the guess is the count or one less. With the
   * low bit set, 0 counts as the one digit it has, and no other count changes. */
  const uint64_t w = v | 1;
  const int guess = (64 - __builtin_clzll(w)) * 1233 >> 12;
  return guess + (w >= powers_of_ten[guess]);
}

/* Writes the text of v and ".0," at out; returns the end. */
static inline char* write_pairs(uint64_t v, char* out) {
  const int count = digit_count(v);
  char* p = out + count;
  memcpy(p, ".0,", 3);
  while (v >= 100) {
    const uint64_t q = v / 100;
    p -= 2;
    memcpy(p, &digit_pairs[2 * (v - 100 * q)], 2);
    v = q;
  }
  if (v >= 10) {
    memcpy(p - 2, &digit_pairs[2 * v], 2);
  } else {
    p[-1] = (char)('0' + v);
  }
  return out + count + 3;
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

  for (int i = 0; i < 100; ++i) {
    digit_pairs[2 * i] = (char)('0' + i / 10);
    digit_pairs[2 * i + 1] = (char)('0' + i % 10);
  }
  powers_of_ten[0] = 1;
  for (int i = 1; i < 20; ++i) powers_of_ten[i] = powers_of_ten[i - 1] * 10;
  /* Only the texts that can be drawn are made. */
  const size_t made = bound < FLOOR_MADE_TEXTS ? (size_t)bound : FLOOR_MADE_TEXTS;
  char(*texts)[8] = malloc(made * 8);
  unsigned char* text_sizes = malloc(made);
  /* At most 20 digits and ".0," a value, and room for a last cell's whole copy. */
  char* line = malloc((size_t)values * 23 + 8);
  if (texts == NULL || text_sizes == NULL || line == NULL) return 1;
  for (size_t v = 0; v < made; ++v) {
    char text[24] = {0};
    text_sizes[v] = (unsigned char)(write_pairs(v, text) - text);
    memcpy(texts[v], text, 8);
  }

  int error = floor_write_header(lines, values);
  for (long long n = 0; error == 0 && n < lines; ++n) {
    char* out = line;
    for (long long i = 0; i < values; ++i) {
      const uint64_t v = (uint64_t)(((product_t)next(state) * bound) >> 64);
      if (v < FLOOR_MADE_TEXTS) {
        memcpy(out, texts[v], 8);
        out += text_sizes[v];
      } else {
        out = write_pairs(v, out);
      }
    }
    out[-1] = '\n';
    error = floor_write_all(line, (size_t)(out - line));
  }
  free(line);
  free(text_sizes);
  free(texts);
  if (error != 0) {
    fprintf(stderr, "skewgen_wide_floor: write: %s\n", strerror(error));
    return 1;
  }
  return 0;
}
