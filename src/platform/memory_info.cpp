// Available memory from /proc/meminfo and the process's address-space limit.
#include "platform/memory_info.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace zovo {

namespace {

std::optional<uint64_t> systemAvailableBytes() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at 0 is a prefix test. 13 is the length of "MemAvailable:", so the number after it is
    // read; the kernel gives it in kB, hence the factor 1024.
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    uint64_t kib = 0;
    if (fields >> kib) return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> addressSpaceLeftBytes() {
  rlimit limit{};
  // A failed query or an unlimited limit gives nullopt.
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // The process's size: the first field of statm, in pages.
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  if (!(statm >> pages)) return std::nullopt;
  const uint64_t size = pages * uint64_t(::sysconf(_SC_PAGESIZE));
  // Clamps to 0 when the process already exceeds its limit.
  return limit.rlim_cur > size ? uint64_t(limit.rlim_cur) - size : 0;
}

std::optional<uint64_t> availableMemoryBytes() {
  const std::optional<uint64_t> system = systemAvailableBytes();
  const std::optional<uint64_t> left = addressSpaceLeftBytes();
  if (system && left) return std::min(*system, *left);
  // When only one figure is known, that one is returned.
  return system ? system : left;
}

}  // namespace zovo
