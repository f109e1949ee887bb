// Exact draws from uniform random 64-bit words: an integer below a bound, every one
// exactly as likely, and a Bernoulli trial whose probability is exactly a double's
// value; each takes further words only in the rare case that needs them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "lib/skew/short_row_draw.h"

namespace skewgen::internal {

// Returns an integer uniform over 0 .. bound - 1, from next(), a callable that
// returns uniform 64-bit words: the high half of a word times the bound, the word
// turned down where its low half falls in the bound's uneven remainder (Lemire's
// method). REQUIRES: bound >= 1.
template <class NextWord>
uint64_t UniformBelow(uint64_t bound, NextWord& next) {
  for (;;) {
    const Product product = static_cast<Product>(next()) * bound;
    const auto low = static_cast<uint64_t>(product);
    // (2^64 - bound) mod bound words of each low half would make some results likelier.
    if (low >= bound || low >= (0 - bound) % bound) return static_cast<uint64_t>(product >> 64);
  }
}

// Returns true with probability exactly p: whether a uniform real U in [0, 1),
// whose bits next() hands out 64 at a time, lies below p. Takes one word for p of
// 1/2 or more; below that a second one in a chance of about p, and a further one for
// each 64 bits of zeros that p begins with. REQUIRES: 0 <= p <= 1.
template <class NextWord>
bool BernoulliExact(double p, NextWord& next) {
  if (p >= 1) return true;
  if (p <= 0) return false;
  int exponent = 0;
  const double mantissa = std::frexp(p, &exponent);  // p = mantissa 2^exponent
  // U < p exactly when U's first -exponent bits are 0 and the 64 bits after them,
  // read as a fraction, lie below the mantissa (whose 53 bits fit in 64: an equal
  // fraction means U >= p, as U's further bits are not all 0 but in a chance of 0).
  for (; exponent <= -64; exponent += 64) {
    if (next() != 0) return false;
  }
  const auto mantissa_bits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
  const int zeros = -exponent;
  const uint64_t word = next();
  if (zeros == 0) return word < mantissa_bits;
  if ((word >> (64 - zeros)) != 0) return false;
  const uint64_t fraction = (word << zeros) | (next() >> (64 - zeros));
  return fraction < mantissa_bits;
}

}  // namespace skewgen::internal
