// A value text: the decimal text of a signed 64-bit integer ("15", "-9"), kept in a
// fixed 24-byte cell, so that a whole cell moves with fixed-size copies and no loop;
// and a list of them, kept as a tuple line holds them.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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
  // 1233 / 4096 is just below log10(2): the guess is the count or one less.
  const int guess = (64 - std::countl_zero(value | 1)) * 1233 >> 12;
  const int count = value < kPowersOfTen[static_cast<size_t>(guess)] ? guess : guess + 1;
  return value == 0 ? 1 : count;
}

// Writes the digits of `value` < 10^count, two at a time from the last, so that
// they end just before `end`. Requires count >= 1 digits of room before `end`.
template <class Unsigned>
[[gnu::always_inline]] inline void WriteDigitsBefore(Unsigned value, char* end) {
  while (value >= 100) {
    const Unsigned rest = value / 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[size_t{2} * static_cast<size_t>(value - rest * 100)], 2);
    value = rest;
  }
  if (value >= 10) {
    std::memcpy(end - 2, &kDigitPairs[size_t{2} * static_cast<size_t>(value)], 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

}  // namespace value_text_detail

// Writes the text of `value` and its suffix at `out`, as MakeValueText would write
// them, digit pairs straight into place, for values written as they are drawn; in
// the arithmetic of `Unsigned`, which must hold the value (32 bits, where it does,
// divide faster). Returns the end of the suffix. Requires 23 bytes of room at `out`.
template <class Unsigned>
[[gnu::always_inline]] inline char* WriteValueTextAs(Unsigned value, char* out) {
  const int count = value_text_detail::DigitCount(value);
  char* const end = out + count;
  std::memcpy(end, kValueTextSuffix.data(), kValueTextSuffix.size());
  value_text_detail::WriteDigitsBefore(value, end);
  return end + kValueTextSuffix.size();
}

// As WriteValueTextAs, in 32-bit arithmetic where the value allows.
[[gnu::always_inline]] inline char* WriteValueTextAt(uint64_t value, char* out) {
  return value <= UINT32_MAX ? WriteValueTextAs(static_cast<uint32_t>(value), out)
                             : WriteValueTextAs(value, out);
}

// The text of `value` written into `cell` as MakeValueText would write it. The bytes
// of the cell past the text's suffix are left undefined.
inline void WriteValueText(uint64_t value, ValueText* cell) {
  cell->size = static_cast<uint8_t>(WriteValueTextAt(value, cell->digits) - cell->digits -
                                    kValueTextSuffix.size());
}

// Returns the bytes the text of `cell` takes in a list: the text and its suffix.
inline constexpr size_t ListBytes(const ValueText& cell) {
  return cell.size + kValueTextSuffix.size();
}

// Copies the text of `cell` and its suffix to `out` as the whole cell, with no loop
// on its length; returns the end of the suffix, where the next text goes. Requires
// sizeof(ValueText) bytes of room at `out`.
[[gnu::always_inline]] inline char* CopyValueText(const ValueText& cell, char* out) {
  std::memcpy(out, &cell, sizeof(ValueText));
  return out + ListBytes(cell);
}

// The most bytes a text takes in a list: 20 characters and its suffix, its cell
// less the byte that holds its size.
inline constexpr size_t kListBytesPerText = sizeof(ValueText) - 1;

// Returns the room of a list of `count` texts: the last text's whole cell copy may
// reach one byte past its suffix.
inline constexpr size_t ValueTextListBytes(size_t count) { return count * kListBytesPerText + 1; }

// A list of value texts, each with its suffix, back to back: "10.0,3.0,15.0,". It
// keeps its buffer from list to list; writers fill it at data() and report what
// they wrote.
class ValueTextList {
 public:
  // Makes room for `count` texts, which empties the list. Returns false, with the
  // list empty and no room, where there is none.
  bool Reserve(size_t count) {
    bytes_.reset();
    if (count <= (SIZE_MAX - 1) / kListBytesPerText) {
      bytes_.reset(new (std::nothrow) char[ValueTextListBytes(count)]);
    }
    capacity_ = bytes_ != nullptr ? count : 0;
    size_ = 0;
    end_ = 0;
    return bytes_ != nullptr;
  }

  void Clear() {
    size_ = 0;
    end_ = 0;
  }

  size_t capacity() const { return capacity_; }
  size_t size() const { return size_; }

  // Where texts are written. Requires capacity() >= 1.
  char* data() { return bytes_.get(); }

  // Records that the list is now the `count` texts written from data() to `end`.
  void Written(const char* end, size_t count) {
    end_ = static_cast<size_t>(end - bytes_.get());
    size_ = count;
  }

  // Appends the text of `cell`. Requires size() < capacity().
  void Append(const ValueText& cell) {
    end_ = static_cast<size_t>(CopyValueText(cell, bytes_.get() + end_) - bytes_.get());
    ++size_;
  }

  // The texts with their suffixes.
  std::string_view bytes() const { return {bytes_.get(), end_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t end_ = 0;
};
