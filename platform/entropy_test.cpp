#include "platform/entropy.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Runs started in the same instant must still draw apart: successive seeds differ
// even when the clock has not moved, since the kernel's bytes are mixed in.
TEST(RunSeedTest, DiffersFromCallToCall) {
  std::set<uint64_t> seeds;
  for (int i = 0; i < 1000; ++i) seeds.insert(RunSeed());
  EXPECT_EQ(seeds.size(), 1000u);
}

}  // namespace
