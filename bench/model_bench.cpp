// Chart drawing and series blocks, each beside its natural baseline.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model/chart_store.h"
#include "model/series.h"
#include "platform/program_state.h"
#include "widgets/chart_render.h"

namespace {

using namespace zovo;

// Every image here is 1280 x 800, and liveChart gives the chart the same view size, so its drawing
// fills the image it is painted into.
constexpr int kWidth = 1280, kHeight = 800;

// Creates the one QGuiApplication that QImage and QPainter need, at most once per process,
// whichever benchmark runs first.
void ensureGuiApp() {
  // These are static because a Qt application keeps references to argc and argv for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "zovo_bench";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);  // lives to the end of the run
  }
}

// 16 series of 8,000 samples joined by lines, as a live kinetics chart holds them.
const WinRChart& liveChart() {
  // The immediately invoked lambda builds the chart on the first call only, so its 128,000 DrawTo
  // calls stay out of every timed loop.
  static const WinRChart chart = [] {
    WinRChart c;
    c.setViewSize(kWidth, kHeight);
    // Sample i sits at x = i * 0.5, so 8000 samples span 0 to 4000.
    c.SetRangeHiX(8000 * 0.5);
    c.SetRangeHiY(4096);
    c.SetGrid(400, 400);
    for (int s = 0; s < 16; ++s) {
      c.setColor(static_cast<uint32_t>(0x101010 * s));
      c.MoveTo(0, 2048);
      // Each point is 2048 plus a sine of amplitude 1500 whose period grows with s, plus a ripple
      // of 0 to 60; for s = 0 and i = 1 that is about 2048 + 7.5 + 50.
      for (int i = 1; i <= 8000; ++i)
        c.DrawTo(i * 0.5, 2048 + 1500 * std::sin(i / (200.0 + 20 * s)) + (i * 7919 % 61));
    }
    return c;
  }();
  return chart;
}

// Baseline: filling the same image once.
void BM_ChartImageFill(benchmark::State& state) {
  ensureGuiApp();
  // The image is made once, outside the loop, so only the fill is timed.
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_ChartImageFill)->Unit(benchmark::kMillisecond);

void BM_ChartDraw16x8000(benchmark::State& state) {
  ensureGuiApp();
  const WinRChart& chart = liveChart();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    // A new painter each iteration, ended before DoNotOptimize, so each iteration includes the
    // painter's setup and its finishing on the image.
    QPainter p(&img);
    renderChart(chart, p);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
  state.counters["segments"] = static_cast<double>(chart.itemCount());
}
BENCHMARK(BM_ChartDraw16x8000)->Unit(benchmark::kMillisecond);

// 101 series named Ft_1 to Ft_101, each with 8000 raw samples from 2048 to 3047.
std::vector<std::unique_ptr<RingMess>> fullSeries() {
  std::vector<std::unique_ptr<RingMess>> out;
  for (int k = 1; k <= 101; ++k) {
    auto s = std::make_unique<RingMess>("Ft_" + std::to_string(k), 0, 0, 1, "rel.", 0.5);
    s->setNoRing();
    s->start("01.01.10", "10:00:00");
    for (int i = 0; i < 8000; ++i) s->appendRaw(2048 + (i * k) % 1000);
    out.push_back(std::move(s));
  }
  return out;
}

// Baseline: copying the bytes of 101 series blocks.
void BM_SeriesBlocksCopy(benchmark::State& state) {
  // Both strings are exactly 101 blocks of kRingBlockSize bytes, the same amount the store and
  // load benchmark reserves.
  std::string src(101 * kRingBlockSize, 'x'), dst(src.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_SeriesBlocksCopy);

void BM_SeriesStoreLoad101(benchmark::State& state) {
  ProgramStateScope programState;  // a registry of its own
  auto series = fullSeries();
  // All 101 blocks load into this one target, one after another.
  RingMess target("target", 0, 0, 1, "", 1.0);
  std::string bytes;
  // clear keeps this capacity, so the stores in the loop do not reallocate.
  bytes.reserve(101 * kRingBlockSize);
  for (auto _ : state) {
    bytes.clear();
    for (const auto& s : series) s->store(bytes);
    std::string_view rest = bytes;
    // A new reader each iteration, so loading starts at the front of the bytes just stored.
    const ReadBytes read = memoryReader(rest);
    for (int k = 0; k < 101; ++k) target.load(read);
    benchmark::DoNotOptimize(target.lastIndex());
  }
  // This uses the size of the last iteration's stored bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SeriesStoreLoad101);

}  // namespace
