// The RGB classification of a whole image, beside the bare per-pixel rules
// without the series and fitter around them.
#include <benchmark/benchmark.h>

#include "fit/rgb_fit.h"
#include "model/mvc.h"

namespace {

using namespace zovo;

struct RgbImages {
  FrameBuffer r = newFrame(), g = newFrame(), b = newFrame();
  RgbImages() {
    // A mixture of all classes across the image.
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kImageWidth; ++x) {
        const size_t i = size_t(x) + size_t(y) * kImageWidth;
        (*r)[i] = uint16_t((x * 7 + y * 3) % 200);
        (*g)[i] = uint16_t((x * 5 + y * 11) % 160);
        (*b)[i] = uint16_t((x * 3 + y * 2) % 120);
      }
  }
};

const RgbImages& images() {
  static const RgbImages img;
  return img;
}

void BM_RgbFitFrames(benchmark::State& state) {
  ScopedDependencies scope;
  TRGB_Fit fit;
  FrameBuffer f1, f2, f3, f4;
  const RgbImages& img = images();
  for (auto _ : state) {
    fit.fitFrames(img.r.get(), img.g.get(), img.b.get(), f1, f2, f3, f4, int32_t(state.range(0)));
    benchmark::DoNotOptimize(f1->data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kImagePixels));
}
BENCHMARK(BM_RgbFitFrames)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Baseline: the class rules over the same pixels, without window means,
// series or fitter.
void BM_RgbClassifyPixels(benchmark::State& state) {
  const RgbImages& img = images();
  FrameBuffer out = newFrame();
  for (auto _ : state) {
    for (size_t i = 0; i < kImagePixels; ++i)
      (*out)[i] = uint16_t(Spek_Fitter_DarovFuzzy::classify((*img.r)[i], (*img.g)[i], (*img.b)[i]));
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kImagePixels));
}
BENCHMARK(BM_RgbClassifyPixels)->Unit(benchmark::kMillisecond);

}  // namespace
