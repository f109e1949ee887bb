#include "util/parse_int.h"

#include <limits>

namespace {

char Lower(char c) { return static_cast<char>(c | 0x20); }

// Digits 0-9, then letters of either case worth 10 and up; -1 for anything else.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = Lower(c);
  if (lower >= 'a' && lower <= 'z') return lower - 'a' + 10;
  return -1;
}

// By the time this runs every character is a digit or an underscore, so an
// underscore is fine exactly when a digit (or the base prefix) stands on both sides.
bool UnderscoresOk(std::string_view digits, bool after_prefix) {
  bool previous_is_digit = after_prefix;
  for (const char c : digits) {
    if (c == '_') {
      if (!previous_is_digit) return false;
      previous_is_digit = false;
    } else {
      previous_is_digit = true;
    }
  }
  return previous_is_digit;
}

}  // namespace

IntParseResult ParseUnsigned(std::string_view text, uint64_t* value) {
  if (text.empty()) return IntParseResult::kSyntax;

  std::string_view digits = text;
  unsigned base = 10;
  if (text[0] == '0') {
    // An explicit prefix needs a character after it; otherwise the zero itself
    // selects octal, so "0" is zero and "0x" reads 'x' as an octal digit.
    const char prefix = text.size() >= 3 ? Lower(text[1]) : '\0';
    if (prefix == 'x' || prefix == 'o' || prefix == 'b') {
      base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
      digits.remove_prefix(2);
    } else {
      base = 8;
      digits.remove_prefix(1);
    }
  }

  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t n = 0;
  bool underscores = false;
  for (const char c : digits) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    const int d = DigitValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return IntParseResult::kSyntax;
    // Overflow is reported as soon as it happens, before later characters are seen.
    if (n > (kMax - static_cast<unsigned>(d)) / base) return IntParseResult::kRange;
    n = n * base + static_cast<unsigned>(d);
  }
  if (underscores && !UnderscoresOk(digits, base != 10)) return IntParseResult::kSyntax;
  *value = n;
  return IntParseResult::kOk;
}

IntParseResult ParseSigned(std::string_view text, int64_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  const IntParseResult result = ParseUnsigned(text, &magnitude);
  if (result != IntParseResult::kOk) return result;

  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative ? magnitude > kLimit : magnitude >= kLimit) return IntParseResult::kRange;
  // Unsigned negation wraps, so -2^63 comes out right without signed overflow.
  *value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return IntParseResult::kOk;
}

std::string_view IntParseResultText(IntParseResult result) {
  switch (result) {
    case IntParseResult::kOk:
      return "";
    case IntParseResult::kSyntax:
      return "parse error";
    case IntParseResult::kRange:
      return "value out of range";
  }
  return "";
}
