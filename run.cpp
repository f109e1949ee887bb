#include "run.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encode.h"
#include "platform/output.h"
#include "randomgenerator/randomgenerator_tuppleint.h"
#include "tuppleformater/tupplewriter.h"
#include "util/decimal.h"
#include "util/duration_text.h"
#include "util/flags.h"

namespace {

// The flags bound to the options, in registration order; the usage listing sorts
// them by name.
std::vector<IntFlag> SkewgenFlags(Options* options) {
  return {
      BindFlag(&options->skewseed, "skewseed",
               "An 8-digit number seed to skew the distribution of integer values."),
      BindFlag(&options->outputlinecount, "outputlinecount",
               "Number of lines in the output data set"),
      BindFlag(&options->randomhighint, "randomhighint",
               "Highest integer value for random data set."),
      BindFlag(&options->valueperline, "valueperline", "Number of values per line."),
      BindFlag(&options->digitcountskew, "digitcountskew",
               "The precision of the skew is determined by the number of digits (>10 and <300)."),
  };
}

// The flag bound to `field`, one of the options.
const IntFlag& FlagOf(const std::vector<IntFlag>& flags, int64_t* field) {
  return *std::ranges::find(flags, IntFlag::Field(field), &IntFlag::field);
}

// Why a bound or a number of values per line below 1 is refused.
constexpr std::string_view kAtLeastOne = "must be at least 1";

// A line this small is simply made; a larger one is first checked against what the
// process may still have, so that it is refused rather than half-built.
constexpr uint64_t kLineBytesWithoutLookup = uint64_t{1} << 20;

// Standard error, where the range notice has no line end of its own: the timing
// report continues the notice's line, and any other message starts a line of its own.
struct ErrorStream {
  int fd = -1;
  bool line_open = false;

  void Notice(std::string_view text) {
    WriteAll(fd, text);
    line_open = true;
  }

  // The timing report, which continues an open line.
  void Report(std::string_view text) {
    WriteAll(fd, text);
    line_open = false;
  }

  // Writes `message` and a line end on a line of its own.
  void Message(std::string message) {
    message.push_back('\n');
    if (line_open) message.insert(message.begin(), '\n');
    WriteAll(fd, message);
    line_open = false;
  }
};

// The command line's kCorpusTooLarge, with the figures of the run.
std::string CorpusTooLarge(const Options& options) {
  std::string message = "corpus of ";
  AppendDecimal(options.digitcountskew, &message);
  message.append(" \u00d7 ");
  AppendDecimal(options.randomhighint, &message);
  message.append(" values is larger than ");
  AppendDecimal(std::numeric_limits<int64_t>::max(), &message);  // the slots a row counts
  message.append(" slots");
  return message;
}

std::string LineTooLarge(const Options& options) {
  std::string message = "line of ";
  AppendDecimal(options.valueperline, &message);
  message.append(" values does not fit in memory");
  return message;
}

// What a line is drawn and formatted in, reused from line to line: the chunk, whose
// own bytes make the line.
struct LineBuffers {
  ValueTextList chunk;
};

// Makes the buffers of lines of `values_per_line` values, the generator's included.
// Returns false, with nothing written, where they cannot be had.
bool MakeLineBuffers(int64_t values_per_line, MemoryLookup memory, BufferHandlerIntSkew* randomgen,
                     LineBuffers* buffers) {
  const std::optional<uint64_t> bytes = BufferHandlerInt::ChunkBytes(values_per_line);
  if (!bytes) return false;
  if (*bytes > kLineBytesWithoutLookup) {
    const std::optional<uint64_t> available = memory();
    if (available && *bytes > *available) return false;
  }
  // Whatever the lookup said, an allocation that fails is the same refusal.
  return !randomgen->MakeChunkBuffers(values_per_line, &buffers->chunk);
}

// Writes the header line: the number of values, a product that wraps like the 64-bit
// arithmetic it is. Returns 0, or the errno of the write that failed.
int WriteHeader(int out_fd, const Options& options) {
  std::string header;
  AppendDecimal(static_cast<int64_t>(static_cast<uint64_t>(options.outputlinecount) *
                                     static_cast<uint64_t>(options.valueperline)),
                &header);
  header.push_back('\n');
  return WriteAll(out_fd, header);
}

// Writes the tuple lines, each complete in memory and in one write, so that a reader
// of a pipe sees whole lines as they are made. Returns 0, or the errno of the write
// that failed; no line is written after it. Requires MakeLineBuffers to have made
// `buffers` for this width, so that no draw can be refused.
int WriteLines(int out_fd, const Options& options, BufferHandlerIntSkew* randomgen,
               LineBuffers* buffers) {
  for (int64_t i = 0; i < options.outputlinecount; ++i) {
    [[maybe_unused]] const Error drawn =
        randomgen->GetChunkTuppleInt(options.valueperline, &buffers->chunk);
    assert(!drawn);
    if (const int error = WriteAll(out_fd, EndTuppleLine(&buffers->chunk))) return error;
  }
  return 0;
}

std::string TimingReport(std::string_view program, const Options& options,
                         std::chrono::nanoseconds elapsed) {
  std::string report(program);
  report.append(" took ");
  report.append(DurationText(elapsed.count()));
  report.append(" to generate ");
  AppendDecimal(options.outputlinecount, &report);
  report.append(" lines of ");
  AppendDecimal(options.valueperline, &report);
  report.append(" values per line.\n");
  return report;
}

// Not inlined into Run: in a function of its own, the line loop that it inlines keeps
// its figures in registers, where Run's checks in the same body made it spill them
// (the instruction-count guard's default run shows the difference).
[[gnu::noinline]] int Generate(std::string_view program, const Options& options, int out_fd,
                               ErrorStream* err, MemoryLookup memory) {
  // Refuse what cannot be made before writing anything.
  if (!CorpusLength(options.randomhighint, options.digitcountskew)) {
    err->Message(CorpusTooLarge(options));
    return kExitRefused;
  }
  const auto start = std::chrono::steady_clock::now();
  const SkewMap skewmap = encode(options.skewseed, options.randomhighint,
                                 static_cast<uint64_t>(options.digitcountskew));
  auto [randomgen, error] = Constructor(options.randomhighint, options.digitcountskew, skewmap);
  static_cast<void>(error);  // always none
  LineBuffers buffers;
  if (options.outputlinecount > 0 &&
      !MakeLineBuffers(options.valueperline, memory, &randomgen, &buffers)) {
    err->Message(LineTooLarge(options));
    return kExitRefused;
  }
  int write_error = WriteHeader(out_fd, options);
  if (write_error == 0) write_error = WriteLines(out_fd, options, &randomgen, &buffers);
  if (write_error != 0) {
    err->Message(std::string("error writing output: ") + std::strerror(write_error));
    return kExitWriteFailed;
  }
  err->Report(TimingReport(program, options,
                           std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start)));
  return kExitSuccess;
}

}  // namespace

std::string_view ProgramName(int argc, const char* const* argv) {
  return argc > 0 && argv[0] != nullptr ? std::string_view(argv[0]) : std::string_view();
}

std::optional<int> ParseCommandLine(int argc, const char* const* argv, Options* options,
                                    int err_fd) {
  std::vector<IntFlag> flags = SkewgenFlags(options);
  const std::span<const char* const> args =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1))
               : std::span<const char* const>();
  const FlagParseResult result = ParseFlags(flags, args);
  const std::string_view program = ProgramName(argc, argv);

  if (result.outcome == FlagParseOutcome::kHelp) {
    WriteAll(err_fd, UsageText(flags, program));
    return kExitSuccess;
  }
  // An option error is one line, then the listing.
  const auto refuse = [&](const std::string& message) {
    WriteAll(err_fd, message + "\n" + UsageText(flags, program));
    return kExitRefused;
  };
  if (result.outcome == FlagParseOutcome::kError) return refuse(result.message);

  // A bound or a number of values per line below 1 would divide by zero or size
  // things negatively; such values are refused like any other invalid value, the
  // bound first. Defaults pass, so a refused flag was given and has its text.
  for (int64_t* const field : {&options->randomhighint, &options->valueperline}) {
    if (*field < 1) {
      const IntFlag& flag = FlagOf(flags, field);
      return refuse(InvalidValueMessage(flag.name, flag.text, kAtLeastOne));
    }
  }
  return std::nullopt;
}

int Run(std::string_view program, Options options, int out_fd, int err_fd, MemoryLookup memory) {
  ErrorStream err{.fd = err_fd};
  // What ParseCommandLine refuses, refused here too for a caller that passes it
  // anyway: a bound below 1 has no base values, and a line of no values no comma to
  // end it at.
  for (const auto& [name, value] : {std::pair{"randomhighint", options.randomhighint},
                                    std::pair{"valueperline", options.valueperline}}) {
    if (value < 1) {
      err.Message(InvalidValueMessage(name, DecimalText(value), kAtLeastOne));
      return kExitRefused;
    }
  }
  if (options.digitcountskew < skewgen::kMinPrecision ||
      options.digitcountskew > skewgen::kMaxPrecision) {
    static_assert(skewgen::kDefaultPrecision == 20, "the notice names the precision set");
    err.Notice("digitcountskew out of range, set to 20");
    options.digitcountskew = skewgen::kDefaultPrecision;
  }
  try {
    return Generate(program, options, out_fd, &err, memory);
  } catch (const std::bad_alloc&) {
    // The line buffers are checked where they are made; this is the last line for
    // the small allocations, so that running out of memory is never a crash.
    err.Message(std::string(skewgen::kOutOfMemory));
    return kExitRefused;
  }
}
