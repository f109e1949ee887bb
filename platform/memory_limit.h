// How much memory this process can still have: the lowest of the system's available
// memory, the cgroup's remaining allowance and the address-space and data rlimits.
#pragma once

#include <cstdint>
#include <optional>

// In bytes; nothing where no bound could be read at all.
std::optional<uint64_t> MemoryAvailableToProcess();
