#include "util/duration_text.h"

#include "util/decimal.h"

namespace {

// Appends `whole` and, when `fraction` is not zero, a point and its `digits`
// decimals without trailing zeros.
void AppendWithFraction(uint64_t whole, uint64_t fraction, int digits, std::string* out) {
  AppendDecimal(whole, out);
  if (fraction == 0) return;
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

}  // namespace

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
    AppendDecimal(n, &out);
    out += "ns";
  } else if (n < 1000000) {
    AppendWithFraction(n / 1000, n % 1000, 3, &out);
    out += "\xc2\xb5s";  // U+00B5 MICRO SIGN
  } else if (n < 1000000000) {
    AppendWithFraction(n / 1000000, n % 1000000, 6, &out);
    out += "ms";
  } else {
    const uint64_t seconds = n / 1000000000;
    const uint64_t hours = seconds / 3600;
    const uint64_t minutes = seconds / 60 % 60;
    if (hours != 0) {
      AppendDecimal(hours, &out);
      out.push_back('h');
    }
    if (hours != 0 || minutes != 0) {
      AppendDecimal(minutes, &out);
      out.push_back('m');
    }
    AppendWithFraction(seconds % 60, n % 1000000000, 9, &out);
    out.push_back('s');
  }
  return out;
}
