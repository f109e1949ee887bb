// The library's makers where memory runs out: every allocation from the k-th on fails,
// for k = 0, 1, 2, ... until a call makes all it asks for. Each call must return what
// it returns with memory to spare, or kOutOfMemory where it owes no other refusal;
// it must never throw. A test binary of its own, since it replaces operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

// The allocations that may still be made before every one fails; -1 where none is
// to fail.
thread_local int64_t allocations_left = -1;
// The largest allocation asked for since the test last set it to 0.
thread_local std::size_t largest_allocation = 0;

}  // namespace

void* operator new(std::size_t size) {
  largest_allocation = std::max(largest_allocation, size);
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The compiler takes the replacements' malloc and free for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using skewgen::ErrorCode;

// Calls make() with allocations failing from the k-th on, for each k until one call
// fails none, and checks each result with same(result, expected), where expected is
// make()'s result with memory to spare, or, where `may_run_out`, for an error of
// kOutOfMemory.
template <class Make, class Same>
void SweepAllocationFailures(const std::string& name, Make make, Same same, bool may_run_out) {
  const auto expected = make();
  for (int64_t k = 0;; ++k) {
    ASSERT_LT(k, 100000) << name << ": no end to its allocations";
    allocations_left = k;
    bool threw = false;
    decltype(make()) result;
    try {
      result = make();
    } catch (...) {
      threw = true;
    }
    const bool failed_none = allocations_left > 0;
    allocations_left = -1;
    ASSERT_FALSE(threw) << name << ": threw where allocation " << k << " failed";
    if (may_run_out && result.error.code == ErrorCode::kOutOfMemory) {
      ASSERT_EQ(result.error.message, skewgen::kOutOfMemory) << name;
      ASSERT_FALSE(failed_none) << name << ": out of memory with memory to spare";
    } else {
      ASSERT_TRUE(same(result, expected))
          << name << ", allocation " << k << " failing: " << result.error.message;
    }
    if (failed_none) return;
  }
}

bool SameSkew(const skewgen::SkewResult& a, const skewgen::SkewResult& b) {
  if (a.skew.has_value() != b.skew.has_value()) return false;
  if (a.skew) return *a.skew == *b.skew;
  return a.error.code == b.error.code && a.error.message == b.error.message &&
         a.error.value == b.error.value &&
         (a.error.share == b.error.share ||
          (std::isnan(a.error.share) && std::isnan(b.error.share)));
}

bool SameDistribution(const skewgen::KeyDistributionResult& a,
                      const skewgen::KeyDistributionResult& b) {
  if (a.distribution.has_value() != b.distribution.has_value()) return false;
  if (!a.distribution) return a.error.code == b.error.code;
  for (const int64_t rank : {int64_t{0}, int64_t{1}, a.distribution->key_count() - 1}) {
    if (a.distribution->KeyOfRank(rank) != b.distribution->KeyOfRank(rank)) return false;
  }
  return a.distribution->key_count() == b.distribution->key_count() &&
         a.distribution->Probability(0) == b.distribution->Probability(0);
}

// Growing samplers are the same where they draw the same keys at the same count.
bool SameSampler(const skewgen::GrowingKeySamplerResult& a,
                 const skewgen::GrowingKeySamplerResult& b) {
  if (a.sampler.has_value() != b.sampler.has_value()) return false;
  if (!a.sampler) return a.error.code == b.error.code;
  skewgen::GrowingKeySampler x = *a.sampler;
  skewgen::GrowingKeySampler y = *b.sampler;
  for (int i = 0; i < 100; ++i) {
    if (x.Next() != y.Next()) return false;
  }
  return x.key_count() == y.key_count() && x.Probability(0) == y.Probability(0);
}

skewgen::SkewMap MapOf(int64_t keys, int64_t bound) {
  skewgen::SkewMap map;
  for (int64_t i = 1; i <= keys; ++i) map[i * (bound / keys) - 1] = 0.4 / static_cast<double>(keys);
  return map;
}

TEST(AllocationFailureTest, SkewsAreMadeOrRefusedAsOutOfMemory) {
  for (const int64_t bound : {int64_t{20}, int64_t{300}, int64_t{1000000}}) {
    SweepAllocationFailures(
        "MakeSkew at bound " + std::to_string(bound),
        [bound] { return skewgen::MakeSkew(skewgen::kDefaultSkewSeed, bound); }, SameSkew,
        /*may_run_out=*/true);
  }
  for (const int64_t keys : {int64_t{3}, int64_t{5000}}) {
    const skewgen::SkewMap map = MapOf(keys, 1000000000);
    SweepAllocationFailures(
        "MakeSkewFromMap of " + std::to_string(keys) + " keys",
        [&map] { return skewgen::MakeSkewFromMap(map, 1000000000); }, SameSkew,
        /*may_run_out=*/true);
  }
}

// A share out of range is refused as such however little memory there is: its
// refusal comes before any other.
TEST(AllocationFailureTest, AShareOutOfRangeIsRefusedFirst) {
  skewgen::SkewMap map = MapOf(5000, 1000000000);
  map[-7] = std::numeric_limits<double>::quiet_NaN();
  map[12] = 2.0;
  SweepAllocationFailures(
      "a map with shares out of range",
      [&map] { return skewgen::MakeSkewFromMap(map, 1000000000); }, SameSkew,
      /*may_run_out=*/false);
}

TEST(AllocationFailureTest, DistributionsAreMadeOrRefusedAsOutOfMemory) {
  SweepAllocationFailures(
      "MakeZipf", [] { return skewgen::MakeZipf(100000, 1.1, 5); }, SameDistribution,
      /*may_run_out=*/true);
  SweepAllocationFailures(
      "MakeHotspot", [] { return skewgen::MakeHotspot(1000000, 100, 0.8, 5); }, SameDistribution,
      /*may_run_out=*/true);
  std::vector<int64_t> keys;
  std::vector<double> weights;
  for (int64_t k = 0; k < 5000; ++k) {
    keys.push_back(k * 3);
    weights.push_back(static_cast<double>(k % 7));
  }
  SweepAllocationFailures(
      "MakeHistogram", [&] { return skewgen::MakeHistogram(keys, weights, 100000, 0.5); },
      SameDistribution, /*may_run_out=*/true);
  SweepAllocationFailures(
      "MakeGrowingZipf",
      [] { return skewgen::MakeGrowingZipf(100000, 1.1, 5, 0, skewgen::KeyAge::kOldest, 3); },
      SameSampler, /*may_run_out=*/true);
  SweepAllocationFailures(
      "MakeGrowingHotspot", [] { return skewgen::MakeGrowingHotspot(1000, 10, 0.8, 5); },
      SameSampler, /*may_run_out=*/true);
}

// A growth past the table's capacity makes a new one: in the old one's memory where
// the sampler alone holds that table and it has the room (past 2^16 keys, where every
// table has 2^16 columns), else in memory of its own. Where it cannot, the growth is
// refused as kOutOfMemory and the sampler draws on at its count, as if never asked.
TEST(AllocationFailureTest, AGrowthIsMadeOrRefusedAsOutOfMemory) {
  constexpr std::size_t kColumnsBytes = std::size_t{8} << 16;
  struct Case {
    int64_t from;
    int64_t to;
    bool shared;  // with a copy of the sampler
  };
  for (const Case c :
       {Case{1000, 200000, true}, Case{70000, 100000, false}, Case{70000, 100000, true}}) {
    const bool in_place = !c.shared && c.from > 65536;
    for (int64_t k = 0;; ++k) {
      ASSERT_LT(k, 1000);
      skewgen::GrowingKeySampler sampler = *skewgen::MakeGrowingZipf(c.from, 0.9, 5).sampler;
      skewgen::GrowingKeySampler reference = *skewgen::MakeGrowingZipf(c.from, 0.9, 5).sampler;
      std::optional<skewgen::GrowingKeySampler> copy;
      if (c.shared) copy.emplace(sampler);
      for (int i = 0; i < 10; ++i) ASSERT_EQ(sampler.Next(), reference.Next());
      allocations_left = k;
      largest_allocation = 0;
      skewgen::Error error;
      bool threw = false;
      try {
        error = sampler.Grow(c.to);
      } catch (...) {
        threw = true;
      }
      const bool failed_none = allocations_left > 0;
      allocations_left = -1;
      ASSERT_FALSE(threw) << c.from << " " << k;
      if (error) {
        ASSERT_EQ(error.code, ErrorCode::kOutOfMemory);
        ASSERT_EQ(sampler.key_count(), c.from);
      } else {
        ASSERT_EQ(sampler.key_count(), c.to);
        if (in_place) {
          ASSERT_LT(largest_allocation, kColumnsBytes) << k;
        } else {
          ASSERT_GE(largest_allocation, kColumnsBytes) << k;
        }
        ASSERT_FALSE(reference.Grow(c.to));
      }
      for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(sampler.Next(), reference.Next()) << c.from << " " << k << " " << i;
      }
      if (copy) {
        ASSERT_EQ(copy->key_count(), c.from);
      }
      if (failed_none) break;
    }
  }
}

}  // namespace
