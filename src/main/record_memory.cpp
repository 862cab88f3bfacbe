// The memory budget of the record set.
#include "main/record_memory.h"

#include "model/frames.h"
#include "platform/memory_info.h"

namespace zovo {

std::optional<uint64_t> recordMemoryBudget(std::optional<uint64_t> available) {
  if (!available) return std::nullopt;
  return *available > kMemoryReserve ? *available - kMemoryReserve : 0;
}

std::optional<uint64_t> recordMemoryBudget() { return recordMemoryBudget(availableMemoryBytes()); }

bool memoryAllows(uint64_t bytes) {
  const std::optional<uint64_t> budget = recordMemoryBudget();
  return !budget || *budget >= bytes;
}

uint64_t recordsMemory(int64_t records) { return records > 0 ? uint64_t(records) * 2 * kFrameBytes : 0; }

}  // namespace zovo
