// Derives the skew map from the numeric seed: which values get extra corpus slots
// and what fraction of the corpus each one takes. Pure functions, no state.
#pragma once

#include <cstdint>

#include "skewmap.h"

// Reads the seed, rotated left by 5 bits and written as a signed decimal, two
// characters at a time; each pair gives a value (modulo `rangecorpus`) and a share
// that grows with the pair's offset. Stops at the first value seen twice.
// A `rangecorpus` of zero has no meaningful result and gives an empty map.
SkewMap encode(uint64_t keytoencode, int64_t rangecorpus, uint64_t decimalcount);

// Rounds `val` to `precision` decimal places, halves away from zero.
double roundFloat(double val, uint64_t precision);
