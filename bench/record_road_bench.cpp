// The record-making road's own work: the mean of 16 extended pulses of 60
// frames each, and the append of a record with 100 AOIs; each beside one
// vectorised pass over the same frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "main/pulse_average.h"
#include "model/video_record_set.h"
#include "platform/program_state.h"
#include "anchors.h"

namespace zovo {
namespace {

constexpr int kPulses = 16;

// 60 pulse frames of near-full-scale 12-bit values.
struct PulseFrames {
  PulseFrames() : frames(size_t(kSpFrameCount)) {
    for (int f = 0; f < kSpFrameCount; ++f) {
      frames[size_t(f)] = newFrame();
      for (size_t i = 0; i < kImagePixels; ++i) (*frames[size_t(f)])[i] = uint16_t(3900 + (i * 7 + size_t(f)) % 196);
      feld[size_t(f)] = frames[size_t(f)].get();
    }
  }
  std::vector<FrameBuffer> frames;
  TFrameFeld16 feld{};
};

// The e-SP mean: 16 pulses added into the 32-bit sums, then divided back
// into the pulse frames.
void BM_ESpAverage16Pulses(benchmark::State& state) {
  PulseFrames p;
  PulseFrameSum sum;
  for (auto _ : state) {
    sum.clear();
    for (int k = 0; k < kPulses; ++k) sum.add(p.feld);
    sum.averageInto(p.feld, kPulses);
    benchmark::DoNotOptimize(p.frames[0]->data());
  }
  state.counters["pulses"] = kPulses;
}
BENCHMARK(BM_ESpAverage16Pulses)->Unit(benchmark::kMillisecond);

// The anchor: one pass reading the same 16 x 60 frames.
void BM_VectorPassOver16x60Frames(benchmark::State& state) {
  PulseFrames p;
  for (auto _ : state) {
    uint64_t s = 0;
    for (int k = 0; k < kPulses; ++k)
      for (const FrameBuffer& f : p.frames) s += bench::sumPixels(f->data(), kImagePixels);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_VectorPassOver16x60Frames)->Unit(benchmark::kMillisecond);

std::vector<FrameBuffer> frames(int n) {
  std::vector<FrameBuffer> f;
  for (int k = 0; k < n; ++k) {
    f.push_back(newFrame());
    for (size_t i = 0; i < kImagePixels; ++i) (*f.back())[i] = uint16_t(100 + (i * 7 + size_t(k) * 131) % 900);
  }
  return f;
}

// Appending a record to a set with 100 AOIs: its per-AOI values from its
// frames and the header's.
void BM_AppendRecordWith100Aois(benchmark::State& state) {
  ProgramStateScope programState;
  TVideoHeader header;
  auto f = frames(6);
  header.FoFrame = std::move(f[0]);
  header.FmFrame = std::move(f[1]);
  header.IRFrame = std::move(f[2]);
  header.RedFrame = std::move(f[3]);
  const SharedWorkingFrame F = workingCopy(f[4].get()), Fm = workingCopy(f[5].get());
  TVideoRptSet set(nullptr);
  set.setMemoryProbe([] { return std::optional<uint64_t>(); });
  set.newSet(&header, TsetTyp::OnlineSet, false);
  for (int i = 0; i < TVideoRptSet::kMaxRanges; ++i) {
    std::unique_ptr<TBereich> r = std::make_unique<TBRec>();
    const int x = i % 10 * 64 + 10, y = i / 10 * 48 + 8;
    r->addPoint(x, y);
    r->addPoint(x + 42, y + 32);
    set.addRange(r);
  }
  for (auto _ : state) {
    if (set.Anzahl() >= TVideoRptSet::kMaxRecords - 1) {
      state.PauseTiming();
      set.newSet(&header, TsetTyp::OnlineSet, false);
      state.ResumeTiming();
    }
    auto r = std::make_unique<TVideoFldat>();
    r->data.PAR = 100;
    r->data.FoStrFrame = F;
    r->data.FmStrFrame = Fm;
    set.append(std::move(r));
  }
  state.counters["aois"] = set.Rangecount();
}
BENCHMARK(BM_AppendRecordWith100Aois)->Unit(benchmark::kMicrosecond);

// The anchor: one pass over the four frames an append reads (F, Fm', red, NIR).
void BM_VectorPassOver4RecordFrames(benchmark::State& state) {
  const auto f = frames(4);
  for (auto _ : state) {
    uint64_t s = 0;
    for (const auto& frame : f) s += bench::sumPixels(frame->data(), kImagePixels);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_VectorPassOver4RecordFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zovo
