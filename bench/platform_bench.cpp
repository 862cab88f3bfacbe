// Baselines every area compares its hot paths against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Copying one 640 x 480 frame of 16-bit pixels: the natural baseline of frame work.
void BM_FrameCopy(benchmark::State& state) {
  std::vector<uint16_t> a(307200, 7), b(307200);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(a.size() * sizeof(uint16_t)));
}
BENCHMARK(BM_FrameCopy);

}  // namespace
