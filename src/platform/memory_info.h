// How much memory the system can still give without swapping.
#pragma once

#include <cstdint>
#include <optional>

namespace zovo {

/// The memory the system can still give the process, in bytes: the kernel's
/// estimate of memory available to new allocations (MemAvailable of
/// /proc/meminfo), and no more than its address-space limit leaves
/// (addressSpaceLeftBytes); nullopt when neither is known. Any thread.
std::optional<uint64_t> availableMemoryBytes();

/// What the process's limit on its address space (RLIMIT_AS) still leaves
/// of it, in bytes; nullopt without a limit. Address space the process only
/// reserved counts as taken, as the limit counts it. Any thread.
std::optional<uint64_t> addressSpaceLeftBytes();

}  // namespace zovo
