/*
 * Turns the parsed options into one Source and uses it for both outputs, the truth CSV and,
 * through a Job, the data set. Failures return early, mostly through Say, which pairs the message
 * with the exit status: kExitRefused for input that cannot be used, kExitFailed for output that
 * cannot be written. The truth is written and closed before the data set's output is opened.
 */
#include "keys/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "keys/dataset.h"
#include "keys/generate.h"
#include "keys/map_file.h"
#include "keys/options.h"
#include "keys/output.h"
#include "keys/progress.h"
#include "keys/source.h"
#include "keys/truth.h"

namespace skewgen_keys {

namespace {

// Writes "skewgen-keys: MESSAGE" and a line end (MESSAGE may end with lines of its own).
int Say(int err_fd, const std::string& message, int status) {
  const int written = WriteText(
      err_fd, std::string(kProgram) + ": " + message + (message.ends_with('\n') ? "" : "\n"));
  static_cast<void>(written);  // the status says what happened whatever becomes of this
  return status;
}

// Opens `path` for writing, emptied; -1 with errno set where it cannot.
int OpenForWriting(const std::string& path) {
  // The process's umask still narrows the 0666, and O_CLOEXEC keeps the descriptor out of programs
  // started by exec.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

}  // namespace

int Run(int argc, const char* const* argv, int in_fd, int out_fd, int err_fd) {
  Options options;
  // An empty optional means carry on; a status ends the run here.
  if (const std::optional<int> status = ParseOptions(argc, argv, &options, out_fd, err_fd)) {
    return *status;
  }

  std::optional<MapFile> map;
  std::optional<HistogramFile> histogram;
  if (options.distribution == DistributionKind::kMap ||
      options.distribution == DistributionKind::kHistogram) {
    const bool of_map = options.distribution == DistributionKind::kMap;
    std::string text;
    std::string error;
    if (!ReadWholeFile(options.map, in_fd, &text, &error)) {
      return Say(err_fd,
                 std::string(of_map ? "cannot read the map " : "cannot read the histogram ") +
                     MapName(options.map) + ": " + error,
                 kExitRefused);
    }
    if (of_map) {
      map = ParseMapFile(text, MapName(options.map), &error);
      if (!map) return Say(err_fd, error, kExitRefused);
    } else {
      histogram = ParseHistogramFile(text, MapName(options.map), &error);
      if (!histogram) return Say(err_fd, error, kExitRefused);
    }
  }
  SourceRefusal refusal;
  // At most one of the two files was parsed, and MakeSource gets null for the other.
  const std::optional<Source> source =
      MakeSource(options, map ? &*map : nullptr, &refusal, histogram ? &*histogram : nullptr);
  if (!source) {
    // A refusal of the options takes the hint, as the option errors do.
    return Say(err_fd, refusal.of_options ? refusal.message + "\n" + HintLine() : refusal.message,
               kExitRefused);
  }
  // Nothing below reads the parsed files, so their memory is released before the long write.
  map.reset();
  histogram.reset();

  // Counts the whole data set, not this shard, so the expected counts in the truth agree between
  // shards.
  const uint64_t total = options.count * options.columns;
  if (!options.truth.empty()) {
    const std::string text = TruthCsv(LikeliestKeys(*source, options.truth_keys), total);
    const int fd = OpenForWriting(options.truth);
    int failed = fd < 0 ? errno : WriteText(fd, text);
    // Some write errors surface only at close, so its result counts too, but the earlier error is
    // kept when there is one.
    if (fd >= 0 && close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) {
      return Say(err_fd, "writing the truth to " + options.truth + ": " + std::strerror(failed),
                 kExitFailed);
    }
  }

  const std::string output_name = options.output.empty() ? "standard output" : options.output;
  int fd = out_fd;
  if (!options.output.empty()) {
    fd = OpenForWriting(options.output);
    if (fd < 0) {
      return Say(err_fd, "cannot open " + output_name + ": " + std::strerror(errno), kExitFailed);
    }
  }
  // The part of the keys that this run writes; progress is measured against it rather than against
  // total.
  const KeyRange keys = ShardKeys(options.count, options.columns, options.shard);
  // Only shard 0 carries the head, so shards joined in order hold it once.
  const std::string head = options.shard.index == 0 ? DataHead(options.format, options.header,
                                                               options.count, options.columns)
                                                    : std::string();
  const bool terminal = isatty(err_fd) == 1;
  Progress progress(err_fd,
                    options.progress == ProgressMode::kOn ||
                        (options.progress == ProgressMode::kAuto && terminal),
                    terminal, keys.size());
  // The job points at source and progress, which are locals here and so must outlive the
  // WriteDataSet call.
  Job job;
  job.source = &*source;
  job.seed = options.seed;
  job.format = options.format;
  job.columns = options.columns;
  job.keys = keys;
  job.threads = options.threads;
  job.head = head;
  job.fd = fd;
  job.progress = &progress;
  int failed = WriteDataSet(job);
  // out_fd belongs to the caller and stays open; only a descriptor opened here is closed.
  if (fd != out_fd && close(fd) != 0 && failed == 0) failed = errno;
  progress.Finish(keys.size(), failed == 0);
  // A reader that went away, where SIGPIPE did not end the program: as quiet as SIGPIPE.
  if (failed == EPIPE) return kExitReaderGone;
  if (failed != 0) {
    return Say(err_fd, "writing " + output_name + ": " + std::strerror(failed), kExitFailed);
  }
  return kExitOk;
}

}  // namespace skewgen_keys
