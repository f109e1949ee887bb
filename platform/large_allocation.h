// Memory for large arrays, laid on 2 MiB pages where the system offers them, so that
// filling a gigabyte takes hundreds of page faults rather than a quarter of a million.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

// Uninitialised room for `bytes` bytes, or nullptr when it cannot be had.
void* AllocateLarge(size_t bytes);

struct FreeLarge {
  void operator()(void* memory) const { std::free(memory); }
};

// An array of trivially copyable T in memory from AllocateLarge.
template <typename T>
using LargeArray = std::unique_ptr<T[], FreeLarge>;
