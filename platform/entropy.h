// What tells one run's draws from another's: the wall clock, the process id and the
// kernel's random bytes, mixed into the one 64-bit seed a run draws from.
#pragma once

#include <cstdint>

// Returns a seed that differs from run to run, even between runs started in the same
// nanosecond: the wall clock's nanoseconds mixed with the process id and 64 bits
// from the kernel's generator (left out where it has none to give at once).
uint64_t RunSeed();
