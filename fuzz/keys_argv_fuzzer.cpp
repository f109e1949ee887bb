// Fuzzes skewgen-keys' command line: the input, split at NUL bytes, is the argument
// vector. Whatever ParseOptions decides is checked against its streams; options it
// takes that make a small data set, to no file, are run in full and the output's
// shape checked.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/text_check.h"
#include "keys/dataset.h"
#include "keys/format.h"
#include "keys/options.h"
#include "keys/run.h"
#include "tests/test_support.h"

namespace {

using skewgen_keys::Options;

constexpr size_t kMaxArgs = 64;
// Runs bigger than this take long without covering more code.
constexpr uint64_t kMaxKeys = 5000;
constexpr uint64_t kMaxThreads = 4;

void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) FailWithText("keys_argv_fuzzer", what, detail);
}

// A refusal: one line that names the program, then the hint.
void CheckRefusal(std::string_view err, std::string_view out) {
  Check(out.empty(), "standard output written with a refusal", out);
  const std::string hint = skewgen_keys::HintLine();
  Check(err.starts_with("skewgen-keys: ") && err.ends_with(hint), "refusal not as expected", err);
  const std::string_view message = err.substr(0, err.size() - hint.size());
  Check(message.size() > 15 && message.find('\n') == message.size() - 1,
        "a refusal takes other than one line", err);
}

void CheckOptions(const Options& o) {
  Check(o.columns >= 1 && o.columns <= skewgen_keys::kMaxColumns, "columns out of range");
  Check(o.threads >= 1 && o.threads <= skewgen_keys::kMaxThreads, "threads out of range");
  Check(o.shard.index < o.shard.count, "a shard past its count");
  uint64_t total = 0;
  Check(!__builtin_mul_overflow(o.count, o.columns, &total) && total <= INT64_MAX,
        "more keys than a data set holds");
  Check(!o.header || skewgen_keys::IsText(o.format), "a header in a binary format");
  Check(o.truth_keys >= 1 && o.truth_keys <= skewgen_keys::kMaxTruthKeys,
        "truth keys out of range");
}

// The bytes a run writes for `o`, checked by their shape.
void CheckRun(const Options& o, std::string_view out) {
  const skewgen_keys::KeyRange keys = skewgen_keys::ShardKeys(o.count, o.columns, o.shard);
  const uint64_t rows = keys.size() / o.columns;
  const bool head = o.shard.index == 0;
  switch (o.format) {
    case skewgen_keys::Format::kCsv:
    case skewgen_keys::Format::kTsv: {
      const char separator = o.format == skewgen_keys::Format::kCsv ? ',' : '\t';
      const auto lines = static_cast<uint64_t>(std::count(out.begin(), out.end(), '\n'));
      Check(lines == rows + (head && o.header ? 1 : 0), "wrong number of lines", out);
      Check(static_cast<uint64_t>(std::count(out.begin(), out.end(), separator)) ==
                lines * (o.columns - 1),
            "wrong number of separators", out);
      Check(out.empty() || out.back() == '\n', "no line end at the end", out);
      break;
    }
    case skewgen_keys::Format::kRaw:
      Check(out.size() == keys.size() * 8, "wrong raw size", out);
      break;
    case skewgen_keys::Format::kNpy: {
      const size_t header = head ? skewgen_keys::NpyHeader(o.count, o.columns).size() : 0;
      Check(out.size() == header + keys.size() * 8, "wrong npy size", out);
      Check(!head || out.starts_with(skewgen_keys::NpyHeader(o.count, o.columns)),
            "wrong npy header", out);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Emptied before every input.
  // Standard input: an empty file, for --map -.
  static const int in = memfd_create("input", MFD_CLOEXEC);
  static const MemoryStream out(size_t{1} << 20);
  static const MemoryStream err;

  std::vector<std::string> args;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (args.size() < kMaxArgs) {
    const size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  std::vector<const char*> argv = {"skewgen-keys"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  out.Reset();
  err.Reset();
  Options options;
  const std::optional<int> parsed =
      skewgen_keys::ParseOptions(argc, argv.data(), &options, out.fd(), err.fd());
  const std::string out_text = out.Contents();
  const std::string err_text = err.Contents();
  if (parsed == skewgen_keys::kExitOk) {
    Check(err_text.empty(), "standard error written with help or version", err_text);
    Check(out_text.starts_with("Writes a data set") || out_text.starts_with("skewgen-keys 1."),
          "neither help nor version", out_text);
    return 0;
  }
  if (parsed.has_value()) {
    Check(*parsed == skewgen_keys::kExitRefused, "unexpected status from ParseOptions");
    CheckRefusal(err_text, out_text);
    return 0;
  }
  Check(out_text.empty() && err_text.empty(), "a stream written for options that pass",
        out_text + err_text);
  CheckOptions(options);

  // Runs that write no file (a map only from standard input, here empty) and are small.
  const bool small = options.count * options.columns <= kMaxKeys && options.threads <= kMaxThreads;
  const bool no_file =
      options.output.empty() && options.truth.empty() &&
      (options.distribution != skewgen_keys::DistributionKind::kMap || options.map == "-");
  if (!small || !no_file) return 0;
  out.Reset();
  err.Reset();
  const int status = skewgen_keys::Run(argc, argv.data(), in, out.fd(), err.fd());
  const std::string run_out = out.Contents();
  const std::string run_err = err.Contents();
  if (status == skewgen_keys::kExitRefused) {
    // What the library refuses, before any output; a refusal of the map (standard
    // input, empty here) names it and takes no hint.
    if (options.distribution == skewgen_keys::DistributionKind::kMap) {
      Check(run_out.empty() && run_err.starts_with("skewgen-keys: standard input") &&
                run_err.find('\n') == run_err.size() - 1,
            "map refusal not as expected", run_err);
    } else {
      CheckRefusal(run_err, run_out);
    }
    return 0;
  }
  Check(status == skewgen_keys::kExitOk, "unexpected status from Run", run_err);
  // No terminal here: a progress line only where asked for.
  Check(options.progress == skewgen_keys::ProgressMode::kOn || run_err.empty(),
        "standard error written on success", run_err);
  CheckRun(options, run_out);
  return 0;
}
