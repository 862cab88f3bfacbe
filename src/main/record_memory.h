// The memory budget of the record set. Under Linux an allocation succeeds
// long before memory runs out, so no trial allocation can tell whether a
// record still fits: the set counts as full when what the system can give
// without swapping, less a reserve for the system and the program's other
// work, no longer holds two more frames. Loading a record file asks the same
// budget for the file's records.
#pragma once

#include <cstdint>
#include <optional>

namespace zovo {

/// What the system and the program's other work (saving, exporting, the
/// live picture) keep.
inline constexpr uint64_t kMemoryReserve = uint64_t{256} << 20;

/// The memory the records may still take: `available` (the system's
/// estimate when not given) less the reserve, at least 0; nothing when the
/// system does not tell. Any thread.
std::optional<uint64_t> recordMemoryBudget();
std::optional<uint64_t> recordMemoryBudget(std::optional<uint64_t> available);
/// Whether `bytes` more fit the budget (an unknown budget allows them).
bool memoryAllows(uint64_t bytes);
/// What `records` records take (their F and Fm' frames).
uint64_t recordsMemory(int64_t records);

/// The warning of a set that cannot take more records.
inline constexpr const char* kStoringCapacityExceeded = "Storing capacity exceeded!";

}  // namespace zovo
