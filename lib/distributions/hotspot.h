// The hotspot distribution over the ranks 0 .. n - 1: the first `hot` ranks take a
// share of the draws, uniformly among them, and the rest of the ranks the rest.
#pragma once

#include <cmath>
#include <cstdint>

#include "lib/engine/exact_draw.h"

namespace skewgen::internal {

class Hotspot {
 public:
  // REQUIRES: 1 <= hot <= n, 0 <= share <= 1, and share == 1 where hot == n.
  Hotspot(uint64_t n, uint64_t hot, double share)
      : n_(n), hot_(hot), share_(share), all_hot_(share == 1) {
    if (!all_hot_) {
      const double scaled = std::ldexp(share, 64);  // below 2^64, exact
      share_floor_ = static_cast<uint64_t>(scaled);
      share_rest_ = scaled - std::floor(scaled);  // exact
    }
  }

  // Returns a rank: a word that says hot with probability exactly `share` (a word
  // below share x 2^64, the one equal to its whole part decided by the fraction left
  // over), then a uniform rank of the part drawn.
  template <class NextWord>
  uint64_t Draw(NextWord& next) const {
    bool hot = all_hot_;
    if (!hot) {
      const uint64_t word = next();
      hot = word < share_floor_ || (word == share_floor_ && BernoulliExact(share_rest_, next));
    }
    return hot ? UniformBelow(hot_, next) : hot_ + UniformBelow(n_ - hot_, next);
  }

  // Returns the probability of `rank`. REQUIRES: rank < n.
  double Probability(uint64_t rank) const {
    return rank < hot_ ? share_ / static_cast<double>(hot_)
                       : (1 - share_) / static_cast<double>(n_ - hot_);
  }

  // Returns the hotspot of the same hot keys and share over n keys, as made at n.
  // REQUIRES: n >= n().
  Hotspot WithKeys(uint64_t n) const {
    Hotspot grown = *this;
    grown.n_ = n;
    return grown;
  }

  uint64_t n() const { return n_; }
  uint64_t hot() const { return hot_; }
  double share() const { return share_; }

 private:
  uint64_t n_;
  uint64_t hot_;
  double share_;
  bool all_hot_;
  uint64_t share_floor_ = 0;
  double share_rest_ = 0;
};

}  // namespace skewgen::internal
