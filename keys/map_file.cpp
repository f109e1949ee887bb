#include "keys/map_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

namespace skewgen_keys {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view line, size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// Reads the entries of `text`, one a line, "key,value": calls add(key, value, place)
// for each, which returns an error text or nothing. Returns false with *error set to
// "NAME:LINE:COLUMN: what is wrong" where a line or add refuses.
template <class Add>
bool ParseEntries(std::string_view text, std::string_view name, std::string_view value_name,
                  std::string_view value_hint, std::string* error, Add add) {
  uint64_t line_number = 0;
  auto fail = [&](size_t at, std::string_view what) {
    *error = std::string(name) + ":" + std::to_string(line_number) + ":" + std::to_string(at + 1) +
             ": " + std::string(what);
    return false;
  };
  const std::string after_key = "expected ',' and a " + std::string(value_name) + " after the key";
  while (!text.empty()) {
    ++line_number;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    size_t at = SkipBlanks(line, 0);
    if (at == line.size() || line[at] == '#') continue;

    const char* const line_end = line.data() + line.size();
    const size_t key_at = at;
    int64_t key = 0;
    const auto [key_stop, key_ec] = std::from_chars(line.data() + at, line_end, key);
    if (key_ec == std::errc::result_out_of_range) {
      return fail(at, "the key is outside -9223372036854775808 .. 9223372036854775807");
    }
    if (key_ec != std::errc()) {
      return fail(at, "expected a key, an integer, then ',' and a " + std::string(value_name));
    }
    at = SkipBlanks(line, static_cast<size_t>(key_stop - line.data()));
    if (at == line.size() || line[at] != ',') return fail(at, after_key);
    at = SkipBlanks(line, at + 1);

    const size_t value_at = at;
    double value = 0;
    const auto [value_stop, value_ec] = std::from_chars(line.data() + at, line_end, value);
    // A value too small or too large for a double is still a number, which the
    // library judges as the double it reads as.
    if (value_ec != std::errc() && value_ec != std::errc::result_out_of_range) {
      return fail(at, "expected a " + std::string(value_name) + ", " + std::string(value_hint));
    }
    at = SkipBlanks(line, static_cast<size_t>(value_stop - line.data()));
    if (at != line.size()) {
      return fail(at, "expected the end of the line after the " + std::string(value_name));
    }
    const Place place{line_number, static_cast<uint32_t>(key_at + 1),
                      static_cast<uint32_t>(value_at + 1)};
    if (const std::optional<std::string> refused = add(key, value, place)) {
      return fail(0, *refused);
    }
  }
  return true;
}

}  // namespace

std::optional<MapFile> ParseMapFile(std::string_view text, std::string_view name,
                                    std::string* error) {
  MapFile file;
  const bool parsed = ParseEntries(
      text, name, "share", "a number from 0 to 1", error,
      [&file](int64_t key, double share, const Place& place) -> std::optional<std::string> {
        const auto [entry, added] = file.line_of.emplace(key, place.line);
        if (!added) {
          return "key " + std::to_string(key) + " is given again (first on line " +
                 std::to_string(entry->second) + ")";
        }
        file.map.emplace(key, share);
        return std::nullopt;
      });
  if (!parsed) return std::nullopt;
  return file;
}

std::optional<HistogramFile> ParseHistogramFile(std::string_view text, std::string_view name,
                                                std::string* error) {
  HistogramFile file;
  const bool parsed = ParseEntries(
      text, name, "weight", "a number of at least 0", error,
      [&file](int64_t key, double weight, const Place& place) -> std::optional<std::string> {
        file.keys.push_back(key);
        file.weights.push_back(weight);
        file.places.push_back(place);
        return std::nullopt;
      });
  if (!parsed) return std::nullopt;
  return file;
}

bool ReadWholeFile(const std::string& path, int in_fd, std::string* text, std::string* error) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? in_fd : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::strerror(errno);
      if (!standard_input) close(fd);
      return false;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  if (!standard_input) close(fd);
  return true;
}

}  // namespace skewgen_keys
