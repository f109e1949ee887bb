// skewgen: writes a synthetic numeric data set with a controlled skew to standard
// output, and how long that took to standard error.
#include <unistd.h>

#include <csignal>
#include <new>
#include <optional>
#include <string>

#include "platform/output.h"
#include "run.h"

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and is reported like any
  // other failed write, instead of ending the program without a word. SIGPIPE keeps
  // its default: a reader that goes away ends a filter quietly.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    Options options;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, &options, STDERR_FILENO)) {
      return *status;
    }
    return Run(ProgramName(argc, argv), options, STDOUT_FILENO, STDERR_FILENO);
  } catch (const std::bad_alloc&) {
    // Run reports its own allocation failures; this is the last line for those of
    // the option parsing, so that running out of memory is never a crash.
    WriteAll(STDERR_FILENO, std::string(skewgen::kOutOfMemory) + "\n");
    return kExitRefused;
  }
}
