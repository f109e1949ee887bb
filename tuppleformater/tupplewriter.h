// The tuple line: the values of one chunk, each written as its text and ".0",
// separated by commas, with no spaces and no quoting ("10.0,3.0,15.0").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tuppleformater/valuetext.h"

// The most bytes a value takes in a line: 20 characters, ".0" and a comma, which
// is its cell less the byte that holds the text's size.
inline constexpr size_t kTuppleBytesPerValue = sizeof(ValueText) - 1;

// Returns the room FormatTupple needs for a line of `values` values.
inline constexpr size_t TuppleBytes(size_t values) { return values * kTuppleBytesPerValue + 1; }

// Returns the bytes of a line of `values` values with its line end, as TuppleBytes
// and one more, or nothing where 64 bits cannot count them.
inline std::optional<uint64_t> TuppleLineBytes(int64_t values) {
  uint64_t bytes = 0;
  if (values < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(values), kTuppleBytesPerValue, &bytes) ||
      __builtin_add_overflow(bytes, uint64_t{2}, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// Writes the tuple line of `input`, which must hold at least one value, at `out`,
// which has room for TuppleBytes(input.size()) bytes; returns the line's length.
// The caller's buffer is reused from line to line, with nothing cleared or grown.
size_t FormatTupple(std::span<const ValueText* const> input, char* out);
