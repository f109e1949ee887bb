// SKEWGEN_VECTOR_VERSIONS: where the system picks a function's version when it loads
// it (ELF, GNU C library), a function so marked comes also in versions for wider
// vectors (AVX-512, AVX2), the one for the processor at hand chosen then; elsewhere
// it is the one portable function. Its loops must make the same operations whatever
// the version, so that every machine gets the same values. Give it internal linkage:
// the versions, and the function that picks one, are otherwise exported from a
// shared library whatever the visibility.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define SKEWGEN_VECTOR_VERSIONS \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define SKEWGEN_VECTOR_VERSIONS
#endif
