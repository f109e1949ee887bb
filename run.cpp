#include "run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "encode.h"
#include "platform/decimal.h"
#include "platform/duration_text.h"
#include "platform/flags.h"
#include "platform/memory_limit.h"
#include "platform/output.h"
#include "randomgenerator/randomgenerator_tuppleint.h"
#include "tuppleformater/tupplewriter.h"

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

// What one tuple line needs: a pointer per value in the chunk and, in the line, at
// most 20 digits, ".0" and a comma per value.
uint64_t LineBytes(int64_t values_per_line) {
  constexpr uint64_t kPerValue = sizeof(void*) + kTuppleBytesPerValue;
  const auto values = static_cast<uint64_t>(values_per_line);
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(values, kPerValue, &bytes)) return UINT64_MAX;
  return bytes;
}

int Refuse(int err_fd, std::string message) {
  message.push_back('\n');
  WriteAll(err_fd, message);
  return 2;
}

std::string CorpusTooLarge(const Options& options) {
  std::string message = "corpus of ";
  AppendDecimal(options.digitcountskew, &message);
  message.append(" \u00d7 ");
  AppendDecimal(options.randomhighint, &message);
  message.append(" values does not fit in memory");
  return message;
}

std::string LineTooLarge(const Options& options) {
  std::string message = "line of ";
  AppendDecimal(options.valueperline, &message);
  message.append(" values does not fit in memory");
  return message;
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
    return 0;
  }
  // An option error is one line, then the listing.
  const auto refuse = [&](const std::string& message) {
    WriteAll(err_fd, message + "\n" + UsageText(flags, program));
    return 2;
  };
  if (result.outcome == FlagParseOutcome::kError) return refuse(result.message);

  // A bound or a number of values per line below 1 would divide by zero or size
  // things negatively; such values are refused like any other invalid value, the
  // bound first. Defaults pass, so a refused flag was given and has its text.
  for (int64_t* const field : {&options->randomhighint, &options->valueperline}) {
    if (*field < 1) {
      const IntFlag& flag = FlagOf(flags, field);
      return refuse(InvalidValueMessage(flag.name, flag.text, "must be at least 1"));
    }
  }
  return std::nullopt;
}

int Run(std::string_view program, Options options, int out_fd, int err_fd) {
  if (options.digitcountskew < 10 || options.digitcountskew > 299) {
    // No line end: the next text on standard error continues this line.
    WriteAll(err_fd, "digitcountskew out of range, set to 20");
    options.digitcountskew = 20;
  }

  // Refuse what cannot fit before touching it, rather than be killed half way.
  const uint64_t available = MemoryAvailableToProcess();
  if (CorpusBytes(options.randomhighint, options.digitcountskew) > available) {
    return Refuse(err_fd, CorpusTooLarge(options));
  }
  const bool writes_lines = options.outputlinecount > 0;
  if (writes_lines && LineBytes(options.valueperline) > available) {
    return Refuse(err_fd, LineTooLarge(options));
  }
  std::vector<const ValueText*> chunk;
  std::string line;
  if (writes_lines) {
    try {
      chunk.reserve(static_cast<size_t>(options.valueperline));
      line.reserve(static_cast<size_t>(options.valueperline) * kTuppleBytesPerValue + 1);
    } catch (const std::bad_alloc&) {
      return Refuse(err_fd, LineTooLarge(options));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  const SkewMap skewmap = encode(options.skewseed, options.randomhighint,
                                 static_cast<uint64_t>(options.digitcountskew));
  auto [randomgen, error] = Constructor(options.randomhighint, options.digitcountskew, skewmap);
  if (randomgen.corpusValue.empty()) return Refuse(err_fd, CorpusTooLarge(options));

  // The product wraps like the 64-bit arithmetic it is.
  std::string header;
  AppendDecimal(static_cast<int64_t>(static_cast<uint64_t>(options.outputlinecount) *
                                     static_cast<uint64_t>(options.valueperline)),
                &header);
  header.push_back('\n');
  int write_error = WriteAll(out_fd, header);

  // Each line is complete in memory and goes out in one write, so a reader of a
  // pipe sees whole lines as they are made.
  for (int64_t i = 0; write_error == 0 && i < options.outputlinecount; ++i) {
    randomgen.GetChunkTuppleInt(options.valueperline, &chunk);
    FormatTupple(chunk, &line);
    line.push_back('\n');
    write_error = WriteAll(out_fd, line);
  }
  if (write_error != 0) {
    WriteAll(err_fd, std::string("error writing output: ") + std::strerror(write_error) + "\n");
    return 1;
  }

  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - start);
  std::string report(program);
  report.append(" took ");
  report.append(DurationText(elapsed.count()));
  report.append(" to generate ");
  AppendDecimal(options.outputlinecount, &report);
  report.append(" lines of ");
  AppendDecimal(options.valueperline, &report);
  report.append(" values per line.\n");
  WriteAll(err_fd, report);
  return 0;
}
