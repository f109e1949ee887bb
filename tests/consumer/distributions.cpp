// A program that uses the key distributions of an installed skewgen library: the
// first keys that stream 0 of seed 42 draws from a Zipf of 10^9 keys, exponent 0.99,
// which are the same on every machine and in every 1.x release.
#include <skewgen/distributions.h>

#include <cstdint>
#include <iostream>

int main() {
  auto [zipf, error] = skewgen::MakeZipf(1000000000, 0.99);
  if (error) {
    std::cerr << error.message << '\n';
    return 1;
  }
  skewgen::KeySampler sampler(*zipf, /*seed=*/42, /*stream=*/0);
  const char* separator = "";
  for (int i = 0; i < 4; ++i) {
    std::cout << separator << sampler.Next();
    separator = " ";
  }
  std::cout << '\n';
}
