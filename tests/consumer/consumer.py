"""The program of main.cpp beside this file in Python: what it prints, the known answer in
expected_output, is what the module draws once installed."""

import skewgen

# The skew of the program's defaults: seed 22111100, values 0 to 19, precision 20.
skew = skewgen.Skew(22111100)
# Stream 0 of seed 42: the same values as the C++ library's, in every 1.x release.
sampler = skewgen.Sampler(skew, seed=42, stream=0)
print(*sampler.draw(12))
for value in (10, 15):
    print(f"Slots({value}) = {skew.slots(value)} of {skew.length}")
