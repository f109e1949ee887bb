// A value text: the decimal text of a signed 64-bit integer ("15", "-9"), kept in a
// fixed 24-byte cell, so that a whole cell moves with fixed-size copies and no loop.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

struct ValueText {
  char digits[23] = {};  // the text, then zero padding; "-9223372036854775808" fits
  uint8_t size = 0;

  std::string_view view() const { return {digits, size}; }
};

inline ValueText MakeValueText(int64_t value) {
  ValueText text;
  const auto result = std::to_chars(text.digits, text.digits + sizeof text.digits, value);
  text.size = static_cast<uint8_t>(result.ptr - text.digits);
  return text;
}
