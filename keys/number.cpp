#include "keys/number.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace skewgen_keys {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits with single underscores between them from text[*at], appending them to
// *digits; false where there is none or an underscore is not between two digits.
bool ReadDigits(std::string_view text, size_t* at, std::string* digits) {
  const size_t start = *at;
  while (*at < text.size()) {
    const char c = text[*at];
    if (IsDigit(c)) {
      digits->push_back(c);
    } else if (c == '_' && *at > start && IsDigit(text[*at - 1]) && *at + 1 < text.size() &&
               IsDigit(text[*at + 1])) {
      // between two digits
    } else {
      break;
    }
    ++*at;
  }
  return *at > start;
}

}  // namespace

WholeResult ParseWhole(std::string_view text, uint64_t max) {
  std::string digits;
  size_t at = 0;
  if (!ReadDigits(text, &at, &digits)) return {0, WholeError::kSyntax};
  int64_t scale = 0;  // the value is digits x 10^scale
  if (at < text.size() && text[at] == '.') {
    ++at;
    const size_t before = digits.size();
    if (!ReadDigits(text, &at, &digits)) return {0, WholeError::kSyntax};
    scale -= static_cast<int64_t>(digits.size() - before);
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string exponent_digits;
    if (!ReadDigits(text, &at, &exponent_digits)) return {0, WholeError::kSyntax};
    // Any exponent past a few dozen decides the same: saturate it.
    int64_t exponent = 0;
    for (const char c : exponent_digits)
      exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1000000);
    scale += negative ? -exponent : exponent;
  }
  if (at != text.size()) return {0, WholeError::kSyntax};

  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return {0, WholeError::kNone};  // zero, whatever its scale
  digits.erase(0, first);
  // Trailing zeros of the digits move into the scale.
  const size_t last = digits.find_last_not_of('0');
  scale += static_cast<int64_t>(digits.size() - last - 1);
  digits.erase(last + 1);
  if (scale < 0) return {0, WholeError::kNotWhole};
  if (static_cast<int64_t>(digits.size()) + scale > 20) return {0, WholeError::kRange};
  uint64_t value = 0;
  for (const char c : digits) {
    if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
      return {0, WholeError::kRange};
    }
  }
  for (int64_t i = 0; i < scale; ++i) {
    if (__builtin_mul_overflow(value, uint64_t{10}, &value)) return {0, WholeError::kRange};
  }
  if (value > max) return {0, WholeError::kRange};
  return {value, WholeError::kNone};
}

std::string WholeErrorText(WholeError error, uint64_t max) {
  switch (error) {
    case WholeError::kNone:
      return "";
    case WholeError::kSyntax:
      return "not a number (write 1000000, 1_000_000 or 1e6)";
    case WholeError::kNotWhole:
      return "not a whole number";
    case WholeError::kRange:
      return "more than " + std::to_string(max);
  }
  return "";
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

std::optional<Shard> ParseShard(std::string_view text, std::string* why) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    *why = "not of the form I/K (such as 0/4)";
    return std::nullopt;
  }
  const WholeResult index = ParseWhole(text.substr(0, slash), UINT64_MAX);
  const WholeResult count = ParseWhole(text.substr(slash + 1), UINT64_MAX);
  if (index.error != WholeError::kNone || count.error != WholeError::kNone) {
    *why = "not of the form I/K with whole numbers I and K (such as 0/4)";
    return std::nullopt;
  }
  if (index.value >= count.value) {
    *why = "I must be below K: the shards of K are 0/K to K-1/K";
    return std::nullopt;
  }
  return Shard{index.value, count.value};
}

namespace {
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      line.append("\\x");
      line.push_back(kHex[byte >> 4]);
      line.push_back(kHex[byte & 15]);
    } else {
      line.push_back(c);
    }
  }
  return line;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (byte >= 0x20 && byte < 0x7f) {
      quoted.push_back(c);
    } else {
      quoted.append("\\x");
      quoted.push_back(kHex[byte >> 4]);
      quoted.push_back(kHex[byte & 15]);
    }
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace skewgen_keys
