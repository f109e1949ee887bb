#include "platform/entropy.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

namespace {

// splitmix64's finaliser: every input bit reaches every output bit.
uint64_t Scramble(uint64_t x) {
  x += 0x9e3779b97f4a7c15;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
  x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
  return x ^ (x >> 31);
}

uint64_t WallClockNanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// 64 bits from the kernel's generator; 0 where it has none to give at once.
uint64_t KernelRandom() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) return 0;
  return value;
}

}  // namespace

uint64_t RunSeed() {
  // Each source is scrambled before the next is folded in, so that no two of them
  // can cancel out.
  uint64_t seed = Scramble(WallClockNanoseconds());
  seed = Scramble(seed ^ static_cast<uint64_t>(getpid()));
  return Scramble(seed ^ KernelRandom());
}
