// skewgen: writes a synthetic numeric data set with a controlled skew to standard
// output, and how long that took to standard error.
#include <unistd.h>

#include "run.h"

int main(int argc, char** argv) {
  Options options;
  const int status = ParseCommandLine(argc, argv, &options, STDERR_FILENO);
  if (status >= 0) return status;
  return Run(ProgramName(argc, argv), options, STDOUT_FILENO, STDERR_FILENO);
}
