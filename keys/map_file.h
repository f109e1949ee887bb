// Reads a skew map for --distribution map: one entry a line, "key,share", the key an
// integer and the share a decimal number (a fraction of the corpus, 0 .. 1, which
// the library checks). Spaces and tabs around either field, empty lines, lines that
// begin with '#' and CR LF line ends are allowed; a key given twice is refused. A
// histogram's file for --distribution histogram is read alike, "key,weight", its
// keys and weights kept in the order of the file for the library to judge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "skewgen/skewgen.h"

namespace skewgen_keys {

struct MapFile {
  skewgen::SkewMap map;
  std::unordered_map<int64_t, uint64_t> line_of;  // each key's line, from 1
};

// Where a histogram's entry is in its file, from 1: its line, and the columns of its
// key and its weight.
struct Place {
  uint64_t line;
  uint32_t key_column;
  uint32_t weight_column;
};

struct HistogramFile {
  std::vector<int64_t> keys;
  std::vector<double> weights;
  std::vector<Place> places;
};

// Returns the histogram in `text`, or nothing with *error set as ParseMapFile sets it.
std::optional<HistogramFile> ParseHistogramFile(std::string_view text, std::string_view name,
                                                std::string* error);

// Returns the map in `text`, or nothing with *error set to "NAME:LINE:COLUMN: what is
// wrong" (both from 1, the column in bytes), `name` being what the file is called.
std::optional<MapFile> ParseMapFile(std::string_view text, std::string_view name,
                                    std::string* error);

// Reads the whole of the file `path`, or of standard input (`in_fd`) for "-", into
// *text; false with *error set to the reason where it cannot.
bool ReadWholeFile(const std::string& path, int in_fd, std::string* text, std::string* error);

}  // namespace skewgen_keys
