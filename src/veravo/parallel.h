// When the library's OpenMP loops run with a team.
#pragma once

#include <atomic>
#include <cstdint>

namespace veravo {

/// The least work (pixels touched) for which a loop runs with an OpenMP team.
/// Below it the loop runs on the calling thread: these loops are light, and
/// a team's threads keep spinning after it, slowing OpenCV's own worker
/// threads in the steps that follow. Tests set it to 0 to run every loop with
/// a team.
inline std::atomic<int64_t> parallelMinWork{4'000'000};

inline bool worthParallel(int64_t work) { return work >= parallelMinWork.load(std::memory_order_relaxed); }

}  // namespace veravo
