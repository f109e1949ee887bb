// The tuple line: the values of one chunk, each written as its text and ".0",
// separated by commas, with no spaces and no quoting ("10.0,3.0,15.0").
#pragma once

#include <cstddef>
#include <span>

#include "tuppleformater/valuetext.h"

// What formatting needs per value at the most: 20 characters, ".0" and a comma.
inline constexpr size_t kTuppleBytesPerValue = 23;

// The room FormatTupple needs for a line of `values` values.
inline constexpr size_t TuppleBytes(size_t values) { return values * kTuppleBytesPerValue + 1; }

// Writes the tuple line of `input`, which must hold at least one value, at `out`,
// which has room for TuppleBytes(input.size()) bytes; returns the line's length.
// The caller's buffer is reused from line to line, with nothing cleared or grown.
size_t FormatTupple(std::span<const ValueText* const> input, char* out);
