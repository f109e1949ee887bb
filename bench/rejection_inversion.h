// Rejection-inversion samplers of Zipf's law (Hörmann and Derflinger,
// "Rejection-inversion to generate variates from monotone discrete distributions",
// 1996): exact up to their double arithmetic, set up in constant time, a logarithm
// and an exponential or more a draw. What make bench times the library's Zipf
// against, in two forms: the usual one, whose integral and its inverse go through
// expm1 and log1p so as to stay accurate as s nears 1, and a lean one, with a plain
// log and exp a draw and 1/(1 - s) worked out once.
#pragma once

#include <cmath>
#include <cstdint>

namespace skewgen_bench {

class RejectionInversionZipf {
 public:
  // Ranks 1 .. n with probability k^-s / H(n, s). REQUIRES: n >= 1, s > 0.
  RejectionInversionZipf(uint64_t n, double s) : n_(static_cast<double>(n)), s_(s) {
    integral_x1_ = H(1.5) - 1;
    integral_n_ = H(n_ + 0.5);
    squeeze_ = 2 - HInverse(H(2.5) - std::pow(2.0, -s_));
  }

  // Returns a rank, from uniform 64-bit words of `engine`.
  template <class G>
  uint64_t operator()(G& engine) const {
    for (;;) {
      // u uniform over (integral_x1, integral_n], from 53 bits of a word.
      const double uniform = static_cast<double>((engine() >> 11) + 1) * 0x1p-53;
      const double u = integral_n_ + uniform * (integral_x1_ - integral_n_);
      const double x = HInverse(u);
      double k = std::floor(x + 0.5);
      if (k < 1) k = 1;
      if (k > n_) k = n_;
      if (k - x <= squeeze_ || u >= H(k + 0.5) - std::pow(k, -s_)) {
        return static_cast<uint64_t>(k);
      }
    }
  }

 private:
  // The integral of x^-s from 1 to x, (x^(1 - s) - 1) / (1 - s), and its inverse, in
  // forms that stay accurate as s nears 1.
  double H(double x) const {
    const double log_x = std::log(x);
    return Expm1OverX((1 - s_) * log_x) * log_x;
  }
  double HInverse(double y) const {
    const double t = y * (1 - s_);
    return std::exp(Log1pOverX(t) * y);
  }
  static double Expm1OverX(double t) { return std::fabs(t) > 1e-8 ? std::expm1(t) / t : 1 + t / 2; }
  static double Log1pOverX(double t) { return std::fabs(t) > 1e-8 ? std::log1p(t) / t : 1 - t / 2; }

  double n_;
  double s_;
  double integral_x1_;
  double integral_n_;
  double squeeze_;
};

// The lean form: the same method, H(x) = (x^(1 - s) - 1) / (1 - s) and its inverse
// from exp and log alone, 1 / (1 - s) kept from the set-up (log x and exp y where s
// is 1), so that a draw the squeeze accepts takes one log and one exp.
class LeanRejectionInversionZipf {
 public:
  // Ranks 1 .. n with probability k^-s / H(n, s). REQUIRES: n >= 1, s > 0.
  LeanRejectionInversionZipf(uint64_t n, double s)
      : n_(static_cast<double>(n)), s_(s), one_minus_s_(1 - s), inverse_(s == 1 ? 0 : 1 / (1 - s)) {
    integral_x1_ = H(1.5) - 1;
    integral_n_ = H(n_ + 0.5);
    squeeze_ = 2 - HInverse(H(2.5) - std::pow(2.0, -s_));
  }

  // Returns a rank, from uniform 64-bit words of `engine`.
  template <class G>
  uint64_t operator()(G& engine) const {
    for (;;) {
      const double uniform = static_cast<double>((engine() >> 11) + 1) * 0x1p-53;
      const double u = integral_n_ + uniform * (integral_x1_ - integral_n_);
      const double x = HInverse(u);
      double k = std::floor(x + 0.5);
      if (k < 1) k = 1;
      if (k > n_) k = n_;
      if (k - x <= squeeze_ || u >= H(k + 0.5) - std::exp(-s_ * std::log(k))) {
        return static_cast<uint64_t>(k);
      }
    }
  }

 private:
  double H(double x) const {
    const double log_x = std::log(x);
    return inverse_ == 0 ? log_x : (std::exp(one_minus_s_ * log_x) - 1) * inverse_;
  }
  double HInverse(double y) const {
    return std::exp(inverse_ == 0 ? y : std::log(1 + one_minus_s_ * y) * inverse_);
  }

  double n_;
  double s_;
  double one_minus_s_;
  double inverse_;  // 1 / (1 - s), or 0 where s is 1
  double integral_x1_ = 0;
  double integral_n_ = 0;
  double squeeze_ = 0;
};

}  // namespace skewgen_bench
