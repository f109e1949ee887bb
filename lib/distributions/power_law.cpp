#include "lib/distributions/power_law.h"

#include <array>
#include <bit>
#include <cmath>

namespace skewgen::internal {

namespace {

// ln 2 split so that ln2_hi times any exponent of a double is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrtHalf = 0.70710678118654752440;

// 1 / i! for i = 0 .. 14, each the double nearest to it.
constexpr std::array<double, 15> kInverseFactorials = [] {
  std::array<double, 15> inverse{};
  double factorial = 1;  // exact up to 14!
  for (int i = 0; i < 15; ++i) {
    if (i > 0) factorial *= i;
    inverse[i] = 1 / factorial;
  }
  return inverse;
}();

}  // namespace

double PortableLog(double x) {
  // x = m 2^exponent with m in [sqrt(1/2), sqrt(2)), taken apart from its bits.
  auto bits = std::bit_cast<uint64_t>(x);
  int exponent = 0;
  if (bits < (uint64_t{1} << 52)) {  // subnormal: made normal, exactly
    bits = std::bit_cast<uint64_t>(x * 0x1p54);
    exponent = -54;
  }
  exponent += static_cast<int>(bits >> 52) - 1023;
  auto m = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  if (m >= 2 * kSqrtHalf) {
    m /= 2;  // exact
    ++exponent;
  }
  // log m = 2 atanh(f) with |f| <= 0.1716, whose series has converged to 2^-53 by
  // the term in f^23.
  const double f = (m - 1) / (m + 1);
  // The series in z = f^2 with coefficients 1 / (2i + 1), by Estrin's scheme, whose
  // chain of dependent operations is a third of Horner's.
  const double z = f * f;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double z8 = z4 * z4;
  const double q0 = (1.0 + 1.0 / 3 * z) + (1.0 / 5 + 1.0 / 7 * z) * z2;
  const double q1 = (1.0 / 9 + 1.0 / 11 * z) + (1.0 / 13 + 1.0 / 15 * z) * z2;
  const double q2 = (1.0 / 17 + 1.0 / 19 * z) + (1.0 / 21 + 1.0 / 23 * z) * z2;
  const double series = (q0 + q1 * z4) + q2 * z8;
  const double e = exponent;
  return e * kLn2Hi + (e * kLn2Lo + 2 * f * series);
}

double PortableExp(double y) {
  if (y < -745.2) return 0.0;
  if (y > 709.78) return HUGE_VAL;
  // y = t ln 2 + r with |r| <= ln 2 / 2; e^r by its Taylor series to r^14 / 14!.
  // Rounded to the nearest whole number by the addition of 1.5 x 2^52.
  constexpr double kRound = 0x1.8p52;
  const double t = (y * kInvLn2 + kRound) - kRound;
  const double r = (y - t * kLn2Hi) - t * kLn2Lo;
  const std::array<double, 15>& c = kInverseFactorials;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double r8 = r4 * r4;
  const double d0 = ((c[0] + c[1] * r) + (c[2] + c[3] * r) * r2) +
                    ((c[4] + c[5] * r) + (c[6] + c[7] * r) * r2) * r4;
  const double d1 =
      ((c[8] + c[9] * r) + (c[10] + c[11] * r) * r2) + ((c[12] + c[13] * r) + c[14] * r2) * r4;
  const double series = d0 + d1 * r8;
  // series x 2^t, in two steps where 2^t alone is out of range (t from -1075 to
  // 1024): each a power of two, so that only a subnormal result is rounded, once.
  const int exponent = static_cast<int>(t);
  const int half = exponent / 2;
  const auto power = [](int e) {
    return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
  };
  return series * power(half) * power(exponent - half);
}

double InversePower(uint64_t k, double s) {
  if (k == 1) return 1.0;
  return PortableExp(-s * PortableLog(static_cast<double>(k)));
}

double HarmonicNumber(uint64_t n, double s) {
  constexpr uint64_t kDirect = 1024;
  const uint64_t direct = n < kDirect ? n : kDirect;
  // Smallest terms first, with Neumaier's compensation: within an ulp or so.
  double sum = 0;
  double compensation = 0;
  auto add = [&](double term) {
    const double t = sum + term;
    compensation += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
    sum = t;
  };
  if (n > kDirect) {
    const double m = kDirect;
    const auto top = static_cast<double>(n);
    const double at_m = std::pow(m, -s);
    if (at_m > 0) {
      // The sum over k = m + 1 .. n: the integral of x^-s from m to n, the end
      // correction, and the Bernoulli terms B_2j / (2j)! (f^(2j-1)(n) - f^(2j-1)(m)),
      // where f^(2j-1)(x) = -s (s + 1) ... (s + 2j - 2) x^(-s - 2j + 1).
      const double span = std::log(top / m);
      const double integral = s == 1 ? span : m * at_m * (std::expm1((1 - s) * span) / (1 - s));
      const double at_n = std::pow(top, -s);
      constexpr double kBernoulli[] = {1.0 / 12, -1.0 / 720, 1.0 / 30240, -1.0 / 1209600};
      double rising = s;  // s (s + 1) ... (s + 2j - 2)
      double correction = 0;
      for (int j = 1; j <= 4; ++j) {
        const double power = -s - 2 * j + 1;
        correction += kBernoulli[j - 1] * -rising * (std::pow(top, power) - std::pow(m, power));
        rising *= (s + 2 * j - 1) * (s + 2 * j);
      }
      add(correction);
      add((at_n - at_m) / 2);
      add(integral);
    }
  }
  for (uint64_t k = direct; k >= 1; --k) add(std::pow(static_cast<double>(k), -s));
  return sum + compensation;
}

}  // namespace skewgen::internal
