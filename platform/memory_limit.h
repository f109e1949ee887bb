// How much memory this process can still have: the lowest of the system's available
// memory, the cgroup's remaining allowance and the address-space and data rlimits.
#pragma once

#include <cstdint>

// In bytes; UINT64_MAX where no bound could be read.
uint64_t MemoryAvailableToProcess();
