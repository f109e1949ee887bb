// The arithmetic of power laws that draws depend on: k^-s, computed from the basic
// operations of IEEE doubles alone, so that every machine gets the same bits (the
// C library's pow, exp and log differ between libraries and between machines with
// and without fused multiply-add); and the generalised harmonic number H(n, s).
#pragma once

#include <cstdint>
#include <span>

namespace skewgen::internal {

// Returns the natural logarithm of x. REQUIRES: x > 0 and finite. Within a
// relative 3 x 2^-52 (the tests hold it to that), the same bits on every machine.
double PortableLog(double x);

// Returns e^y: 0 below -745.2, infinity above 709.78. Within a relative 2 x 2^-52
// for results that are normal doubles, the same bits on every machine.
double PortableExp(double y);

// Returns k^-s as PortableExp(-s * PortableLog(k)). REQUIRES: k >= 1, s >= 0.
// Within a relative (4 + 4 s ln k) x 2^-53 of the exact value while that is a
// normal double; 0 once it is below about 2^-1075.
double InversePower(uint64_t k, double s);

// Writes InversePower(k[i], s) to out[i] for each i: the same bits, a vector of them
// at a time, for the tables that need thousands. REQUIRES: out.size() == k.size(),
// each k[i] >= 1, s >= 0.
void InversePowers(std::span<const uint64_t> k, double s, std::span<double> out);

// Returns H(n, s) = sum of k^-s over k = 1 .. n: the first 1024 terms summed, the
// rest by the Euler-Maclaurin formula with four correction terms, whose integral's
// exponent and powers are carried in two doubles. Within a relative 2^-48 of the
// exact value for every n >= 1 and s > 0 (the tests hold it to that), the same bits
// on every machine.
double HarmonicNumber(uint64_t n, double s);

}  // namespace skewgen::internal
