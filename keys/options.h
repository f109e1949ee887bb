// skewgen-keys' command line: its options, read by CLI11, checked one by one and
// against each other, with the help and version texts and the option errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/format.h"
#include "keys/number.h"
#include "skewgen/skewgen.h"

namespace skewgen_keys {

inline constexpr std::string_view kProgram = "skewgen-keys";

// The exit statuses: a data set written, a failure (an output that could not be
// opened or written, or memory that ran out), input that was refused (options, the map, what the
// library refuses), and a reader that went away while SIGPIPE was ignored (the status of a filter
// that SIGPIPE ended, as the shell reports it).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitReaderGone = 141;

enum class DistributionKind { kZipf, kHotspot, kUniform, kLatest, kSkew, kMap, kHistogram };
enum class ProgressMode { kAuto, kOn, kOff };

inline constexpr uint64_t kDefaultSeed = 1;
inline constexpr uint64_t kDefaultCount = 1000000;
inline constexpr uint64_t kDefaultTruthKeys = 10;
inline constexpr uint64_t kMaxColumns = 1000000;
inline constexpr uint64_t kMaxThreads = 1024;
// The ground truth is made in memory, about 100 bytes a key.
inline constexpr uint64_t kMaxTruthKeys = 1000000;

struct Options {
  DistributionKind distribution = DistributionKind::kZipf;
  int64_t keys = 0;  // zipf, hotspot, uniform, latest; histogram, where given
  double exponent = 0;
  int64_t hot_keys = 0;
  double hot_share = 0;
  std::optional<uint64_t> scramble;        // zipf, hotspot
  uint64_t skew_seed = 0;                  // skew
  int64_t bound = skewgen::kDefaultBound;  // skew, map
  int64_t precision = skewgen::kDefaultPrecision;
  std::string map;  // a file, or "-" for standard input: map, histogram
  double rest = 0;  // histogram

  uint64_t seed = kDefaultSeed;
  uint64_t count = kDefaultCount;  // rows
  uint64_t columns = 1;
  Format format = Format::kCsv;
  bool header = false;
  uint64_t threads = 1;
  Shard shard;
  std::string truth;  // empty: no ground truth
  uint64_t truth_keys = kDefaultTruthKeys;
  ProgressMode progress = ProgressMode::kAuto;
  std::string output;  // empty: standard output

  // Each option given, as "--name value" the way it was typed, in the order of the
  // synopsis: what a refusal of the library quotes.
  std::vector<std::pair<std::string, std::string>> typed;
  // The typed value of an option, or an empty string.
  std::string Typed(std::string_view name) const;
};

// The line after an option error.
std::string HintLine();

// Reads the command line into *options. Returns nothing where the program is to go
// on, or the exit status once it has written the help or the version (to out_fd) or
// an option error and the hint (to err_fd). The default of --threads is every core.
std::optional<int> ParseOptions(int argc, const char* const* argv, Options* options, int out_fd,
                                int err_fd);

}  // namespace skewgen_keys
