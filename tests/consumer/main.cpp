#include <skewgen/skewgen.h>

#include <cstdint>
#include <iostream>
#include <vector>

int main() {
  // The skew of the program's defaults: seed 22111100, values 0 to 19, precision 20.
  auto [skew, error] = skewgen::MakeSkew(22111100);
  if (error) {
    std::cerr << error.message << '\n';
    return 1;
  }
  // Stream 0 of seed 42: the same values on every machine, in every 1.x release.
  skewgen::Sampler sampler(*skew, /*seed=*/42, /*stream=*/0);
  std::vector<int64_t> values(12);
  sampler.Fill(values);
  const char* separator = "";
  for (int64_t value : values) {
    std::cout << separator << value;
    separator = " ";
  }
  std::cout << '\n';
  // The exact ground truth: 10 holds 40 of the 400 slots, so it is drawn 10 % of the time.
  for (int64_t value : {10, 15}) {
    std::cout << "Slots(" << value << ") = " << skew->Slots(value) << " of " << skew->length()
              << '\n';
  }
}
