// The memory budget of the record set. Under Linux an allocation succeeds
// long before memory runs out, so no trial allocation can tell whether a
// record still fits: the set counts as full when what the system can give
// without swapping, less a reserve for the system and the program's other
// work, no longer holds two more frames. Loading a record file asks the same
// budget for the file's records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

/// Why `bytes` more do not fit the budget, naming what limits it: the
/// limit on the program's address space, where what it leaves is all the
/// program can have, else the system's memory; empty where they fit (or
/// the system does not tell). `available` as availableMemoryBytes gives
/// it, `addressSpaceLeft` and `addressSpaceLimit` where the address space
/// is limited (the system's when not given). Any thread.
std::string memoryShortage(uint64_t bytes);
std::string memoryShortage(uint64_t bytes, std::optional<uint64_t> available, std::optional<uint64_t> addressSpaceLeft,
                           std::optional<uint64_t> addressSpaceLimit);

/// Why a set of `records` records takes no more where its memory is what
/// stops it (memoryShortage of one record); empty at the count a set holds
/// at most, and where a record fits.
std::string recordSetFullWhy(int64_t records);

/// The warning of a set that cannot take more records.
inline constexpr const char* kStoringCapacityExceeded = "Storing capacity exceeded!";

}  // namespace zovo
