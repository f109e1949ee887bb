#include "lib/distributions/power_law.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "lib/util/vector_versions.h"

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

// A sum hi + lo of two doubles, |lo| at most half an ulp of hi or so: a value to
// about 2^-104, for the arithmetic of H(n, s) whose roundings would otherwise add up.
struct Split {
  double hi;
  double lo;
};

// a + b exactly (Knuth's two-sum).
Split TwoSum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// hi + lo as a split, exactly. REQUIRES: |hi| >= |lo| or hi == 0.
Split Renormalised(double hi, double lo) {
  const double sum = hi + lo;
  return {sum, lo - (sum - hi)};
}

// a x b exactly, by Dekker's splitting into halves of 26 bits, with no fused
// multiply-add (which the build turns off, and which not every machine has).
// REQUIRES: |a|, |b| below 2^995, their product normal or 0.
Split TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const auto halves = [](double x) {
    const double c = kSplitter * x;
    const double high = c - (c - x);
    return Split{high, x - high};
  };
  const Split x = halves(a);
  const Split y = halves(b);
  const double product = a * b;
  const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {product, error};
}

// ln x to about 2^-100 relative: PortableLog's reduction, with the leading terms of
// its series, 2 f, carried in two doubles. REQUIRES: x >= 1 and finite.
Split LogSplit(double x) {
  const auto bits = std::bit_cast<uint64_t>(x);
  int exponent = static_cast<int>(bits >> 52) - 1023;
  auto m = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  if (m >= 2 * kSqrtHalf) {
    m /= 2;  // exact
    ++exponent;
  }
  // f = (m - 1) / (m + 1) in two doubles: m - 1 is exact, m + 1 a split, and the
  // quotient's remainder exact from TwoProduct.
  const double numerator = m - 1;
  const Split denominator = TwoSum(m, 1);
  const double f = numerator / denominator.hi;
  const Split back = TwoProduct(f, denominator.hi);
  const double f_lo = (((numerator - back.hi) - back.lo) - f * denominator.lo) / denominator.hi;
  // ln m = 2 f + 2 f (z / 3 + z^2 / 5 + ...), z = f^2: the second part below 0.004,
  // so that its rounding is below 2^-60.
  const double z = f * f;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double z8 = z4 * z4;
  const double q0 = (1.0 / 3 * z + 1.0 / 5 * z2) + (1.0 / 7 + 1.0 / 9 * z) * (z2 * z);
  const double q1 = (1.0 / 11 + 1.0 / 13 * z) + (1.0 / 15 + 1.0 / 17 * z) * z2;
  const double q2 = (1.0 / 19 + 1.0 / 21 * z) + 1.0 / 23 * z2;
  const double rest = 2 * f * ((q0 + q1 * (z4 * z)) + q2 * (z8 * z));
  const double e = exponent;
  const Split lead = TwoSum(e * kLn2Hi, 2 * f);  // e kLn2Hi exact
  return Renormalised(lead.hi, lead.lo + ((e * kLn2Lo + 2 * f_lo) + rest));
}

// e^r - 1 for |r| <= 0.35 or so, by its Taylor series r (1 + r / 2! + ... + r^13 / 14!)
// (whose next term is below 2^-56 of it), by Estrin's scheme as in ExpSeries.
double Expm1Series(double r) {
  const std::array<double, 15>& c = kInverseFactorials;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double r8 = r4 * r4;
  const double e0 = (c[1] + c[2] * r) + (c[3] + c[4] * r) * r2;
  const double e1 = (c[5] + c[6] * r) + (c[7] + c[8] * r) * r2;
  const double e2 = (c[9] + c[10] * r) + (c[11] + c[12] * r) * r2;
  const double e3 = c[13] + c[14] * r;
  return r * ((e0 + e1 * r4) + (e2 + e3 * r4) * r8);
}

// y = t ln 2 + r with |r| <= ln 2 / 2 or so, t whole, r to an ulp of itself.
struct Reduced {
  int t;
  double r;
};
Reduced Reduce(Split y) {
  constexpr double kRound = 0x1.8p52;
  const double t = (y.hi * kInvLn2 + kRound) - kRound;
  return {static_cast<int>(t), ((y.hi - t * kLn2Hi) - t * kLn2Lo) + y.lo};
}

// 2^e for e from -1022 to 1023.
double PowerOfTwo(int e) { return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52); }

// e^(d.hi + d.lo) - 1 within a few units of 2^-53 relative. REQUIRES: d.hi <= 37.
double Expm1Split(Split d) {
  if (std::fabs(d.hi) <= 0.34) return Expm1Series(d.hi) + d.lo * (1 + d.hi);
  if (d.hi < -60) return -1.0;  // within 2^-86
  const Reduced y = Reduce(d);
  const double scale = PowerOfTwo(y.t);
  // 2^t (1 + (e^r - 1)) - 1: 2^t - 1 is exact for t from -53 to 53 (within 2^-53
  // below), and the sum is at least 0.29 of the larger of its parts.
  return (scale - 1) + scale * Expm1Series(y.r);
}

// x^p from ln x in two doubles, within a few units of 2^-53 while the result is a
// normal double; 0 below about 2^-1075. REQUIRES: p <= 0, log_x.hi >= 0.69 (x >= 2).
double Power(Split log_x, double p) {
  if (p == 0) return 1.0;
  if (p * log_x.hi < -745.2) return 0.0;  // p then at most 1076, TwoProduct's split safe
  const Split product = TwoProduct(p, log_x.hi);
  const Reduced y = Reduce(Renormalised(product.hi, product.lo + p * log_x.lo));
  // Scaled in two steps where 2^t alone is out of range, as PortableExp does.
  const int half = y.t / 2;
  return (1 + Expm1Series(y.r)) * PowerOfTwo(half) * PowerOfTwo(y.t - half);
}

// atanh(f) / f, of |f| <= 0.1716, to 2^-53: the series in z = f^2 with coefficients
// 1 / (2i + 1) up to the term in f^23, by Estrin's scheme, whose chain of dependent
// operations is a third of Horner's. Of a double or a vector of them, in the same
// operations, so that both give the same bits; inlined, so that a vector version
// computes it in its own instructions (and by reference, as a vector's width is not
// every version's).
template <class T>
[[gnu::always_inline]] inline void AtanhSeries(const T& f, T* series) {
  const T z = f * f;
  const T z2 = z * z;
  const T z4 = z2 * z2;
  const T z8 = z4 * z4;
  const T q0 = (1.0 + 1.0 / 3 * z) + (1.0 / 5 + 1.0 / 7 * z) * z2;
  const T q1 = (1.0 / 9 + 1.0 / 11 * z) + (1.0 / 13 + 1.0 / 15 * z) * z2;
  const T q2 = (1.0 / 17 + 1.0 / 19 * z) + (1.0 / 21 + 1.0 / 23 * z) * z2;
  *series = (q0 + q1 * z4) + q2 * z8;
}

// e^r of |r| <= ln 2 / 2: its Taylor series to r^14 / 14!, by Estrin's scheme. Of
// a double or a vector of them alike, as AtanhSeries.
template <class T>
[[gnu::always_inline]] inline void ExpSeries(const T& r, T* series) {
  const std::array<double, 15>& c = kInverseFactorials;
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T r8 = r4 * r4;
  const T d0 = ((c[0] + c[1] * r) + (c[2] + c[3] * r) * r2) +
               ((c[4] + c[5] * r) + (c[6] + c[7] * r) * r2) * r4;
  const T d1 =
      ((c[8] + c[9] * r) + (c[10] + c[11] * r) * r2) + ((c[12] + c[13] * r) + c[14] * r2) * r4;
  *series = d0 + d1 * r8;
}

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
  double series = 0;
  AtanhSeries(f, &series);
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
  double series = 0;
  ExpSeries(r, &series);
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

namespace {

// In versions for wider vectors, each lane making the same operations of doubles as
// the scalar code, so that every version gives the same bits.
SKEWGEN_VECTOR_VERSIONS
void InversePowersInLanes(std::span<const uint64_t> k, double s, std::span<double> out) {
  // InversePower, PortableLog and PortableExp, their branches made selections, of
  // kLanes values at once in GNU vectors, which the compiler makes of the widest
  // registers the version has. The integers become doubles by their bits, exactly:
  // k from its two halves, whose sum is rounded once as the conversion rounds it.
  constexpr size_t kLanes = 8;
  using Doubles = double __attribute__((vector_size(8 * kLanes)));
  using Words = uint64_t __attribute__((vector_size(8 * kLanes)));
  // A vector's bits as the other type: the casts of GNU vectors keep the bits.
  // Integers below 2^52 become doubles as the bits of 2^52 + w, less 2^52.
  constexpr uint64_t kTwo52 = 0x4330000000000000;
  constexpr double kTwo52Value = 0x1p52;
  size_t i = 0;
  for (; i + kLanes <= k.size(); i += kLanes) {
    Words ks;
    std::memcpy(&ks, &k[i], sizeof ks);
    const Doubles x = ((Doubles)((ks >> 32) | kTwo52) - kTwo52Value) * 0x1p32 +
                      ((Doubles)((ks & 0xffffffff) | kTwo52) - kTwo52Value);
    // PortableLog(x), x >= 1.
    const auto bits = (Words)x;
    auto m = (Doubles)((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
    const auto halved = m >= 2 * kSqrtHalf;
    m = halved ? m / 2 : m;
    const Doubles f = (m - 1) / (m + 1);
    Doubles series;
    AtanhSeries(f, &series);
    const Doubles e = (((Doubles)((bits >> 52) | kTwo52) - kTwo52Value) - 1023) +
                      (halved ? Doubles{} + 1 : Doubles{});
    const Doubles log = e * kLn2Hi + (e * kLn2Lo + 2 * f * series);
    // PortableExp(y): t is whole and at most 0 where y is in range, -t from the bits
    // of its rounding.
    const Doubles y = -s * log;
    constexpr double kRound = 0x1.8p52;
    const Doubles rounded = y * kInvLn2 + kRound;
    const Doubles t = rounded - kRound;
    const Doubles r = (y - t * kLn2Hi) - t * kLn2Lo;
    Doubles exp_series;
    ExpSeries(r, &exp_series);
    // exponent / 2, rounded toward 0 as the scalar code's: -(-exponent / 2).
    const Words minus_exponent = (Words)(Doubles{} + kRound) - (Words)rounded;
    const Words minus_half = minus_exponent >> 1;
    Doubles power_of_y = exp_series * (Doubles)((1023 - minus_half) << 52) *
                         (Doubles)((1023 - (minus_exponent - minus_half)) << 52);
    power_of_y = y < -745.2 ? Doubles{} : power_of_y;
    power_of_y = y > 709.78 ? Doubles{} + HUGE_VAL : power_of_y;
    power_of_y = ks == 1 ? Doubles{} + 1 : power_of_y;
    std::memcpy(&out[i], &power_of_y, sizeof power_of_y);
  }
  for (; i < k.size(); ++i) out[i] = InversePower(k[i], s);
}

}  // namespace

void InversePowers(std::span<const uint64_t> k, double s, std::span<double> out) {
  assert(out.size() == k.size());
  InversePowersInLanes(k, s, out);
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
    const Split log_m = {10 * kLn2Hi, 10 * kLn2Lo};  // m = 2^10; the first exact
    const double at_m = Power(log_m, -s);
    if (at_m > 0) {
      // ln n, where n itself may be no double: from the double nearest it and the
      // whole difference, ln n = ln top + (n - top) / top within 2^-106.
      const auto top = static_cast<double>(n);
      const auto difference = static_cast<int64_t>(n - static_cast<uint64_t>(top));
      const double beyond = static_cast<double>(difference) / top;
      const Split span_top = LogSplit(top / m);  // exact division
      const Split span = Renormalised(span_top.hi, span_top.lo + beyond);
      const Split log_n = Renormalised(log_m.hi + span.hi, span.lo + log_m.lo);
      // The sum over k = m + 1 .. n: the integral of x^-s from m to n, the end
      // correction, and the Bernoulli terms B_2j / (2j)! (f^(2j-1)(n) - f^(2j-1)(m)),
      // where f^(2j-1)(x) = -s (s + 1) ... (s + 2j - 2) x^(-s - 2j + 1). The integral
      // is nearly all of H for s below 1 and large n: m^(1-s) expm1((1 - s) ln(n/m)) /
      // (1 - s), its argument in two doubles, as its every unit of rounding is one of
      // the result's relative error, many of H's last places where it is large.
      double integral = span.hi + span.lo;
      if (s != 1) {
        const Split a = TwoSum(1, -s);
        const Split product = TwoProduct(a.hi, span.hi);
        const Split d = Renormalised(product.hi, product.lo + (a.hi * span.lo + a.lo * span.hi));
        integral = m * at_m * (Expm1Split(d) / a.hi) * (1 - a.lo / a.hi);
      }
      const double at_n = Power(log_n, -s);
      constexpr double kBernoulli[] = {1.0 / 12, -1.0 / 720, 1.0 / 30240, -1.0 / 1209600};
      double rising = s;  // s (s + 1) ... (s + 2j - 2)
      double correction = 0;
      for (int j = 1; j <= 4; ++j) {
        const double power = -s - 2 * j + 1;
        correction += kBernoulli[j - 1] * -rising * (Power(log_n, power) - Power(log_m, power));
        rising *= (s + 2 * j - 1) * (s + 2 * j);
      }
      add(correction);
      add((at_n - at_m) / 2);
      add(integral);
    }
  }
  // The Zipf table's own weights: InversePower's error grows with s ln k, but the
  // terms shrink faster, so that the sum's stays well within the bound.
  for (uint64_t k = direct; k >= 1; --k) add(InversePower(k, s));
  return sum + compensation;
}

}  // namespace skewgen::internal
