#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The first outputs for fixed seeds, computed apart from this code: a few lines of
// Python that follow the published splitmix64 and xoshiro256** reference code
// (64-bit wrapping by masking), run by hand. As a check on that script, the first
// splitmix64 output for seed 0, the generator's first state word, is the published
// 0xe220a8397b1dcdaf. A wrong constant, shift, rotation or order of the state
// updates changes these values.
TEST(RandomSourceTest, KnownOutputs) {
  struct Case {
    int64_t seed;
    uint64_t first[4];
  };
  const Case cases[] = {
      {0, {0x99ec5f36cb75f2b4, 0xbf6e1f784956452a, 0x1a5f849d4933e6e0, 0x6aa594f1262d2d2c}},
      {22111100, {0x4543d6724d2c6858, 0x7a3cc203b5dd4873, 0xcaa520330c1efb61, 0xe905f32b94e70eec}},
      // A negative seed is taken as its two's-complement bits.
      {-1, {0x8f5520d52a7ead08, 0xc476a018caa1802d, 0x81de31c0d260469e, 0xbf658d7e065f3c2f}},
  };
  for (const Case& c : cases) {
    RandomSource source(c.seed);
    for (const uint64_t expected : c.first) EXPECT_EQ(source.Next(), expected) << c.seed;
  }
}

}  // namespace
