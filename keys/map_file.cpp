#include "keys/map_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace skewgen_keys {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view line, size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

}  // namespace

std::optional<MapFile> ParseMapFile(std::string_view text, std::string_view name,
                                    std::string* error) {
  MapFile file;
  uint64_t line_number = 0;
  auto fail = [&](size_t at, std::string_view what) {
    *error = std::string(name) + ":" + std::to_string(line_number) + ":" + std::to_string(at + 1) +
             ": " + std::string(what);
    return std::nullopt;
  };
  while (!text.empty()) {
    ++line_number;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    size_t at = SkipBlanks(line, 0);
    if (at == line.size() || line[at] == '#') continue;

    const char* const line_end = line.data() + line.size();
    int64_t key = 0;
    const auto [key_stop, key_ec] = std::from_chars(line.data() + at, line_end, key);
    if (key_ec == std::errc::result_out_of_range) {
      return fail(at, "the key is outside -9223372036854775808 .. 9223372036854775807");
    }
    if (key_ec != std::errc()) return fail(at, "expected a key, an integer, then ',' and a share");
    at = SkipBlanks(line, static_cast<size_t>(key_stop - line.data()));
    if (at == line.size() || line[at] != ',') {
      return fail(at, "expected ',' and a share after the key");
    }
    at = SkipBlanks(line, at + 1);

    double share = 0;
    const auto [share_stop, share_ec] = std::from_chars(line.data() + at, line_end, share);
    // A share too small or too large for a double is still a number, which the
    // library judges as the double it reads as.
    if (share_ec != std::errc() && share_ec != std::errc::result_out_of_range) {
      return fail(at, "expected a share, a number from 0 to 1");
    }
    at = SkipBlanks(line, static_cast<size_t>(share_stop - line.data()));
    if (at != line.size()) return fail(at, "expected the end of the line after the share");

    const auto [entry, added] = file.line_of.emplace(key, line_number);
    if (!added) {
      return fail(0, "key " + std::to_string(key) + " is given again (first on line " +
                         std::to_string(entry->second) + ")");
    }
    file.map.emplace(key, share);
  }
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
