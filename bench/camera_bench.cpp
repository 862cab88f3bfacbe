// The camera layer's per-frame work: 12-bit unpacking, software binning and
// the live difference image; compare with BM_FrameCopy, the plain frame copy.
#include <benchmark/benchmark.h>

#include <vector>

#include "instrument/camera.h"
#include "instrument/camera_api.h"

namespace zovo {
namespace {

// Each call unpacks one whole frame; the packed source holds 3 bytes for every 2 pixels, all set
// to 0x5A, so the pattern does not change between iterations.
void BM_UnpackMono12(benchmark::State& state) {
  std::vector<uint8_t> packed(kImagePixels / 2 * 3, 0x5A);
  auto out = newFrame();
  for (auto _ : state) {
    unpackMono12Pixels(packed.data(), kImagePixels, out->data());
    benchmark::DoNotOptimize(out->data());
  }
  // Items are counted as output pixels, so the reported rate is pixels per second and can be set
  // beside the other per-frame benchmarks.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kImagePixels));
}
BENCHMARK(BM_UnpackMono12);

void BM_BinFrame2x2(benchmark::State& state) {
  // The source holds four frames' worth of pixels, because the 2x2 binning combines four source
  // pixels into each output pixel.
  std::vector<uint16_t> wide(4 * kImagePixels, 0x3412);
  auto out = newFrame();
  for (auto _ : state) {
    binFrame2x2(wide.data(), out->data());
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kImagePixels));
}
BENCHMARK(BM_BinFrame2x2);

// A fluorescence thread that only holds its accumulators.
class StillThread : public TVideoThread {
 public:
  TThreadTyp typ() const override { return TThreadTyp::SnapThread; }
  void resetFrames() override {}
  const IntBildfeld* highAccumulator() const override { return high.get(); }
  const IntBildfeld* lowAccumulator() const override { return low.get(); }
  void start() override {}
  void terminateAndWait() override {}
  AccumulatorBuffer high = newAccumulator(), low = newAccumulator();
};

void BM_CurrentFrameDiff(benchmark::State& state) {
  CameraEnv env;
  env.threadFactory = [](TPlinkCamera&, TCameraMode, FrameSink&) -> std::unique_ptr<TVideoThread> {
    auto t = std::make_unique<StillThread>();
    // Accumulator values are pixel values times 256; for pixel 0 that is 600 * 256 = 153600 high
    // and 100 * 256 = 25600 low.
    for (size_t i = 0; i < kImagePixels; ++i) {
      (*t->high)[i] = int32_t(600 + i % 100) * 256;
      (*t->low)[i] = int32_t(100 + i % 50) * 256;
    }
    return t;
  };
  auto cam = makeCamera<TnoCamera>(env, TFrameRes::Res_640_480);
  FrameBox box;
  cam->setScreen(&box);
  cam->run(TCameraMode::diffSnap);
  for (size_t i = 0; i < kImagePixels; ++i) (*cam->KorrFrame)[i] = uint16_t(i % 64);
  // Starts empty; currentFrame fills it before the loop body dereferences it.
  FrameBuffer out;
  for (auto _ : state) {
    cam->currentFrame(Frametyp::diff, out);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kImagePixels));
}
BENCHMARK(BM_CurrentFrameDiff);

}  // namespace
}  // namespace zovo
