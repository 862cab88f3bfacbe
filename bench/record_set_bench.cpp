// AOI means and the record set's recalculation, beside a vectorised pass
// over the same frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/video_record_set.h"
#include "platform/program_state.h"
#include "anchors.h"

namespace zovo {
namespace {

constexpr int kAois = 100;

// 100 rectangles of 43 x 33 pixels in a 10 x 10 grid over the image.
std::vector<std::unique_ptr<TBereich>> aoiGrid() {
  std::vector<std::unique_ptr<TBereich>> aois;
  for (int i = 0; i < kAois; ++i) {
    auto r = std::make_unique<TBRec>();
    const int x = i % 10 * 64 + 10, y = i / 10 * 48 + 8;
    r->addPoint(x, y);
    r->addPoint(x + 42, y + 32);
    aois.push_back(std::move(r));
  }
  return aois;
}

std::vector<FrameBuffer> frames(int n) {
  std::vector<FrameBuffer> f;
  for (int k = 0; k < n; ++k) {
    f.push_back(newFrame());
    for (size_t i = 0; i < kImagePixels; ++i) (*f.back())[i] = uint16_t((i * 7 + k * 131) % 1024);
  }
  return f;
}

// The 4 frames both sides of the AOI means' pair read, made once: one
// allocation, each frame 4096-byte aligned. Frames from separate
// allocations land where the allocator's state puts them (fresh mappings 16
// bytes past a page, reused heap anywhere), and the whole-frame pass took
// about a fifth longer on some placements than on others.
struct PairFrames {
  struct alignas(4096) Frame {
    Bildfeld px;
  };
  std::unique_ptr<Frame[]> frames{new Frame[4]};
  const uint16_t* images[4];
  PairFrames() {
    for (size_t k = 0; k < 4; ++k) {
      Bildfeld& f = frames[k].px;
      f.fill(0);
      for (size_t i = 0; i < kImagePixels; ++i) f[i] = uint16_t((i * 7 + k * 131) % 1024);
      images[k] = f.data();
    }
  }
};

const PairFrames& pairFrames() {
  static const PairFrames f;
  return f;
}

// Times the means of the 100 AOIs over the 4 frames, each taken by
// means(aoi, images, m).
template <class Means>
void timeAoiMeans(benchmark::State& state, Means means) {
  const auto aois = aoiGrid();
  const PairFrames& f = pairFrames();
  for (auto _ : state) {
    double s = 0;
    for (const auto& a : aois) {
      double m[4];
      means(*a, f.images, m);
      s += m[0] + m[1] + m[2] + m[3];
    }
    benchmark::DoNotOptimize(s);
  }
}

// The means a record needs of each AOI: F, Fm', red and NIR in one walk.
void BM_AoiMeans100Over4Frames(benchmark::State& state) {
  timeAoiMeans(state, [](const auto& a, const auto& images, double* m) { a.getMeans(images, kFrameElements, m); });
}
BENCHMARK(BM_AoiMeans100Over4Frames)->Unit(benchmark::kMicrosecond);

// The same with each build of the sums (0 portable, 1 AVX2).
void BM_AoiMeans100Over4FramesBuild(benchmark::State& state) {
  const auto build = AoiSumsBuild(state.range(0));
  if (!runsAoiSumsBuild(build)) {
    state.SkipWithError("this processor lacks that build");
    return;
  }
  timeAoiMeans(state, [build](const auto& a, const auto& images, double* m) {
    a.getMeansWith(build, images, kFrameElements, m);
  });
}
BENCHMARK(BM_AoiMeans100Over4FramesBuild)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The anchor: one vectorised pass summing the same 4 whole frames.
void BM_VectorPassOver4Frames(benchmark::State& state) {
  const PairFrames& f = pairFrames();
  for (auto _ : state) {
    uint64_t s = 0;
    for (const uint16_t* frame : f.images) s += bench::sumPixels(frame, kImagePixels);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_VectorPassOver4Frames)->Unit(benchmark::kMicrosecond);

// Recalculating a full set: 650 records x 100 AOIs (the records share two
// frames to keep the benchmark's memory small).
void BM_RecalcFullRecordSet(benchmark::State& state) {
  ProgramStateScope programState;  // full scale 1023, as at program start
  TVideoHeader header;
  auto f = frames(6);
  header.FoFrame = std::move(f[0]);
  header.FmFrame = std::move(f[1]);
  header.IRFrame = std::move(f[2]);
  header.RedFrame = std::move(f[3]);
  TVideoRptSet set(nullptr);
  set.setMemoryProbe([] { return std::optional<uint64_t>(); });
  set.newSet(&header, TsetTyp::OnlineSet, false);
  for (auto& a : aoiGrid()) set.addRange(a);
  const SharedWorkingFrame F = workingCopy(f[4].get()), Fm = workingCopy(f[5].get());
  for (int i = 0; i < TVideoRptSet::kMaxRecords; ++i) {
    auto r = std::make_unique<TVideoFldat>();
    r->data.PAR = 100;
    r->data.FoStrFrame = F;
    r->data.FmStrFrame = Fm;
    set.append(std::move(r));
  }
  for (auto _ : state) set.recalcRangesData();
  state.counters["records"] = set.Anzahl();
}
BENCHMARK(BM_RecalcFullRecordSet)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zovo
