#include "lib/distributions/power_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace skewgen::internal {
namespace {

constexpr long double kUlp = 0x1p-53L;  // half a unit in the last place, relative

long double RelativeError(double got, long double want) {
  return std::fabs(static_cast<long double>(got) - want) / std::fabs(want);
}

TEST(PowerLawTest, LogAndExpWithinTheirUlps) {
  // Across the whole range, subnormals included, against the long double library.
  for (double x = 0x1p-1070; x < 0x1p1020; x = std::max(x * 1.0137, std::nextafter(x, 2.0))) {
    ASSERT_LE(RelativeError(PortableLog(x), std::log(static_cast<long double>(x))), 6 * kUlp) << x;
  }
  for (double y = -708; y < 709; y += 0.0731) {
    ASSERT_LE(RelativeError(PortableExp(y), std::exp(static_cast<long double>(y))), 4 * kUlp) << y;
  }
  EXPECT_EQ(PortableLog(1.0), 0.0);
  EXPECT_EQ(PortableExp(0.0), 1.0);
  EXPECT_EQ(PortableExp(-746), 0.0);
  EXPECT_EQ(PortableExp(710), HUGE_VAL);
}

TEST(PowerLawTest, InversePowerWithinItsStatedBound) {
  for (const double s : {1e-9, 0.01, 0.5, 0.99, 1.0, 1.5, 3.0, 20.0}) {
    for (uint64_t k = 1; k < (uint64_t{1} << 63); k += k / 7 + 1) {
      const long double want = std::pow(static_cast<long double>(k), -static_cast<long double>(s));
      if (want < 0x1p-1022L) break;
      const long double bound = (4 + 4 * s * std::log(static_cast<long double>(k))) * kUlp;
      ASSERT_LE(RelativeError(InversePower(k, s), want), bound) << k << " " << s;
    }
  }
}

TEST(PowerLawTest, InversePowerIsTheSameBitsEverywhere) {
  // Made of the basic operations of doubles alone: these bits are part of what a
  // seed draws.
  struct Case {
    uint64_t k;
    double s;
    uint64_t bits;
  };
  const Case cases[] = {
      {3, 0.99, 0x3fd591a9ba622d6d},
      {65521, 1.5, 0x3e7001681a5fcd86},
      {1000000007, 0.5, 0x3f00945653a2a739},
      {9223372036854775807, 3, 0x342000000000004d},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(InversePower(c.k, c.s)), c.bits) << c.k << " " << c.s;
  }
}

// H(n, s) summed directly in long double, smallest terms first.
long double DirectHarmonic(uint64_t n, long double s) {
  long double sum = 0;
  for (uint64_t k = n; k >= 1; --k) sum += std::pow(static_cast<long double>(k), -s);
  return sum;
}

TEST(PowerLawTest, HarmonicNumberWithin2ToTheMinus48) {
  constexpr long double kBound = 0x1p-48L;
  for (const double s : {1e-6, 0.5, 0.99, 1.0, 1.01, 1.5, 3.0, 60.0}) {
    for (const uint64_t n : {1, 2, 1023, 1024, 1025, 1100, 4096, 300000}) {
      EXPECT_LE(RelativeError(HarmonicNumber(n, s), DirectHarmonic(n, s)), kBound) << n << " " << s;
    }
  }
  // Where no direct sum reaches: the known limits and asymptotics.
  constexpr uint64_t kMax = 9223372036854775807;
  const long double n = kMax;
  const long double euler_gamma = 0.577215664901532860606512090082402431L;
  const long double pi = 3.14159265358979323846264338327950288L;
  EXPECT_LE(RelativeError(HarmonicNumber(kMax, 1), std::log(n) + euler_gamma + 1 / (2 * n)),
            kBound);
  EXPECT_LE(RelativeError(HarmonicNumber(kMax, 2), pi * pi / 6 - 1 / n), kBound);
  EXPECT_LE(RelativeError(HarmonicNumber(kMax, 3), 1.202056903159594285399738161511449990L),
            kBound);
  // zeta(1/2) + 2 sqrt(n) + 1 / (2 sqrt(n)): the sum for s = 1/2.
  EXPECT_LE(RelativeError(HarmonicNumber(kMax, 0.5), -1.460354508809586812889499152515298012L +
                                                         2 * std::sqrt(n) + 1 / (2 * std::sqrt(n))),
            kBound);
  // Tiny exponents and huge ones: n itself, and 1.
  EXPECT_LE(RelativeError(HarmonicNumber(kMax, 1e-300), n), kBound);
  EXPECT_EQ(HarmonicNumber(kMax, 1e6), 1.0);
}

}  // namespace
}  // namespace skewgen::internal
