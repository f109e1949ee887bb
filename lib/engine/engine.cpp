// The library's random engine: xoshiro256** seeded by splitmix64, its streams opened
// by jump polynomials, and discard in time that grows with the log of the count.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "lib/engine/splitmix.h"
#include "skewgen/skewgen.h"

namespace skewgen {

namespace {
// A polynomial over GF(2) of degree below 256: bit n, at word n / 64, is the
// coefficient of x^n.
using Polynomial = std::array<uint64_t, 4>;

// kStreamJumps[j][d - 1] moves an engine on by d x 16^j streams of 2^128 values:
// x^(d * 16^j * 2^128) mod the characteristic polynomial of xoshiro256's state
// transition, for each hexadecimal digit d of a stream number at position j. A
// stream is opened by at most 16 jumps, one per non-zero digit.
constexpr std::array<std::array<Polynomial, 15>, 16> kStreamJumps = {{
#include "lib/engine/stream_jumps.inc"
}};

// The characteristic polynomial of xoshiro256's state transition, as
// tools/gen_stream_jumps.py finds it: x^256 plus these terms.
constexpr Polynomial kCharacteristic = {0x9d116f2bb0f0f001, 0x0280002bcefd1a5e, 0x04b4edcf26259f85,
                                        0x0003c03c3f3ecb19};

// Returns a x x mod the characteristic polynomial.
constexpr Polynomial TimesXMod(const Polynomial& a) {
  Polynomial shifted = {a[0] << 1, (a[1] << 1) | (a[0] >> 63), (a[2] << 1) | (a[1] >> 63),
                        (a[3] << 1) | (a[2] >> 63)};
  if ((a[3] >> 63) != 0) {
    for (size_t w = 0; w < 4; ++w) shifted[w] ^= kCharacteristic[w];
  }
  return shifted;
}

// kSquares[n] is x^(2n) mod the characteristic polynomial. Over GF(2), squaring is
// linear: the square of a sum of terms x^n is the sum of their squares x^(2n).
constexpr std::array<Polynomial, 256> kSquares = [] {
  std::array<Polynomial, 256> squares{};
  Polynomial power = {1, 0, 0, 0};
  for (Polynomial& square : squares) {
    square = power;
    power = TimesXMod(TimesXMod(power));
  }
  return squares;
}();

// Returns a^2 mod the characteristic polynomial.
Polynomial SquareMod(const Polynomial& a) {
  Polynomial sum{};
  for (size_t w = 0; w < 4; ++w) {
    for (uint64_t bits = a[w]; bits != 0; bits &= bits - 1) {
      const Polynomial& square = kSquares[64 * w + static_cast<size_t>(std::countr_zero(bits))];
      for (size_t i = 0; i < 4; ++i) sum[i] ^= square[i];
    }
  }
  return sum;
}

}  // namespace

Engine::Engine(uint64_t seed, uint64_t stream) {
  uint64_t x = seed;
  for (uint64_t& word : state_) word = internal::SplitMix64(&x);
  JumpStreams(stream);
}

void Engine::Jump(const std::array<uint64_t, 4>& jump) {
  // The state after n steps, summed over the polynomial's terms x^n.
  std::array<uint64_t, 4> sum{};
  for (size_t n = 0; n < 256; ++n) {
    const uint64_t take = 0 - ((jump[n / 64] >> (n % 64)) & 1);
    for (size_t w = 0; w < 4; ++w) sum[w] ^= state_[w] & take;
    static_cast<void>((*this)());
  }
  state_ = sum;
}

void Engine::JumpStreams(uint64_t count) {
  for (size_t j = 0; count != 0; ++j, count >>= 4) {
    const auto digit = static_cast<size_t>(count & 15);
    if (digit != 0) Jump(kStreamJumps[j][digit - 1]);
  }
}

void Engine::discard(unsigned long long count) {
  // A jump costs 256 steps and the power's making: below that, step.
  if (count < 512) {
    for (; count != 0; --count) static_cast<void>((*this)());
    return;
  }
  // x^count mod the characteristic polynomial, from count's highest bit down.
  Polynomial power = {1, 0, 0, 0};
  for (int bit = 63 - std::countl_zero(count); bit >= 0; --bit) {
    power = SquareMod(power);
    if (((count >> bit) & 1) != 0) power = TimesXMod(power);
  }
  Jump(power);
}

}  // namespace skewgen
