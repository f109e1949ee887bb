/* The floor for the timing of skewgen: the least a program can do to write the same
 * output, N lines of L bytes with one write(2) each and nothing computed. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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
      const ssize_t put = write(STDOUT_FILENO, line + done, (size_t)length - done);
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
