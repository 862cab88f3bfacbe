// The main window's kinetics chart redrawn in full over a full record set
// (650 records, 100 AOIs, each AOI's live trace of 8,000 samples): the
// chart's items made again and the whole chart drawn with QPainter, beside
// drawing as many plain line segments with QPainter into the same image.
// And addRange over a full set: one AOI added and every record recalculated,
// beside one pass over the records' frames.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "main/dialogs.h"
#include "main/main_charts.h"
#include "instrument/vedozed_library.h"
#include "main/program.h"
#include "platform/program_state.h"
#include "widgets/chart_render.h"

namespace {

using namespace zovo;

constexpr int kRecords = 650;
constexpr int kAois = 100;
constexpr int kSamples = 8000;
constexpr int kWidth = 1280, kHeight = 800;

void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "zovo_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // lives to the end of the run
  }
}

// A program without hardware holding a full record set.
struct FullSet {
  explicit FullSet(int aois) {
    char tmpl[] = "/tmp/zovo-bench-XXXXXX";
    folder = ::mkdtemp(tmpl) ? tmpl : "/tmp";
    ProgramEnv env;
    env.dialogs = &dialogs;
    env.programFolder = folder;
    env.openCameraLibrary = [](const std::filesystem::path&) { return std::unique_ptr<VedozedApi>(); };
    program = std::make_unique<Program>(std::move(env));
    TVideoRptSet& rs = program->recordSet();
    rs.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 36); });
    rs.setNotice([](const std::string&) {});
    TVideoHeader& h = program->recordHeader();
    rs.newSet(&h, TsetTyp::OnlineSet, false);
    h.set_Date("05.03.24");
    h.set_time("08:00:00");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> f(150, 300), fm(500, 800);
    for (int k = 0; k < kRecords; ++k) {
      auto r = std::make_unique<TVideoFldat>();
      r->Date = "05.03.24";
      const int s = 5 * k;
      char t[16];
      std::snprintf(t, sizeof t, "%02d:%02d:%02d", 8 + s / 3600, s / 60 % 60, s % 60);
      r->Time = t;
      r->data.PAR = 10 * k;
      r->data.FoStrFrame = newWorkingFrame();
      r->data.FmStrFrame = newWorkingFrame();
      for (size_t i = 0; i < kImagePixels; ++i) {
        (*r->data.FoStrFrame)[i] = uint16_t(f(rng));
        (*r->data.FmStrFrame)[i] = uint16_t(fm(rng));
      }
      rs.append(std::move(r));
    }
    std::vector<std::unique_ptr<TBereich>> list;
    for (int j = 0; j < aois; ++j) {
      auto c = std::make_unique<TBCir>();
      c->setDiameter(4);
      c->addPoint(30 + (j % 10) * 60, 30 + (j / 10) * 45);
      list.push_back(std::move(c));
    }
    rs.addRanges(list);
  }
  ~FullSet() {
    program.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  ProgramStateScope scope;
  QuietDialogs dialogs;
  std::filesystem::path folder;
  std::unique_ptr<Program> program;
};

// The live traces of every AOI and Y(II), as the page starts.
FullSet& chartSet() {
  static FullSet* set = [] {
    auto* s = new FullSet(kAois);
    LiveSeries& live = s->program->liveSeries();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int j = 1; j <= kAois; ++j) {
      RingMess& ft = live.Ft(j);
      ft.start("05.03.24", "08:00:00");
      for (int i = 1; i <= kSamples; ++i) ft.appendRaw(2600 + (i * 7 + j * 13) % 300 + noise(rng));
      ft.stop();
    }
    MainCharts& c = s->program->charts();
    s->program->kineticsChart().setViewSize(kWidth, kHeight);
    c.autoscaleQuench();
    return s;
  }();
  return *set;
}

void BM_KineticsChartFullRedraw(benchmark::State& state) {
  ensureGuiApp();
  FullSet& s = chartSet();
  MainCharts& c = s.program->charts();
  WinRChart& chart = s.program->kineticsChart();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    c.updateQuenchChart({}, true);
    QPainter p(&img);
    renderChart(chart, p);
  }
  state.counters["items"] = double(chart.itemCount());
  state.SetItemsProcessed(state.iterations() * int64_t(chart.itemCount()));
}
BENCHMARK(BM_KineticsChartFullRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the full redraw: the chart's items made again, and the
// whole chart drawn from them.
void BM_KineticsChartItems(benchmark::State& state) {
  ensureGuiApp();
  MainCharts& c = chartSet().program->charts();
  for (auto _ : state) c.updateQuenchChart({}, true);
  state.counters["items"] = double(chartSet().program->kineticsChart().itemCount());
}
BENCHMARK(BM_KineticsChartItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KineticsChartDrawing(benchmark::State& state) {
  ensureGuiApp();
  FullSet& s = chartSet();
  s.program->charts().updateQuenchChart({}, true);
  WinRChart& chart = s.program->kineticsChart();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&img);
    renderChart(chart, p);
  }
  state.counters["items"] = double(chart.itemCount());
}
BENCHMARK(BM_KineticsChartDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

// As many plain line segments as the full redraw has items, drawn one by one.
void BM_PlainLineSegments(benchmark::State& state) {
  ensureGuiApp();
  const size_t n = chartSet().program->kineticsChart().itemCount();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
  std::vector<QLineF> lines(n);
  for (QLineF& l : lines) l = QLineF(x(rng), y(rng), x(rng), y(rng));
  // Short segments, as a chart's are.
  for (size_t i = 0; i < n; ++i) lines[i].setLength(8.0);
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    for (const QLineF& l : lines) p.drawLine(l);
  }
  state.counters["items"] = double(n);
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_PlainLineSegments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 100th AOI added to a set of 650 records and 99 AOIs: every record's
// values computed again for the 100 AOIs.
void BM_AddRangeFullSet(benchmark::State& state) {
  ensureGuiApp();
  TVideoRptSet& rs = chartSet().program->recordSet();
  for (auto _ : state) {
    state.PauseTiming();
    rs.deleteLastRange();
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    static_cast<TBCir&>(*c).setDiameter(4);
    c->addPoint(570, 435);
    state.ResumeTiming();
    rs.addRange(c);
  }
  state.SetItemsProcessed(state.iterations() * kRecords * kAois);
}
BENCHMARK(BM_AddRangeFullSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass over the same records' F and Fm' frames.
void BM_PassOverRecordFrames(benchmark::State& state) {
  ensureGuiApp();
  TVideoRptSet& rs = chartSet().program->recordSet();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int k = 1; k <= rs.Anzahl(); ++k) {
      const TVideoFldat* r = rs.record(k);
      const uint16_t* a = r->data.FoStrFrame->data();
      const uint16_t* b = r->data.FmStrFrame->data();
      for (size_t i = 0; i < kImagePixels; ++i) sum += uint32_t(a[i]) + b[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PassOverRecordFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
