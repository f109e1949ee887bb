#include "tuppleformater/tupplewriter.h"

#include <cstring>

size_t FormatTupple(std::span<const ValueText* const> input, char* out) {
  // Each value moves as a whole 24-byte cell, which holds its text and the ".0,"
  // after it, and the next value lands on the cell's padding, so the loop has no
  // branch on the length. The last cell may reach one byte past the last value's
  // comma, hence the extra byte.
  char* const start = out;
  for (const ValueText* value : input) {
    std::memcpy(out, value, sizeof(ValueText));
    out += value->size + kValueTextSuffix.size();
  }
  // Every value brought a trailing comma; the last one goes.
  return out == start ? 0 : static_cast<size_t>(out - start - 1);
}
