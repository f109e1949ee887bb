// The tuple line: the values of one chunk, each written as its text and ".0",
// separated by commas, with no spaces and no quoting ("10.0,3.0,15.0").
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "valuetext.h"

// What formatting needs per value at the most: 20 characters, ".0" and a comma.
inline constexpr size_t kTuppleBytesPerValue = 23;

// Replaces *line with the tuple line of `input`, which must hold at least one value.
// *line keeps its capacity, so a reused buffer costs no allocation per line.
void FormatTupple(std::span<const ValueText> input, std::string* line);
