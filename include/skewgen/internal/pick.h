// A choice between two values made by a conditional move, where a branch would be
// mispredicted about every other time: the draws' picks of a run, a cell's item or
// its alias, in the library and in the headers' inline draws. The library's own; not
// for users.
#pragma once

#include <cstdint>

namespace skewgen::internal {

// Returns a <= b as unsigned numbers ? if_so : otherwise, by a conditional move where
// the processor has one: for a choice that goes either way about as often, which the
// compiler would otherwise make a branch, and mispredict about every other time.
template <class T>
[[gnu::always_inline]] inline T PickIfNotAbove(uint64_t a, uint64_t b, T if_so, T otherwise) {
  static_assert(sizeof(T) == 8);  // NOLINT(bugprone-sizeof-expression): a pointer too
#if defined(__x86_64__)
  asm("cmpq %[b], %[a]\n\tcmovbeq %[if_so], %[otherwise]"
      : [otherwise] "+r"(otherwise)
      : [a] "r"(a), [b] "rm"(b), [if_so] "rm"(if_so)
      : "cc");
  return otherwise;
#else
  return a <= b ? if_so : otherwise;
#endif
}

}  // namespace skewgen::internal
