/*
 * Both widths share one template that formats into a stack buffer and appends the result, keeping
 * what the string already holds.
 */
#include "util/decimal.h"

#include <charconv>

namespace {

// Room for "-9223372036854775808" and for 18446744073709551615.
constexpr size_t kMaxDigits = 20;

template <typename Integer>
void Append(Integer value, std::string* out) {
  char digits[kMaxDigits];
  // to_chars writes no terminator; the end pointer it returns bounds the append.
  out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void AppendDecimal(int64_t value, std::string* out) { Append(value, out); }

void AppendDecimal(uint64_t value, std::string* out) { Append(value, out); }

std::string DecimalText(int64_t value) {
  std::string text;
  AppendDecimal(value, &text);
  return text;
}
