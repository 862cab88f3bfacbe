// Available memory from /proc/meminfo.
#include "platform/memory_info.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zovo {

std::optional<uint64_t> availableMemoryBytes() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    uint64_t kib = 0;
    if (fields >> kib) return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace zovo
