// What the tests share: the usage listing exactly as the program must print it, and
// reading back a stream captured in an in-memory file.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

// Written out here, not taken from the program, so that any change to it shows.
inline std::string ExpectedUsage(std::string_view program) {
  std::string usage = "Usage of ";
  usage.append(program);
  usage.append(
      ":\n"
      "  -digitcountskew int\n"
      "    \tThe precision of the skew is determined by the number of digits (>10 and <300). "
      "(default 20)\n"
      "  -outputlinecount int\n"
      "    \tNumber of lines in the output data set (default 100)\n"
      "  -randomhighint int\n"
      "    \tHighest integer value for random data set. (default 20)\n"
      "  -skewseed uint\n"
      "    \tAn 8-digit number seed to skew the distribution of integer values. "
      "(default 22111100)\n"
      "  -valueperline int\n"
      "    \tNumber of values per line. (default 10)\n");
  return usage;
}

// All that a file holds, read from its start whatever its offset.
inline std::string ReadWholeFile(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  for (off_t at = 0; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got) {
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}
