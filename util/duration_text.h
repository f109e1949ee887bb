// Text form of an elapsed time for timing reports, such as "850µs",
// "1.234567ms" or "1m3.25s".
#pragma once

#include <cstdint>
#include <string>

// Returns `nanoseconds` as text: "0s" for zero; below a second a single unit (ns,
// µs, ms) with the exact fraction; from a second on hours, minutes and seconds
// ("1h0m5s", "1m0s", "2.5s"). Fractions are exact (never rounded) with trailing
// zeros dropped. Negative values get a leading '-'.
std::string DurationText(int64_t nanoseconds);
