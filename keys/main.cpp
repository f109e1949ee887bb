// skewgen-keys: writes a reproducible data set of keys drawn from one of the skewgen
// library's distributions, on every core, in CSV, TSV, raw int64 or .npy.
#include <unistd.h>

#include <csignal>
#include <new>

#include "keys/options.h"
#include "keys/output.h"
#include "keys/run.h"

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and is reported like any
  // other failed write. SIGPIPE keeps its default: a reader that goes away ends the
  // program quietly, as it ends any filter.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return skewgen_keys::Run(argc, argv, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  } catch (const std::bad_alloc&) {
    const int status = skewgen_keys::WriteText(STDERR_FILENO, "skewgen-keys: out of memory\n");
    static_cast<void>(status);
    return skewgen_keys::kExitFailed;
  }
}
