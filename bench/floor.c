/* The lines floor for the timing of skewgen: the least a program can do to write
 * output of the same shape, a header line and then N lines of L bytes, one write
 * each, with nothing computed. Its writes are made as skewgen makes them (see
 * floor_write.h); built with FLOOR_LIBC_WRITE, it calls the C library's write. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor_write.h"

/* Usage: skewgen_floor LINES LINE_BYTES VALUES. LINE_BYTES counts the newline; the
 * header is LINES x VALUES, as skewgen's is. */
int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: skewgen_floor LINES LINE_BYTES VALUES\n", stderr);
    return 2;
  }
  const long long lines = strtoll(argv[1], NULL, 10);
  const long length = strtol(argv[2], NULL, 10);
  const long long values = strtoll(argv[3], NULL, 10);
  if (lines < 0 || length < 1 || length > 1 << 20 || values < 1 || values > 1 << 24) {
    fputs("skewgen_floor: LINES >= 0, LINE_BYTES in 1 .. 1048576, VALUES in 1 .. 16777216\n",
          stderr);
    return 2;
  }

  /* One line of digits and commas, filled once: only the writes are left to time. */
  char* line = malloc((size_t)length);
  if (line == NULL) return 1;
  for (long i = 0; i < length - 1; ++i) line[i] = (i % 4 == 3) ? ',' : '7';
  line[length - 1] = '\n';

  int error = floor_write_header(lines, values);
  for (long long n = 0; error == 0 && n < lines; ++n) {
    error = floor_write_all(line, (size_t)length);
  }
  free(line);
  if (error != 0) {
    fprintf(stderr, "skewgen_floor: write: %s\n", strerror(error));
    return 1;
  }
  return 0;
}
