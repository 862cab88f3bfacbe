// Plain passes over frames that the benchmarks measure their routines against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zovo::bench {

/// The sum of `n` pixels in one vectorised pass (32-bit partial sums per
/// 65,536 pixels): the cost of reading a frame once.
uint64_t sumPixels(const uint16_t* __restrict p, size_t n);

}  // namespace zovo::bench
