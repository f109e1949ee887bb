// The floors of skewgen-keys' benchmarks, on the library's public API: the same keys
// as the program draws (Zipf over 10^9 keys, exponent 0.99, seed 1, in blocks of 2^16
// keys, block i from stream i), with no more work than each comparison needs.
//   keys_floor fill KEYS            draws the keys, each block with Fill, writes nothing
//   keys_floor csv KEYS COLUMNS     draws each block with Fill, formats it with
//                                   std::to_chars into a buffer of the block's bytes and
//                                   writes it to standard output in one write
//   keys_floor threads KEYS T       T plain threads, each drawing its share of the blocks
//                                   with Fill into a buffer of its own, writing nothing
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "skewgen/distributions.h"

namespace {

constexpr uint64_t kBlockKeys = uint64_t{1} << 16;
constexpr uint64_t kSeed = 1;

uint64_t Blocks(uint64_t keys) { return (keys + kBlockKeys - 1) / kBlockKeys; }

uint64_t BlockSize(uint64_t keys, uint64_t block) {
  return std::min(kBlockKeys, keys - block * kBlockKeys);
}

// A sum of the keys, printed, so that no draw can be left out.
void Keep(int64_t sum) { std::fprintf(stderr, "%lld\n", static_cast<long long>(sum) & 1); }

int Fill(const skewgen::KeyDistribution& zipf, uint64_t keys, uint64_t first, uint64_t step,
         int64_t* sum) {
  std::vector<int64_t> buffer(kBlockKeys);
  for (uint64_t b = first; b < Blocks(keys); b += step) {
    skewgen::KeySampler sampler(zipf, kSeed, b);
    const std::span<int64_t> out(buffer.data(), BlockSize(keys, b));
    sampler.Fill(out);
    *sum += out.back();
  }
  return 0;
}

int Csv(const skewgen::KeyDistribution& zipf, uint64_t keys, uint64_t columns) {
  std::vector<int64_t> buffer(kBlockKeys);
  std::vector<char> text(kBlockKeys * 21);
  for (uint64_t b = 0; b < Blocks(keys); ++b) {
    skewgen::KeySampler sampler(zipf, kSeed, b);
    const std::span<int64_t> out(buffer.data(), BlockSize(keys, b));
    sampler.Fill(out);
    char* end = text.data();
    uint64_t column = (b * kBlockKeys) % columns;
    for (const int64_t key : out) {
      end = std::to_chars(end, end + 21, key).ptr;
      *end++ = ++column == columns ? '\n' : ',';
      if (column == columns) column = 0;
    }
    for (const char* at = text.data(); at < end;) {
      const ssize_t put = write(STDOUT_FILENO, at, static_cast<size_t>(end - at));
      if (put <= 0) return 1;
      at += put;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: keys_floor fill|csv|threads KEYS [COLUMNS|T]\n");
    return 2;
  }
  const auto keys = static_cast<uint64_t>(std::strtod(argv[2], nullptr));
  const auto third = args.size() > 2 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const skewgen::KeyDistribution zipf = *skewgen::MakeZipf(1000000000, 0.99).distribution;
  int64_t sum = 0;
  if (args[0] == "fill") {
    Fill(zipf, keys, 0, 1, &sum);
  } else if (args[0] == "csv") {
    if (Csv(zipf, keys, third) != 0) return 1;
  } else if (args[0] == "threads") {
    std::vector<int64_t> sums(third);
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < third; ++t) {
      threads.emplace_back([&, t] { Fill(zipf, keys, t, third, &sums[t]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const int64_t s : sums) sum += s;
  } else {
    return 2;
  }
  Keep(sum);
  return 0;
}
