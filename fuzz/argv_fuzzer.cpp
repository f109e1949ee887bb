// Fuzzes the command line along main's own path: the input, split at NUL bytes, is
// the argument vector; small runs go on to Run. Both streams are checked in full.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/text_check.h"
#include "run.h"
#include "tests/test_support.h"
#include "util/decimal.h"

namespace {

constexpr std::string_view kProgram = "skewgen";
constexpr size_t kMaxArgs = 64;

// Runs bigger than this take long or much memory without covering more code.
constexpr int64_t kMaxLines = 50;
constexpr int64_t kMaxBound = 1000;
constexpr int64_t kMaxValuesPerLine = 50;

void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) FailWithText("argv_fuzzer", what, detail);
}

// The name part of an option argument: after its one or two dashes, before any '='.
std::string_view OptionName(std::string_view arg) {
  arg.remove_prefix(arg.size() > 1 && arg[1] == '-' ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

// Two messages echo an argument exactly as typed, line ends and all; the others are
// one line, their value quoted.
bool EchoesAnArgument(std::string_view message, const std::vector<std::string>& args) {
  return std::ranges::any_of(args, [message](const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' &&
           (message == "bad flag syntax: " + arg + "\n" ||
            message == "flag provided but not defined: -" + std::string(OptionName(arg)) + "\n");
  });
}

// Error output of a refused command line: one message line, then the listing.
void CheckUsageError(std::string_view err, const std::string& usage,
                     const std::vector<std::string>& args) {
  Check(err.ends_with(usage), "error output does not end with the usage listing", err);
  const std::string_view message = err.substr(0, err.size() - usage.size());
  Check(message.size() >= 2 && message.back() == '\n', "no error line before the usage", err);
  if (EchoesAnArgument(message, args)) return;
  Check(message.find('\n') == message.size() - 1, "the error takes more than one line", err);
  const bool known =
      message.starts_with("flag needs an argument: -") || message.starts_with("invalid value \"");
  Check(known, "unknown error message", err);
}

// A value text of a tuple line: a base value 0 .. bound-1 or a skew value, which is
// a two-character piece of the seed's decimal text modulo the bound, so at least -9.
bool ValueOk(std::string_view text, int64_t bound) {
  if (!text.ends_with(".0")) return false;
  const std::string_view digits = text.substr(0, text.size() - 2);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return false;
  if (digits.size() > 1 && (digits[0] == '0' || digits.starts_with("-0"))) return false;
  return value >= -9 && value < bound;
}

void CheckRunOutput(const Options& options, std::string_view out, std::string_view err) {
  const size_t header_end = out.find('\n');
  Check(header_end != std::string_view::npos, "no header line", out);
  const auto count = static_cast<int64_t>(static_cast<uint64_t>(options.outputlinecount) *
                                          static_cast<uint64_t>(options.valueperline));
  Check(out.substr(0, header_end) == DecimalText(count), "wrong header", out);

  std::string_view rest = out.substr(header_end + 1);
  int64_t lines = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    Check(end != std::string_view::npos, "last line has no line end", out);
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ++lines;
    int64_t values = 0;
    for (;;) {
      const size_t comma = line.find(',');
      Check(ValueOk(line.substr(0, comma), options.randomhighint), "bad value in line", line);
      ++values;
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    Check(values == options.valueperline, "wrong number of values in a line", out);
  }
  Check(lines == (options.outputlinecount > 0 ? options.outputlinecount : 0),
        "wrong number of lines", out);

  // The notice has no line end of its own; the report follows on the same line.
  std::string_view report = err;
  if (options.digitcountskew < 10 || options.digitcountskew > 299) {
    constexpr std::string_view kNotice = "digitcountskew out of range, set to 20";
    Check(report.starts_with(kNotice), "no range notice", err);
    report.remove_prefix(kNotice.size());
  }
  const std::string lead = std::string(kProgram) + " took ";
  const std::string tail = " to generate " + DecimalText(options.outputlinecount) + " lines of " +
                           DecimalText(options.valueperline) + " values per line.\n";
  Check(report.starts_with(lead) && report.ends_with(tail) &&
            report.size() > lead.size() + tail.size(),
        "bad timing report", err);
  Check(report.find('\n') == report.size() - 1, "timing report takes more than one line", err);
}

bool SmallRun(const Options& options) {
  return options.outputlinecount >= -kMaxLines && options.outputlinecount <= kMaxLines &&
         options.randomhighint >= 1 && options.randomhighint <= kMaxBound &&
         options.valueperline >= 1 && options.valueperline <= kMaxValuesPerLine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Emptied before every input.
  static const MemoryStream out;
  static const MemoryStream err;
  static const std::string usage = ExpectedUsage(kProgram);

  // Every NUL ends an argument, so "a\0" is the two arguments "a" and "".
  std::vector<std::string> args;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (args.size() < kMaxArgs) {
    const size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  std::vector<const char*> argv;
  const std::string program(kProgram);
  argv.push_back(program.c_str());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  out.Reset();
  err.Reset();
  Options options;
  const std::optional<int> parsed = ParseCommandLine(argc, argv.data(), &options, err.fd());
  const std::string out_text = out.Contents();
  const std::string err_text = err.Contents();
  Check(out_text.empty(), "standard output written while reading options", out_text);
  if (parsed == 0) {
    Check(err_text == usage, "help is not exactly the usage listing", err_text);
    return 0;
  }
  if (parsed.has_value()) {
    Check(*parsed == 2, "unexpected status from ParseCommandLine", DecimalText(*parsed));
    CheckUsageError(err_text, usage, args);
    return 0;
  }
  Check(err_text.empty(), "standard error written for options that pass", err_text);
  Check(options.randomhighint >= 1 && options.valueperline >= 1,
        "a bound or a number of values per line below 1 was let through");
  if (!SmallRun(options)) return 0;

  const int status = Run(ProgramName(argc, argv.data()), options, out.fd(), err.fd());
  const std::string run_out = out.Contents();
  const std::string run_err = err.Contents();
  if (status == 2) {
    // Only a lack of memory refuses a run, and then before any output.
    Check(run_out.empty(), "output before a refusal", run_out);
    Check(run_err.ends_with(" does not fit in memory\n"), "unexpected refusal", run_err);
    return 0;
  }
  Check(status == 0, "unexpected status from Run", DecimalText(status));
  CheckRunOutput(options, run_out, run_err);
  return 0;
}
