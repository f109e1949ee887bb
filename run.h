// The run sequence: the command line read into the five options, the checks on
// them, then the data set drawn and written line by line, and the timing report.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/memory_limit.h"

struct Options {
  uint64_t skewseed = 22111100;
  int64_t outputlinecount = 100;
  int64_t randomhighint = 20;
  int64_t valueperline = 10;
  int64_t digitcountskew = 20;
};

// The invocation name: argv[0] exactly as received, or "" when there is none.
std::string_view ProgramName(int argc, const char* const* argv);

// Reads the options into *options. Returns -1 when the run is to go on; otherwise
// the exit status, with the usage listing or the error already written to err_fd.
int ParseCommandLine(int argc, const char* const* argv, Options* options, int err_fd);

// Where the run learns how much memory it may still have, in bytes (nothing where no
// bound is known); tests put a lookup of their own in its place.
using MemoryLookup = std::optional<uint64_t> (*)();

// Everything after the options: the range notice, the checks on size, the skew,
// the corpus, the header and tuple lines on out_fd and the report on err_fd.
// Returns the exit status.
int Run(std::string_view program, Options options, int out_fd, int err_fd,
        MemoryLookup memory = MemoryAvailableToProcess);
