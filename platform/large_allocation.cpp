/*
 * Requests below 2 MiB go to malloc, larger ones to 2 MiB-aligned blocks of whole huge pages;
 * std::free releases either kind.
 */
#include "platform/large_allocation.h"

#include <sys/mman.h>

void* AllocateLarge(size_t bytes) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes < kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Near SIZE_MAX the sum above wraps and rounds to a small size, caught here.
  if (rounded < bytes) return nullptr;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);  // advice only
  return memory;
}
