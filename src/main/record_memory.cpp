// The memory budget of the record set.
#include "main/record_memory.h"

#include <sys/resource.h>

#include "model/frames.h"
#include "model/video_record_set.h"
#include "platform/memory_info.h"

namespace zovo {

// Subtracts kMemoryReserve (256 MB) and floors at zero: 300 MB available gives 44 MB, while 200 MB
// gives 0 rather than wrapping around. An unknown amount stays unknown.
std::optional<uint64_t> recordMemoryBudget(std::optional<uint64_t> available) {
  if (!available) return std::nullopt;
  return *available > kMemoryReserve ? *available - kMemoryReserve : 0;
}

std::optional<uint64_t> recordMemoryBudget() { return recordMemoryBudget(availableMemoryBytes()); }

// When the system gives no estimate, the budget is unknown and any size is allowed.
bool memoryAllows(uint64_t bytes) {
  const std::optional<uint64_t> budget = recordMemoryBudget();
  return !budget || *budget >= bytes;
}

namespace {

// Adds half a megabyte (1 << 19) before shifting by 20, so the result rounds to the nearest MB:
// 1.5 MB reads "2 MB".
std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 19)) >> 20) + " MB"; }

// Answers nothing when getrlimit fails or the limit is RLIM_INFINITY.
std::optional<uint64_t> addressSpaceLimitNow() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return uint64_t(limit.rlim_cur);
}

}  // namespace

// Answers empty when the bytes fit or the budget is unknown. So `available` is known past the
// first check, and the later dereferences rely on that.
std::string memoryShortage(uint64_t bytes, std::optional<uint64_t> available, std::optional<uint64_t> addressSpaceLeft,
                           std::optional<uint64_t> addressSpaceLimit) {
  const std::optional<uint64_t> budget = recordMemoryBudget(available);
  if (!budget || *budget >= bytes) return {};
  const std::string needs = ", where " + megabytes(bytes) + " more are needed beside the " + megabytes(kMemoryReserve) +
                            " the program keeps for its other work";
  // The limit on the address space holds where what it leaves is all the
  // program can have.
  if (addressSpaceLeft && *addressSpaceLeft <= *available) {
    const std::string limit = addressSpaceLimit ? " to " + megabytes(*addressSpaceLimit) : std::string();
    return "The program's address space is limited" + limit + " (ulimit -v): " + megabytes(*addressSpaceLeft) +
           " of it are left" + needs;
  }
  return "The system has " + megabytes(*available) + " of memory left for the program" + needs;
}

std::string memoryShortage(uint64_t bytes) {
  return memoryShortage(bytes, availableMemoryBytes(), addressSpaceLeftBytes(), addressSpaceLimitNow());
}

// Answers empty once the record-count maximum is reached, since memory is not the limit then.
std::string recordSetFullWhy(int64_t records) {
  return records >= TVideoRptSet::kMaxRecords ? std::string() : memoryShortage(recordsMemory(1));
}

// Each record holds two frames; a count of zero or less takes nothing.
uint64_t recordsMemory(int64_t records) { return records > 0 ? uint64_t(records) * 2 * kFrameBytes : 0; }

}  // namespace zovo
