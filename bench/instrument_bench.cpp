// Parameter images of one record beside copying as many frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "instrument/param_images.h"
#include "platform/program_state.h"

namespace zovo {
namespace {

constexpr int kImagesPerRecord = 12;

// The frames of one record: the six it is made of and the twelve images.
// Each frame starts on a page of its own, as the allocator places frames of
// this size, so that every run of a benchmark finds the same placement (the
// frames of newFrame land wherever earlier benchmarks left room, and a copy
// between frames 16 bytes off each other's alignment is a third slower).
class RecordFrames {
 public:
  // A leaf on a dark background with noisy pixels, as a pulse leaves them.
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
    for (Bildfeld* o : out) std::fill_n(o->begin(), kImagePixels, uint16_t{0});
  }

  RecordImageInputs inputs() const {
    return {.mask = Fm, .Fo = Fo, .Fm = Fm, .F = F, .Fmp = Fmp, .red = red, .NIR = nir, .PAR = 300,
            .psLimit = 50, .Yref = 0.75};
  }
  RecordImageOutputs outputs() const {
    return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11]};
  }
  // The anchor: one plain copy of a frame into each image.
  void copyFrames() const {
    for (Bildfeld* o : out) std::memcpy(o->data(), Fm->data(), kImagePixels * sizeof(uint16_t));
  }

 private:
  static constexpr size_t kBlockBytes = (kFrameBytes + 4095) / 4096 * 4096;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::array<std::unique_ptr<char, Free>, 6 + kImagesPerRecord> blocks_;
  Bildfeld* frame(size_t k) {
    blocks_[k].reset(static_cast<char*>(std::aligned_alloc(4096, kBlockBytes)));
    if (!blocks_[k]) throw std::bad_alloc();
    return ::new (blocks_[k].get()) Bildfeld;
  }

 public:
  Bildfeld *Fo = frame(0), *Fm = frame(1), *F = frame(2), *Fmp = frame(3), *red = frame(4), *nir = frame(5);
  std::array<Bildfeld*, kImagesPerRecord> out{frame(6), frame(7), frame(8), frame(9), frame(10), frame(11),
                                              frame(12), frame(13), frame(14), frame(15), frame(16), frame(17)};
};

double medianOf(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_RecordParameterImages(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames frames;
  const RecordImageInputs in = frames.inputs();
  const RecordImageOutputs o = frames.outputs();
  for (auto _ : state) {
    calcYieldImage(in.mask, in.Fo, in.Fm, o.FvFm);
    calcYieldImage(in.mask, in.F, in.Fmp, o.YII);
    calcNPQImage(in.Fm, in.Fmp, o.NPQ);
    calcQuenchingImages({.Fo = in.Fo, .Fm = in.Fm, .F = in.F, .Fmp = in.Fmp, .NPQ = o.NPQ},
                        {.FoStr = o.FoStr, .qN = o.qN, .qP = o.qP, .qL = o.qL, .YNO = o.YNO});
    calcYNPQImage(o.YII, o.YNO, o.YNPQ);
    calcAbsorptivityImage(in.red, in.NIR, o.absorptivity);
    calcETRImage(in.PAR, o.YII, o.absorptivity, o.ETR, in.psLimit);
    calcInhibitionImage(o.YII, o.inhibition, in.Yref);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordParameterImages)->Unit(benchmark::kMicrosecond);

// The same images made together in one pass over the rows, on the threads
// the program uses (rows in bands; `threads` 0) or on one thread. Each pass
// is followed by the anchor, copying a frame into each of the twelve images
// (the same frames), so that a change of the machine's load weighs on both
// alike; xCopy is the median pass over the median copy, copyUs that copy.
void recordImagesFused(benchmark::State& state, unsigned threads) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames frames;
  const RecordImageInputs inputs = frames.inputs();
  const RecordImageOutputs outputs = frames.outputs();
  RecordImagesBuild best = RecordImagesBuild::Portable;
  for (RecordImagesBuild b : {RecordImagesBuild::AVX2, RecordImagesBuild::AVX512})
    if (runsRecordImagesBuild(b)) best = b;
  using Clock = std::chrono::steady_clock;
  std::vector<double> passes, copies;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (threads == 0)
      calcRecordImages(inputs, outputs);
    else
      calcRecordImagesWith(best, inputs, outputs, threads);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    frames.copyFrames();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double pass = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(pass);
    passes.push_back(pass);
    copies.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  if (!passes.empty()) {
    state.counters["xCopy"] = medianOf(passes) / medianOf(copies);
    state.counters["copyUs"] = medianOf(copies) * 1e6;
  }
  state.counters["threads"] = threads == 0 ? recordImagesThreads() : threads;
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
void BM_RecordImagesFused(benchmark::State& state) { recordImagesFused(state, 0); }
BENCHMARK(BM_RecordImagesFused)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_RecordImagesFusedOneThread(benchmark::State& state) { recordImagesFused(state, 1); }
BENCHMARK(BM_RecordImagesFusedOneThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline on its own: copying as many 640 x 480 frames.
void BM_RecordFrameCopies(benchmark::State& state) {
  RecordFrames frames;
  for (auto _ : state) {
    frames.copyFrames();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImagesPerRecord);
}
BENCHMARK(BM_RecordFrameCopies)->Unit(benchmark::kMicrosecond);

// The averaged yield of the record set's masks, beside one frame copy.
void BM_AveragedYieldImage(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  RecordFrames frames;
  for (auto _ : state) {
    calcYieldImageAveraged(frames.Fmp, frames.F, 2, frames.out[0], frames.Fmp);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AveragedYieldImage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zovo
