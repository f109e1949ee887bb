#include "encode.h"

#include <bit>
#include <charconv>
#include <cmath>

SkewMap encode(uint64_t keytoencode, int64_t rangecorpus, uint64_t decimalcount) {
  SkewMap skewmap;
  if (rangecorpus == 0) return skewmap;

  char keystring[24];
  const auto rotated = static_cast<int64_t>(std::rotl(keytoencode, 5));
  const size_t length = static_cast<size_t>(
      std::to_chars(keystring, keystring + sizeof keystring, rotated).ptr - keystring);

  // The walk stops two short of the end, so the last pair (or the odd last
  // character) is never read.
  for (size_t i = 0; i + 2 < length; i += 2) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(keystring + i, keystring + i + 2, n);
    if (ec != std::errc() || end != keystring + i + 2) continue;

    const int64_t keyval = n % rangecorpus;  // truncating: takes the sign of n
    if (skewmap.contains(keyval)) break;

    // Exactly this order of double operations; the build keeps it uncontracted.
    const double q = 1.0 / static_cast<double>(rangecorpus);
    double t = static_cast<double>(i) + 1.0;
    t = t * 11.0;
    t = t / 100.0;
    t = t + 1.0;
    skewmap[keyval] = roundFloat(q * t, decimalcount);
  }
  return skewmap;
}

double roundFloat(double val, uint64_t precision) {
  const double ratio = std::pow(10.0, static_cast<double>(precision));
  double scaled = val * ratio;
  // From 2^52 on every double is already whole; leave such products alone.
  if (std::fabs(scaled) < 4503599627370496.0) scaled = std::round(scaled);
  return scaled / ratio;
}
