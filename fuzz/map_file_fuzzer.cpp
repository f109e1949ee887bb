// Fuzzes skewgen-keys' map reader: the input is the file. A map it reads has an
// entry for each line it names; a refusal names the file, a line and a column that
// exist. A map read is then given to the library, whose refusals name its entries.
// The same file is read as a histogram's too: each entry where it is, in a line of
// the file, and given to the library, whose refusals of an entry name a key listed.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/text_check.h"
#include "keys/map_file.h"
#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) FailWithText("map_file_fuzzer", what, detail);
}

// Reads the number at the start of *text and the ':' after it.
uint64_t Number(std::string_view* text, std::string_view error) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  Check(ec == std::errc() && end != text->data() + text->size() && *end == ':',
        "no line or column in a refusal", error);
  text->remove_prefix(static_cast<size_t>(end - text->data()) + 1);
  return value;
}

}  // namespace

namespace {

// The histogram's reading of the same file.
void CheckHistogram(std::string_view text, uint64_t lines) {
  std::string error;
  const std::optional<skewgen_keys::HistogramFile> file =
      skewgen_keys::ParseHistogramFile(text, "h", &error);
  if (!file) {
    Check(error.starts_with("h:"), "a histogram's refusal that does not name the file", error);
    return;
  }
  Check(file->keys.size() == file->weights.size() && file->keys.size() == file->places.size(),
        "a histogram's keys, weights and places disagree");
  for (const skewgen_keys::Place& place : file->places) {
    Check(place.line >= 1 && place.line <= lines, "an entry's line is not in the file");
    Check(place.key_column >= 1 && place.weight_column > place.key_column,
          "an entry's columns are not in order");
  }
  const skewgen::KeyDistributionResult made =
      skewgen::MakeHistogram(file->keys, file->weights, 1000, 0.25);
  Check(made.distribution.has_value() != static_cast<bool>(made.error),
        "a histogram and a refusal at once");
  if (made.error.code == skewgen::ErrorCode::kWeightOutOfRange ||
      made.error.code == skewgen::ErrorCode::kKeyOutOfRange ||
      made.error.code == skewgen::ErrorCode::kKeyListedTwice) {
    Check(std::find(file->keys.begin(), file->keys.end(), made.error.value) != file->keys.end(),
          "a refusal names no key of the histogram");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) +
                     (text.empty() || text.back() == '\n' ? 0 : 1);
  CheckHistogram(text, lines);
  std::string error;
  const std::optional<skewgen_keys::MapFile> file = skewgen_keys::ParseMapFile(text, "m", &error);
  if (!file) {
    Check(error.starts_with("m:"), "a refusal that does not name the file", error);
    Check(error.find('\n') == std::string::npos, "a refusal of more than one line", error);
    std::string_view rest = std::string_view(error).substr(2);
    const uint64_t line = Number(&rest, error);
    const uint64_t column = Number(&rest, error);
    Check(line >= 1 && line <= lines, "a refusal's line is not in the file", error);
    Check(column >= 1, "a refusal's column is not from 1", error);
    Check(rest.starts_with(" ") && rest.size() > 1, "a refusal says nothing", error);
    return 0;
  }
  Check(error.empty(), "an error set for a map that was read", error);
  Check(file->map.size() == file->line_of.size(), "keys and lines disagree");
  for (const auto& [key, line] : file->line_of) {
    Check(file->map.contains(key), "a key's line without the key");
    Check(line >= 1 && line <= lines, "a key's line is not in the file");
  }
  // The library takes the map or names the entry it refuses.
  const skewgen::SkewResult made = skewgen::MakeSkewFromMap(file->map, 20, 20);
  Check(made.skew.has_value() != static_cast<bool>(made.error), "a skew and a refusal at once");
  if (made.error.code == skewgen::ErrorCode::kShareOutOfRange ||
      made.error.code == skewgen::ErrorCode::kSkewDoesNotFit) {
    Check(file->line_of.contains(made.error.value), "a refusal names no entry of the map");
  }
  return 0;
}
