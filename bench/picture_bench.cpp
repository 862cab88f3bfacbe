// The live picture's refresh: one updatePicture of a 640 x 480 frame while
// measuring (the frame fetched, clipped and drawn with its read-outs) without
// AOIs and with 100 (their means from the bitmap, outlines and labels),
// beside one plain pass over the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "main/aoi_curve_list.h"
#include "main/live_series.h"
#include "main/picture_pipeline.h"
#include "main/picture_rig.h"
#include "model/aoi.h"
#include "platform/program_state.h"

namespace {

using namespace zovo;

// Hands out the frame it holds, as a running camera does.
class FrameCamera final : public PictureCamera {
 public:
  explicit FrameCamera(const Bildfeld& f) : frame_(f) {}
  bool currentFrame(Frametyp, FrameBuffer& frame) override {
    // The camera computes the image's pixels only, not the whole buffer.
    if (!frame) frame = newFrame();
    std::copy_n(frame_.data(), kImagePixels, frame->data());
    return true;
  }
  int error() override { return 0; }
  bool restartRequested() override { return false; }
  void run(TCameraMode) override {}
  int lostFrames() override { return 0; }
  bool canBin() override { return false; }
  void setWindow(int, int, bool) override {}
  void clearFrames() override {}

 private:
  const Bildfeld& frame_;
};

// A leaf-like frame: a bright ellipse with a gradient on a dark ground.
FrameBuffer leafFrame() {
  FrameBuffer f = newFrame();
  f->fill(0);
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      const double dx = (x - 320) / 280.0, dy = (y - 240) / 150.0;
      (*f)[size_t(x) + size_t(y) * kImageWidth] =
          uint16_t(dx * dx + dy * dy < 1 ? 300 + (x * 7 + y * 3) % 200 : 8 + (x + y) % 5);
    }
  return f;
}

// One pass: each pixel clipped to full scale and its display level written,
// built as the refresh is (vectorised, with an AVX2 variant).
__attribute__((target_clones("avx2", "default"))) void framePass(const uint16_t* __restrict in,
                                                                  uint8_t* __restrict out, uint16_t fs, int shift) {
  for (size_t i = 0; i < kImagePixels; ++i) out[i] = uint8_t(std::min(in[i], fs) >> shift);
}

// Baseline: one pass over the frame.
void BM_PictureFramePass(benchmark::State& state) {
  ProgramStateScope scope;
  const FrameBuffer f = leafFrame();
  std::vector<uint8_t> out(kImagePixels);
  const uint16_t fs = uint16_t(fullScale());
  const int shift = displayShift();
  for (auto _ : state) {
    framePass(f->data(), out.data(), fs, shift);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImagePixels * sizeof(uint16_t)));
}
BENCHMARK(BM_PictureFramePass);

// The refresh with state.range(0) AOIs (0 or 100).
void BM_UpdatePicture(benchmark::State& state) {
  ProgramStateScope scope;
  const FrameBuffer f = leafFrame();
  MainControls controls;
  AoiCurveListModel list;
  TVideoHeader header;
  TVideoRptSet records(&list);
  records.newSet(&header, TsetTyp::OnlineSet, false);
  WinRChart yieldChart, etrChart;
  LiveSeries series(yieldChart, etrChart);
  TzoomRec zoom;
  FrameBox screen, vscreen;
  FakeClock clock;
  FrameCamera camera(*f);
  test::LonePictureViews views;
  PicturePipeline pipeline(PictureDeps{controls, records, series, zoom, screen, vscreen, clock, views, {}, {}, {}});
  pipeline.setHardware(&camera, nullptr);
  pipeline.lutClick();
  controls.measure.setChecked(true);
  controls.imageType.setIndex(kImageFt);
  // Circles on a 10 x 10 grid over the image.
  for (int i = 0; i < int(state.range(0)); ++i) {
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    c->addPoint(40 + (i % 10) * 62, 30 + (i / 10) * 46);
    records.addRange(c);
  }
  for (auto _ : state) {
    pipeline.updatePicture();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImagePixels * sizeof(uint16_t)));
}
BENCHMARK(BM_UpdatePicture)->Arg(0)->Arg(100);

}  // namespace
