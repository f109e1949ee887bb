/*
 * Renders a signed nanosecond count without losing a digit, in the largest of ns, µs and ms that
 * leaves a non-zero whole part, or in hours, minutes and seconds from one second up: 1500000
 * becomes 1.5ms.
 */
#include "platform/duration_text.h"

#include <charconv>

static void AppendUnsigned(std::string* out, uint64_t value) {
  char buf[20];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, r.ptr);
}

/// Appends |whole| and, when |fraction| is not zero, a point and its
/// |digits| decimals without trailing zeros.
static void AppendDecimal(std::string* out, uint64_t whole, uint64_t fraction, int digits) {
  AppendUnsigned(out, whole);
  if (fraction == 0) return;
  // Ends because fraction is not zero here. Each zero dropped takes one off digits, so leading
  // zeros survive: 1050 ns arrives as 1, 50 and 3, leaves the loop as 5 with 2 digits, and prints
  // as 1.05.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  out->push_back('.');
  char buf[20];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out->append(buf, static_cast<size_t>(digits));
}

std::string DurationText(int64_t nanoseconds) {
  if (nanoseconds == 0) return "0s";

  std::string out;
  // Negate in unsigned arithmetic so that INT64_MIN has a magnitude too.
  auto n = static_cast<uint64_t>(nanoseconds);
  if (nanoseconds < 0) {
    out.push_back('-');
    n = 0 - n;
  }

  if (n < 1000) {
    AppendUnsigned(&out, n);
    out += "ns";
  } else if (n < 1000000) {
    AppendDecimal(&out, n / 1000, n % 1000, 3);
    out += "\xc2\xb5s";  // U+00B5 MICRO SIGN
  } else if (n < 1000000000) {
    AppendDecimal(&out, n / 1000000, n % 1000000, 6);
    out += "ms";
  } else {
    const uint64_t seconds = n / 1000000000;
    const uint64_t hours = seconds / 3600;
    const uint64_t minutes = seconds / 60 % 60;
    if (hours != 0) {
      AppendUnsigned(&out, hours);
      out.push_back('h');
    }
    // Zero minutes are kept after hours, so 3600 seconds read 1h0m0s.
    if (hours != 0 || minutes != 0) {
      AppendUnsigned(&out, minutes);
      out.push_back('m');
    }
    AppendDecimal(&out, seconds % 60, n % 1000000000, 9);
    out.push_back('s');
  }
  return out;
}
