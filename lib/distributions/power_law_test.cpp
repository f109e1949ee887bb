#include "lib/distributions/power_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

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

TEST(PowerLawTest, InversePowersAreInversePowersBitForBit) {
  // The vector lanes against the scalar function: every rank up to 2^16 (a Zipf
  // table's head), ranks spread up to 2^64 - 1 (its blocks' first ranks and those past
  // 2^53, which a double rounds), and exponents from tiny to where k^-s is 0.
  std::vector<uint64_t> ks;
  for (uint64_t k = 1; k <= 65536; ++k) ks.push_back(k);
  for (uint64_t k = 65537; k < (uint64_t{1} << 63); k += k / 61 + 1) ks.push_back(k);
  for (const uint64_t k :
       {(uint64_t{1} << 53) + 1, (uint64_t{1} << 53) + 3, uint64_t{9223372036854775807},
        ~uint64_t{0}, uint64_t{4294967295}, uint64_t{4294967296}, uint64_t{4294967297}}) {
    ks.push_back(k);
  }
  for (const double s : {0.0, 1e-9, 0.3, 0.5, 0.99, 1.0, 1.5, 2.0, 3.5, 40.0, 200.0}) {
    SCOPED_TRACE(testing::Message() << "s " << s);
    // From each offset, so that every rank takes every lane and the scalar tail.
    for (size_t offset = 0; offset < 9; offset += 4) {
      const std::span<const uint64_t> some = std::span<const uint64_t>(ks).subspan(offset);
      std::vector<double> out(some.size(), -1);
      InversePowers(some, s, out);
      for (size_t i = 0; i < some.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint64_t>(out[i]),
                  std::bit_cast<uint64_t>(InversePower(some[i], s)))
            << some[i];
      }
    }
  }
}

TEST(PowerLawTest, HarmonicNumberIsTheSameBitsEverywhere) {
  // Made of the basic operations of doubles alone, as InversePower is: a library's
  // pow, exp or log would make these bits differ between machines.
  struct Case {
    uint64_t n;
    double s;
    uint64_t bits;
  };
  const Case cases[] = {
      {1000, 1.0, 0x401df11f45f4e61a},
      {5000, 2.5, 0x3ff576b95d870ac3},
      {1000000000, 0.99, 0x40379a7611e6cc32},
      {9223372036854775807, 1e-6, 0x43dfffa685227981},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(HarmonicNumber(c.n, c.s)), c.bits) << c.n << " " << c.s;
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

TEST(PowerLawTest, HarmonicNumberWithin2ToTheMinus48ForLargeNAndSBelow1) {
  // Where the integral of the sum's tail is nearly all of H, and its exponent
  // (1 - s) ln(n / 1024) is up to 37: against H = zeta(s) - zeta(s, n + 1), computed
  // beforehand to 25 digits (mpmath, at 50), for each s the double it is; n past
  // 2^53 and odd is not a double itself.
  constexpr long double kBound = 0x1p-48L;
  static constexpr double kExponents[] = {1e-6, 3.25e-5, 1e-3, 0.0056, 0.05, 0.3, 0.99};
  struct Row {
    uint64_t n;
    long double harmonic[std::size(kExponents)];
  };
  const Row rows[] = {
      {10000000000u,
       {9.999779743921360793652737e+9L, 9.992844165249339311202456e+9L,
        9.782154363909727519106301e+9L, 8.839727643044594310922737e+9L,
        3.328713326102558007212198e+9L, 1.428571338165503188569881e+7L,
        2.646902820175148181292787e+1L}},
      {1000000000000u,
       {9.999733693339865387594153e+11L, 9.991348667855856690366066e+11L,
        9.7372094472167224297616e+11L, 8.614674734328029010885442e+11L,
        2.644090980532169999607442e+11L, 3.588409178826493144685823e+8L,
        3.240216087791318516870945e+1L}},
      {100000000000000u,
       {9.99968764297042811948102e+13L, 9.989853394273380941860006e+13L,
        9.692471033646135855205195e+13L, 8.395351505668236766621359e+13L,
        2.100276121019828200455644e+13L, 9.013676348812521794081469e+9L,
        3.861491348256030817451664e+1L}},
      {10000000000000000u,
       {9.999641592813060007492241e+15L, 9.988358344468806862553341e+15L,
        9.647938174414119442923586e+15L, 8.181612083722809822667696e+15L,
        1.668308623643276717783193e+15L, 2.264133132078260355700995e+11L,
        4.512046409686457075044681e+1L}},
      {100000000000000000u,
       {9.999618567813901633010843e+16L, 9.987610903472768888630357e+16L,
        9.625748532369015522234372e+16L, 8.076791732930981713165769e+16L,
        1.486881625918688534115178e+16L, 1.134754621033783779958434e+12L,
        4.848732583909256284861139e+1L}},
      {1000000000000000000u,
       {9.999595542867760217304209e+17L, 9.986863518408649182597159e+17L,
        9.603609925084415712894919e+17L, 7.973314308915403524909727e+17L,
        1.325184643993860068068632e+17L, 5.68724529362048726622947e+12L,
        5.193261186589263810162602e+1L}},
      {1762000000000000000u,
       {1.761927736609882763246892e+18L, 1.759652957121367010293967e+18L,
        1.691197819219855755086799e+18L, 1.400448540768552242852637e+18L,
        2.269770794535882556663357e+17L, 8.45485361684476100614439e+12L,
        5.279240075601840678902397e+1L}},
      {4000000000000000001u,
       {3.999832672197781731932142e+18L, 3.994565429894342595448405e+18L,
        3.836122287481080478898704e+18L, 3.164662054638119112245905e+18L,
        4.945763970896921552914943e+17L, 1.500873031087777226648995e+13L,
        5.404546463174429090630546e+1L}},
      {4611686018427387905u,
       {4.611492446394345069364392e+18L, 4.60539908694137600822757e+18L,
        4.422118571007805830498179e+18L, 3.64570061102195549441502e+18L,
        5.661651581318123162819815e+17L, 1.658073475242440518834386e+13L,
        5.426400515107305684886447e+1L}},
      {9223372036854775807u,
       {9.222978499904930957211808e+18L, 9.210590681959365126180725e+18L,
        8.838108908105808886362749e+18L, 7.263153601318825913832532e+18L,
        1.09375898882199491089445e+18L, 2.693548307200823836749807e+13L,
        5.533298637651081364430198e+1L}},
  };
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(kExponents); ++i) {
      EXPECT_LE(RelativeError(HarmonicNumber(row.n, kExponents[i]), row.harmonic[i]), kBound)
          << row.n << " " << kExponents[i];
    }
  }
}

}  // namespace
}  // namespace skewgen::internal
