// The RGB classification of a whole image, beside the bare per-pixel rules
// without the series and fitter around them; the report grid of a full
// record set (650 records of 100 AOIs), filled and shown, beside formatting
// the same numbers alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fit/rgb_fit.h"
#include "model/mvc.h"
#include "model/report_grid.h"
#include "model/video_record_set.h"
#include "platform/program_state.h"
#include "platform/text_format.h"
#include "widgets/string_grid_widget.h"

// After the fit headers: Qt's "signals" keyword would clash with a parameter name.
#include <QApplication>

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
  ProgramStateScope programState;  // a registry of its own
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

// ---- Report grid ---------------------------------------------------------------

constexpr int kRecords = 650;
constexpr int kAois = 100;

const std::vector<std::unique_ptr<TVideoFldat>>& records() {
  static const std::vector<std::unique_ptr<TVideoFldat>> recs = [] {
    std::vector<std::unique_ptr<TVideoFldat>> v;
    for (int i = 0; i < kRecords; ++i) {
      auto r = std::make_unique<TVideoFldat>();
      r->Date = "05.03.12";
      r->Time = formatC("%02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
      r->data.No = i + 1;
      r->data.PAR = 10 * i;
      for (size_t j = 0; j < kAois; ++j) {
        r->data.FoStr[j] = (600 + double(i + j)) * raw12Factor;
        r->data.FmStr[j] = (1500 + double(i * j % 400)) * raw12Factor;
        r->data.Yield[j] = 0.8 - 0.001 * double(i % 300);
        r->data.NPQ[j] = 0.01 * double(i % 250);
        r->data.Y_NPQ[j] = r->data.Y_NO[j] = r->data.qP[j] = 0.3;
      }
      v.push_back(std::move(r));
    }
    return v;
  }();
  return recs;
}

/// The items of the export of all values: F to ETR without Fo'.
GridItemSet exportItems() {
  GridItemSet items = 0;
  for (int i = G_Fostr; i <= G_ETR; ++i)
    if (i != G_calcFostr) items |= gridItemBit(FGridItem(i));
  return items;
}

void fillReport(StringGrid& grid, GridItemSet items) {
  TVideoGrid report;
  V_Barray all{};
  all.fill(true);
  report.setMaxRange(kAois - 1);
  report.setVisibility(all, items);
  TColSortFeld order{};
  report.create_Grid(grid, order);
  for (const auto& r : records()) report.append2grid(grid, *r);
}

// Arg: 3 parameters (F, Fm', Y(II)) or the 10 of the export of all values.
void BM_ReportGridFill(benchmark::State& state) {
  const GridItemSet items = state.range(0) == 3
                                ? gridItemBit(G_Fostr) | gridItemBit(G_Fmstr) | gridItemBit(G_yield)
                                : exportItems();
  records();
  for (auto _ : state) {
    StringGrid grid;
    fillReport(grid, items);
    benchmark::DoNotOptimize(grid.cell(4, kRecords));
  }
  state.SetItemsProcessed(state.iterations() * kRecords * kAois * state.range(0));
}
BENCHMARK(BM_ReportGridFill)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// Baseline: formatting the same number of values, nothing stored.
void BM_ReportValuesFormatted(benchmark::State& state) {
  const auto& recs = records();
  for (auto _ : state) {
    for (const auto& r : recs)
      for (int k = 0; k < state.range(0); ++k)
        for (size_t j = 0; j < kAois; ++j) benchmark::DoNotOptimize(formatC("%5.3f", r->data.Yield[j]));
  }
  state.SetItemsProcessed(state.iterations() * kRecords * kAois * state.range(0));
}
BENCHMARK(BM_ReportValuesFormatted)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// The filled report of 3 parameters shown in the table widget.
void BM_ReportGridShow(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "zovo_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // lives to the end of the run
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("another benchmark made a GUI application without widgets first");
    return;
  }
  StringGrid grid;
  fillReport(grid, gridItemBit(G_Fostr) | gridItemBit(G_Fmstr) | gridItemBit(G_yield));
  for (auto _ : state) {
    StringGridWidget w(grid);  // its constructor shows the whole grid
    benchmark::DoNotOptimize(w.item(kRecords, 4));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(grid.rowCount()) * grid.colCount());
}
BENCHMARK(BM_ReportGridShow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
