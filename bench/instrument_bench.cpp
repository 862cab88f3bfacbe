// Parameter images of one record beside copying as many frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "instrument/param_images.h"
#include "platform/program_state.h"

namespace zovo {
namespace {

constexpr int kImagesPerRecord = 12;

// A leaf on a dark background with noisy pixels, as a pulse leaves them.
struct RecordFrames {
  FrameBuffer Fo = newFrame(), Fm = newFrame(), F = newFrame(), Fmp = newFrame(),
              red = newFrame(), nir = newFrame();
  RecordFrames() {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kImageWidth; ++x) {
        const size_t i = size_t(x) + size_t(y) * kImageWidth;
        const double dx = (x - 320) / 250.0, dy = (y - 240) / 190.0;
        const bool leaf = dx * dx + dy * dy < 1;
        const double fo = leaf ? 150 : 10, fm = leaf ? 750 : 12;
        const auto px = [&](double v) { return uint16_t(std::clamp(v + noise(rng), 0.0, 1023.0)); };
        (*Fo)[i] = px(fo);
        (*Fm)[i] = px(fm);
        (*F)[i] = px(leaf ? 280 : 11);
        (*Fmp)[i] = px(leaf ? 480 : 12);
        (*red)[i] = px(leaf ? 120 : 300);
        (*nir)[i] = px(leaf ? 700 : 320);
      }
  }
};

void BM_RecordParameterImages(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames in;
  std::vector<FrameBuffer> out;
  for (int i = 0; i < kImagesPerRecord; ++i) out.push_back(newFrame());
  enum { FvFm, YII, NPQ, qN, qP, qL, YNO, YNPQ, FoStr, Abs, ETR, Inh };
  for (auto _ : state) {
    calcYieldImage(in.Fm.get(), in.Fo.get(), in.Fm.get(), out[FvFm].get());
    calcYieldImage(in.Fm.get(), in.F.get(), in.Fmp.get(), out[YII].get());
    calcNPQImage(in.Fm.get(), in.Fmp.get(), out[NPQ].get());
    calcQuenchingImages({.Fo = in.Fo.get(), .Fm = in.Fm.get(), .F = in.F.get(), .Fmp = in.Fmp.get(),
                         .NPQ = out[NPQ].get()},
                        {.FoStr = out[FoStr].get(), .qN = out[qN].get(), .qP = out[qP].get(),
                         .qL = out[qL].get(), .YNO = out[YNO].get()});
    calcYNPQImage(out[YII].get(), out[YNO].get(), out[YNPQ].get());
    calcAbsorptivityImage(in.red.get(), in.nir.get(), out[Abs].get());
    calcETRImage(300, out[YII].get(), out[Abs].get(), out[ETR].get(), 50);
    calcInhibitionImage(out[YII].get(), out[Inh].get(), 0.75);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordParameterImages)->Unit(benchmark::kMicrosecond);

// The same images made together in one pass over the rows.
void BM_RecordImagesFused(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames in;
  std::vector<FrameBuffer> out;
  for (int i = 0; i < kImagesPerRecord; ++i) out.push_back(newFrame());
  const RecordImageInputs inputs{.mask = in.Fm.get(), .Fo = in.Fo.get(), .Fm = in.Fm.get(), .F = in.F.get(),
                                 .Fmp = in.Fmp.get(), .red = in.red.get(), .NIR = in.nir.get(), .PAR = 300,
                                 .psLimit = 50, .Yref = 0.75};
  const RecordImageOutputs outputs{out[0].get(), out[1].get(), out[2].get(), out[3].get(),
                                   out[4].get(), out[5].get(), out[6].get(), out[7].get(),
                                   out[8].get(), out[9].get(), out[10].get(), out[11].get()};
  for (auto _ : state) {
    calcRecordImages(inputs, outputs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordImagesFused)->Unit(benchmark::kMicrosecond);

// The numpy implementation of the same formulas on frames like these
// (bench/numpy_record_images.py: float64 arrays, one whole-array expression
// per image), its processor time per record as measured on the development
// machine: a recorded figure, since the benchmarks run without Python.
constexpr double kNumpyRecordSeconds = 0.565;

void BM_RecordImagesNumpyReference(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(kNumpyRecordSeconds);
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordImagesNumpyReference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// The baseline: copying as many 640 x 480 frames.
void BM_RecordFrameCopies(benchmark::State& state) {
  RecordFrames in;
  std::vector<FrameBuffer> out;
  for (int i = 0; i < kImagesPerRecord; ++i) out.push_back(newFrame());
  for (auto _ : state) {
    for (auto& o : out) std::memcpy(o->data(), in.Fm->data(), kImagePixels * sizeof(uint16_t));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordFrameCopies)->Unit(benchmark::kMicrosecond);

// The averaged yield of the record set's masks, beside one frame copy.
void BM_AveragedYieldImage(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames in;
  FrameBuffer dst = newFrame();
  for (auto _ : state) {
    calcYieldImageAveraged(in.Fmp.get(), in.F.get(), 2, dst.get(), in.Fmp.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AveragedYieldImage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zovo
