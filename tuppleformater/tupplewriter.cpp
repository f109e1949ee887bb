#include "tuppleformater/tupplewriter.h"

#include <cstring>

namespace {

// ".0," and a byte that the next value overwrites: one 4-byte store.
constexpr char kSuffix[4] = {'.', '0', ',', '\0'};
constexpr size_t kSuffixSize = 3;

}  // namespace

size_t FormatTupple(std::span<const ValueText* const> input, char* out) {
  // Each value moves as a whole 24-byte cell and the next write lands on its padding,
  // so the loop has no branch on the length. The last cell may reach one byte past
  // the last value's comma, hence the extra byte.
  static_assert(sizeof(ValueText) == kTuppleBytesPerValue + 1);
  char* const start = out;
  for (const ValueText* value : input) {
    std::memcpy(out, value, sizeof(ValueText));
    out += value->size;
    std::memcpy(out, kSuffix, sizeof kSuffix);
    out += kSuffixSize;
  }
  // Every value brought a trailing comma; the last one goes.
  return out == start ? 0 : static_cast<size_t>(out - start - 1);
}
