// What a skew's single-value draw reads in line, and the draw itself where it is
// quick: the part of a skew that the public header's inline draws need. The
// library's own; not for users.
#pragma once

#include <cstdint>

namespace skewgen::internal {
struct SkewData;  // a skew's corpus and ground truth

// What a draw of one value reads in line: kept by a skew's row as it changes, and
// naming the skew's data (owner); the library's own.
struct DrawFacts {
  const int64_t* draw_table = nullptr;  // a corpus of up to 2^16 slots
  uint64_t slots = 0;
  uint64_t bound = 0;
  uint64_t precision = 0;
  uint64_t reject_below = 0;
  uint64_t run_base_limit = 0;
  uint64_t run_r_limit = 0;
  const SkewData* owner = nullptr;
};

// What a draw of one random value comes to, in its quick part: a value, a random
// value turned down (draw again), or a slot that may lie under a run, which the
// library looks up.
enum class QuickDraw { kDrawn, kTurnedDown, kLookUp };

// The quick part of Skew::DrawFrom: *value where kDrawn; where kLookUp, the two
// halves of random x bound = *base x 2^64 + *r, of which the slot is made.
[[gnu::always_inline]] inline QuickDraw DrawQuickPart(const DrawFacts& facts, uint64_t random,
                                                      int64_t* value, uint64_t* base, uint64_t* r) {
  __extension__ using Product = unsigned __int128;
  if (facts.draw_table != nullptr) {
    const Product product = static_cast<Product>(random) * facts.slots;
    if (static_cast<uint64_t>(product) < facts.reject_below) return QuickDraw::kTurnedDown;
    *value = facts.draw_table[static_cast<uint64_t>(product >> 64)];
    return QuickDraw::kDrawn;
  }
  const Product product = static_cast<Product>(random) * facts.bound;
  *base = static_cast<uint64_t>(product >> 64);
  *r = static_cast<uint64_t>(product);
  if (*r * facts.precision < facts.reject_below) return QuickDraw::kTurnedDown;
  if (*base <= facts.run_base_limit && *r <= facts.run_r_limit) return QuickDraw::kLookUp;
  *value = static_cast<int64_t>(*base);
  return QuickDraw::kDrawn;
}

// Skew::DrawFrom's draw where it is quick: true with *value set, or false where the
// library is to decide (Skew::DrawFrom of the same random value).
inline bool DrawQuickly(const DrawFacts& facts, uint64_t random, int64_t* value) {
  uint64_t base = 0;
  uint64_t r = 0;
  return DrawQuickPart(facts, random, value, &base, &r) == QuickDraw::kDrawn;
}
}  // namespace skewgen::internal
