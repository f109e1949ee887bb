// The run sequence: the command line read into the five options, the checks on
// them, then the data set drawn and written line by line, and the timing report.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/memory_limit.h"
#include "skewgen/skewgen.h"

// The exit statuses of the program.
inline constexpr int kExitSuccess = 0;      // a data set written, or the usage listing asked for
inline constexpr int kExitWriteFailed = 1;  // a write of the data set failed
// An option error, or a data set refused before any of it was written.
inline constexpr int kExitRefused = 2;

// The five options, named as on the command line, at their defaults until it sets
// them. The ranges are what ParseCommandLine lets through.
struct Options {
  uint64_t skewseed = skewgen::kDefaultSkewSeed;   // seed of the skew map; any 64-bit value
  int64_t outputlinecount = 100;                   // tuple lines to write; 0 or less writes none
  int64_t randomhighint = skewgen::kDefaultBound;  // exclusive bound of the base values, at least 1
  int64_t valueperline = 10;                       // values in a tuple line, at least 1
  // Corpus repetitions and skew decimals, which Run sets to the default where they
  // are not from skewgen::kMinPrecision to kMaxPrecision.
  int64_t digitcountskew = skewgen::kDefaultPrecision;
};

// The invocation name: argv[0] exactly as received, or "" when there is none.
std::string_view ProgramName(int argc, const char* const* argv);

// Reads the options into *options, whose values on entry are the defaults that the
// usage listing shows. Returns the exit status when the process is to end here, the
// usage listing or the error already written to err_fd; nullopt when the run is to
// go on.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Options* options,
                                    int err_fd);

// Returns how many bytes of memory the process may still have, or nothing where no
// bound is known. Run takes the system's lookup; tests pass one of their own.
using MemoryLookup = std::optional<uint64_t> (*)();

// Everything after the options: the range notice, the checks on size, the skew,
// the corpus, the header and tuple lines on out_fd and the report on err_fd.
// Returns the exit status. Options that ParseCommandLine would not let through (a
// bound or a number of values per line below 1) are refused with its message,
// kExitRefused and nothing written on out_fd.
int Run(std::string_view program, Options options, int out_fd, int err_fd,
        MemoryLookup memory = MemoryAvailableToProcess);
