// The library's work in fixed shapes, for the instruction-count guard: makes one
// skew and draws a fixed number of values from it, so that a count of the process's
// instructions with and without the draws tells the set-up's and the draws' apart.
//
// Usage: count_driver SHAPE VALUES, SHAPE one of
//   bound-1000000  the default seed's skew at bound 10^6, drawn by Fill
//   map-100000     a map of 10^5 keys of falling shares at bound 10^9, drawn by Fill
//   next-20        the default seed's skew at bound 20, drawn by Next
//   draw-20        the same, drawn by Draw's cursor
//   draw-1000000   the default seed's skew at bound 10^6, drawn by Draw's cursor
//   draw-map-100000  map-100000's skew, drawn by Draw's cursor
//   zipf-N[-sS]    Zipf's law over N keys, exponent S (0.99 unless given), drawn
//                  by KeySampler::Fill
//   scrambled-zipf-N[-sS]  the same with its keys scrambled
//   growing-zipf-N  Zipf's law (exponent 0.99) over a key count from N that grows:
//                  every 20th operation an insert, the others Next
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace {

// Keys spread over 0 .. bound - 1 by an odd multiplier, the i-th with a share of
// 0.5 / (i x H(keys)), as a Zipf-shaped map of hot keys has.
skewgen::SkewMap FallingMap(int64_t keys, int64_t bound) {
  double harmonic = 0;
  for (int64_t i = 1; i <= keys; ++i) harmonic += 1.0 / static_cast<double>(i);
  skewgen::SkewMap map;
  map.reserve(static_cast<size_t>(keys));
  for (int64_t i = 1; i <= keys; ++i) {
    const auto key = static_cast<int64_t>((static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15) %
                                          static_cast<uint64_t>(bound));
    map.emplace(key, 0.5 / (static_cast<double>(i) * harmonic));
  }
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: count_driver SHAPE VALUES\n", stderr);
    return 2;
  }
  const char* shape = argv[1];
  const auto values = static_cast<size_t>(std::strtoull(argv[2], nullptr, 10));
  if (std::strncmp(shape, "growing-zipf-", 13) == 0) {
    const long long keys = std::strtoll(shape + 13, nullptr, 10);
    skewgen::GrowingKeySamplerResult made = skewgen::MakeGrowingZipf(keys, 0.99, 1);
    if (made.error) return 1;
    skewgen::GrowingKeySampler& sampler = *made.sampler;
    int64_t sum = 0;
    for (size_t i = 1; i <= values; ++i) {
      if (i % 20 == 0) {
        if (sampler.Insert()) return 1;
      } else {
        sum += sampler.Next();
      }
    }
    std::printf("%lld\n", static_cast<long long>(sum));
    return 0;
  }
  const bool scrambled = std::strncmp(shape, "scrambled-", 10) == 0;
  if (std::strncmp(shape + (scrambled ? 10 : 0), "zipf-", 5) == 0) {
    char* rest = nullptr;
    const long long keys = std::strtoll(shape + (scrambled ? 15 : 5), &rest, 10);
    const double s = std::strncmp(rest, "-s", 2) == 0 ? std::strtod(rest + 2, nullptr) : 0.99;
    const skewgen::KeyDistributionResult made =
        skewgen::MakeZipf(keys, s, scrambled ? std::optional<uint64_t>(7) : std::nullopt);
    if (made.error) return 1;
    skewgen::KeySampler sampler(*made.distribution, 1);
    std::vector<int64_t> buffer(4096);
    int64_t sum = 0;
    for (size_t done = 0; done < values;) {
      const size_t n = values - done < buffer.size() ? values - done : buffer.size();
      sampler.Fill({buffer.data(), n});
      for (size_t i = 0; i < n; ++i) sum += buffer[i];
      done += n;
    }
    std::printf("%lld\n", static_cast<long long>(sum));
    return 0;
  }
  skewgen::SkewResult made;
  if (std::strcmp(shape, "bound-1000000") == 0 || std::strcmp(shape, "draw-1000000") == 0) {
    made = skewgen::MakeSkew(skewgen::kDefaultSkewSeed, 1000000);
  } else if (std::strcmp(shape, "map-100000") == 0 || std::strcmp(shape, "draw-map-100000") == 0) {
    made = skewgen::MakeSkewFromMap(FallingMap(100000, 1000000000), 1000000000);
  } else if (std::strcmp(shape, "next-20") == 0 || std::strcmp(shape, "draw-20") == 0) {
    made = skewgen::MakeSkew(skewgen::kDefaultSkewSeed, 20);
  } else {
    std::fprintf(stderr, "count_driver: no shape %s\n", shape);
    return 2;
  }
  if (made.error) return 1;
  skewgen::Sampler sampler(*made.skew, 1);
  std::vector<int64_t> buffer(4096);
  int64_t sum = 0;
  for (size_t done = 0; done < values;) {
    const size_t n = values - done < buffer.size() ? values - done : buffer.size();
    if (shape[0] == 'n') {
      for (size_t i = 0; i < n; ++i) buffer[i] = sampler.Next();
    } else if (shape[0] == 'd') {
      int64_t* const values = buffer.data();
      sampler.Draw([values, n](auto& draws) {
        for (size_t i = 0; i < n; ++i) values[i] = draws.Next();
      });
    } else {
      sampler.Fill({buffer.data(), n});
    }
    for (size_t i = 0; i < n; ++i) sum += buffer[i];
    done += n;
  }
  std::printf("%lld\n", static_cast<long long>(sum));
  return 0;
}
