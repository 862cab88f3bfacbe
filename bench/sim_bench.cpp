// Rendering a 640 x 480 frame of the simulated leaf in each pixel format
// (compare with BM_FrameCopy, the copy of a frame of the same size).
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/frame_renderer.h"
#include "sim/leaf_model.h"

namespace {

using zovo::sim::PixelFormat;

// Builds one render job over a 640 x 480 leaf with scene and output the same size, then times
// render calls into a buffer sized by imageBytes for the format.
void renderLeafFrame(benchmark::State& state, PixelFormat format, bool remission) {
  const zovo::sim::LeafModel leaf(zovo::sim::LeafConfig{}, 640, 480, 1);
  zovo::sim::FrameRenderer renderer(4.0, 0.7);
  zovo::sim::RenderJob job;
  job.healthy = leaf.healthyWeight().data();
  job.stressed = leaf.stressedWeight().data();
  // Without remission the job gets a null map here and a gain of 0 below.
  job.remission = remission ? leaf.nirRemission().data() : nullptr;
  job.sceneWidth = 640;
  job.sceneHeight = 480;
  job.width = 640;
  job.height = 480;
  job.offset = 32;
  // The healthy and stressed gains come to 3.2 x 160 = 512 and 3.2 x 180 = 576.
  job.healthyGain = 3.2f * 160;
  job.stressedGain = 3.2f * 180;
  job.remissionGain = remission ? 400.0f : 0.0f;
  job.format = format;
  std::vector<uint8_t> out(zovo::sim::imageBytes(format, 640, 480));
  for (auto _ : state) {
    renderer.render(job, out.data());
    // Advancing noiseKey after each render gives every frame its own noise instead of repeating
    // the first.
    ++job.noiseKey;
    benchmark::DoNotOptimize(out.data());
  }
  // One item per iteration, so the reported rate is frames per second.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("frames");
}

void BM_SimRenderMono12(benchmark::State& s) { renderLeafFrame(s, PixelFormat::Mono12, false); }
void BM_SimRenderMono12Packed(benchmark::State& s) { renderLeafFrame(s, PixelFormat::Mono12Packed, false); }
void BM_SimRenderMono8(benchmark::State& s) { renderLeafFrame(s, PixelFormat::Mono8, false); }
void BM_SimRenderMono12Remission(benchmark::State& s) { renderLeafFrame(s, PixelFormat::Mono12, true); }

BENCHMARK(BM_SimRenderMono12);
BENCHMARK(BM_SimRenderMono12Packed);
BENCHMARK(BM_SimRenderMono8);
BENCHMARK(BM_SimRenderMono12Remission);

}  // namespace
