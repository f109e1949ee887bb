// What the C++ library draws, for the Python module's tests to compare with:
//
//   reference_draws SKEWSEED BOUND PRECISION SEED STREAM COUNT
//
// writes the first COUNT values of the stream (SEED, STREAM) of MakeSkew(SKEWSEED,
// BOUND, PRECISION) on one line, separated by spaces, drawn by one Fill; or, where
// MakeSkew refuses, "refused: " and its message. Exits 2 on arguments it cannot read.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "skewgen/skewgen.h"

namespace {

template <class Int>
bool Parse(const char* text, Int* value) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, *value);
  return error == std::errc() && stop == end;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<size_t>(argc));
  uint64_t skewseed = 0;
  int64_t bound = 0;
  int64_t precision = 0;
  uint64_t seed = 0;
  uint64_t stream = 0;
  size_t count = 0;
  if (args.size() != 7 || !Parse(args[1], &skewseed) || !Parse(args[2], &bound) ||
      !Parse(args[3], &precision) || !Parse(args[4], &seed) || !Parse(args[5], &stream) ||
      !Parse(args[6], &count)) {
    std::fputs("usage: reference_draws SKEWSEED BOUND PRECISION SEED STREAM COUNT\n", stderr);
    return 2;
  }
  const skewgen::SkewResult made = skewgen::MakeSkew(skewseed, bound, precision);
  if (made.error) {
    std::printf("refused: %.*s\n", static_cast<int>(made.error.message.size()),
                made.error.message.data());
    return 0;
  }
  skewgen::Sampler sampler(*made.skew, seed, stream);
  std::vector<int64_t> values(count);
  sampler.Fill(values);
  const char* separator = "";
  for (const int64_t value : values) {
    std::printf("%s%lld", separator, static_cast<long long>(value));
    separator = " ";
  }
  std::printf("\n");
  return 0;
}
