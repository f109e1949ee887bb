// A value text: the decimal text of a signed 64-bit integer ("15", "-9"), kept in a
// fixed 24-byte cell, so that a whole cell moves with fixed-size copies and no loop.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

// What follows every text in its cell: the ".0," that a tuple line writes after each
// value, so that one copy of the cell brings both.
inline constexpr std::string_view kValueTextSuffix = ".0,";

struct ValueText {
  char digits[23] = {'.', '0', ','};  // the text, ".0,", then padding
  uint8_t size = 0;                   // of the text alone

  std::string_view view() const { return {digits, size}; }
};

inline ValueText MakeValueText(int64_t value) {
  ValueText text;
  const auto result =
      std::to_chars(text.digits, text.digits + sizeof text.digits - kValueTextSuffix.size(), value);
  std::memcpy(result.ptr, kValueTextSuffix.data(), kValueTextSuffix.size());
  text.size = static_cast<uint8_t>(result.ptr - text.digits);
  return text;
}

namespace value_text_detail {

// "00" "01" ... "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Exactly eight digits of `n` < 10^8, leading zeros included.
inline void WriteEightDigits(uint32_t n, char* out) {
  const uint32_t high = n / 10000;
  const uint32_t low = n % 10000;
  std::memcpy(out, &kDigitPairs[size_t{2} * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[size_t{2} * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[size_t{2} * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[size_t{2} * (low % 100)], 2);
}

inline constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= 10;  // wraps after 10^19, which is never used
  }
  return powers;
}();

inline int DigitCount(uint64_t value) {
  // 1233 / 4096 is just above log10(2): the guess is the count or one more.
  const int guess = (64 - std::countl_zero(value | 1)) * 1233 >> 12;
  const int count = value < kPowersOfTen[static_cast<size_t>(guess)] ? guess : guess + 1;
  return value == 0 ? 1 : count;
}

}  // namespace value_text_detail

// The text of `value` written into `cell` as MakeValueText would write it, but eight
// digits at a time, for values written as they are drawn. The bytes of the cell past
// the text's suffix are left undefined.
inline void WriteValueText(uint64_t value, ValueText* cell) {
  using value_text_detail::WriteEightDigits;
  // Right-aligned at byte 24, the suffix behind it, and room for a whole cell's copy.
  char digits[48];
  std::memset(digits + 24, 0, 24);
  std::memcpy(digits + 24, kValueTextSuffix.data(), kValueTextSuffix.size());
  const auto low = static_cast<uint32_t>(value % 100000000);
  const uint64_t high = value / 100000000;
  WriteEightDigits(low, digits + 16);
  if (high != 0) {
    WriteEightDigits(static_cast<uint32_t>(high % 100000000), digits + 8);
    WriteEightDigits(static_cast<uint32_t>(high / 100000000), digits);
  }
  const int count = value_text_detail::DigitCount(value);
  std::memcpy(cell->digits, digits + 24 - count, sizeof cell->digits);
  cell->size = static_cast<uint8_t>(count);
}
