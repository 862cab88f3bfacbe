// How much memory the system can still give without swapping.
#pragma once

#include <cstdint>
#include <optional>

namespace zovo {

/// The kernel's estimate of memory available to new allocations
/// (MemAvailable of /proc/meminfo) in bytes; nullopt when unknown. Any thread.
std::optional<uint64_t> availableMemoryBytes();

}  // namespace zovo
