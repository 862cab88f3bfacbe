// The extended saturation pulse (e-SP) end to end on the simulated
// instrument: the program's e-SP mode takes the pulse curve's points from
// the frames the controller lights them in, fits them, and corrects the
// pulse's Fm' to the leaf's own Fm', on the dark leaf and under actinic
// light; the record carries that correction, and no other: the program's
// settings are loaded as at every start, with the controller's own Fm'
// factors of pulses without actinic light, which make good the same
// shortfall of a plain pulse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/tiff_files.h"
#include "main/file_dialogs_fixture.h"
#include "main/image_views.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/main_controls.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/settings_files.h"
#include "model/aoi.h"
#include "model/chart_store.h"
#include "model/frames.h"
#include "model/sat_curve.h"
#include "model/video_record_set.h"
#include "sim/head_files.h"
#include "sim/sim_controller.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

class ExtendedPulse : public test::ProgramFixture {
 protected:
  // The instrument's calibration of its pulse steps, which the process's
  // bench delivers into the program folder (a test's bench delivers none).
  void SetUp() override {
    std::ofstream(home_.path() / sim::kPulseStepTableName, std::ios::binary) << sim::pulseStepTableText();
  }
  void TearDown() override {
    settings_.reset();
    ProgramFixture::TearDown();
  }

  // The program on the simulated leaf, its one AOI on the healthy leaf, Fo
  // and Fm taken; the e-SP mode on.
  void startOnTheHealthyLeaf() {
    sim::BenchConfig config;
    // NPQ settles within seconds under the actinic light.
    config.leaf.npqOnSeconds = 0.6;
    config.leaf.npqOffSeconds = 0.6;
    makeProgram(config);
    // The settings as the window loads them at start, the controller's Fm'
    // factors among them.
    settings_ = std::make_unique<SettingsFiles>(program_->run(), program_->measurement().controls(),
                                                program_->corrections(), program_->aoiEditor(),
                                                program_->absMeasurement(), fileDialogs_);
    program_->programInit();
    program_->formShow();
    Program& p = *program_;
    // The simulated controller's own factors.
    for (int i = 1; i <= 10; ++i)
      ASSERT_NEAR(p.hardware().FsALoff->getFactor(i), bench_->config().controller.fmFactors[size_t(i - 1)], 0.0011);
    ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    p.controls().mlIntens.setValue(1);
    p.measurement().controls().damping.setValue(0);
    pass(1500ms);
    const sim::BenchTruth dark = bench_->truth();
    const test::Orientation o = test::LeafDiscs::orientation(p, dark);
    p.recordSet().clearRanges();
    ASSERT_TRUE(test::LeafDiscs::addDiscOnTheHealthyLeaf(p, dark, o));
    // The AOI's frame counts per count of the leaf's healthy population.
    double fm = 0, n = 0;
    for (const ThLine& l : p.recordSet().Bereich(0).lines())
      for (int x = l.X1; x <= l.X2; ++x, ++n) fm += dark.fm[o.map(uint32_t(x), uint32_t(l.Y))];
    perLeafCount_ = fm / n / dark.healthyYields.fm;
    ASSERT_EQ(make().status, RecordOutcome::Made) << "Fo, Fm";
    MainControls& mc = p.controls();
    mc.eSPBox.setChecked(true);  // the e-SP box, as a right click on "SAT-Pulse"
    ASSERT_TRUE(p.device()->eSP());
    leaf_.emplace(*bench_);
  }

  RecordOutcome make(RecordKind kind = RecordKind::FoFm) {
    RecordRoad& road = program_->recordRoad();
    std::optional<RecordOutcome> out;
    road.measureOnAt = 0;
    road.request(kind, [&](const RecordOutcome& o) { out = o; });
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
    return out.value_or(RecordOutcome{});
  }

  // The PAR the controller lights for a step of the pulse curve.
  double stepPar(int step) const {
    return sim::pulseCurveStepValue(step) * bench_->config().leaf.spParPerUnit;
  }

  // The leaf's healthy yields in the last frames lit with `par` (the
  // frames of the pulse that ended last).
  std::vector<sim::PopulationYields> litWith(double par) const {
    std::vector<sim::PopulationYields> lit;
    const auto frames = bench_->frameTruths();
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
      if (f->pulsePar == par) lit.push_back(f->healthy);
      else if (!lit.empty()) break;
    }
    return lit;
  }

  // An e-SP record with `points` points on the curve. "show e-SPs" shows
  // AOI 1's curve: the leaf's fluorescence before the pulse (at no pulse
  // light) and under each step of the curve. The record's Fm' corrected
  // lies within the instrument's resolution of the leaf's Fm', where the
  // pulse alone misses it. `carried`: the image correction's factor, which
  // the record's F and Fm' carry.
  void expectTheLeafsESPRecord(int points, double carried = 1.0) {
    Program& p = *program_;
    MeasureControls& c = p.measurement().controls();
    c.eSpN.setValue(points);
    c.eSpN.onChange();
    const RecordOutcome r = make(RecordKind::Pulse);
    ASSERT_EQ(r.status, RecordOutcome::Made) << testing::PrintToString(r);
    const VideoDataRec& d = p.recordSet().record(r.recordNo)->data;
    const double fs = fullScale();

    c.showESPs.click();
    std::vector<std::pair<double, double>> marks;
    for (const ChartItem& it : p.imageViews().eSPChart.items())
      if (it.kind == ChartItemKind::Mark) marks.emplace_back(it.x1, it.y1);
    const TSatCurve& curve = *p.device()->MTSatcurveList->Items(0);
    const int all = curve.Sequence == 2 ? 2 * curve.AnzMTPoints() : curve.AnzMTPoints();
    ASSERT_EQ(marks.size(), size_t(1 + all)) << "the Ft point and the curve's points";
    // A mark at `par` with the leaf's F `f` (in its counts), within 1 %.
    auto expectMark = [&](double par, double f, const std::string& what) {
      const double y = perLeafCount_ * f / fs;
      EXPECT_TRUE(std::any_of(marks.begin(), marks.end(),
                              [&](const auto& m) { return m.first == par && std::abs(m.second - y) < 0.01 * y; }))
          << what << ": no mark at " << par << " near " << y;
    };
    // The leaf before the pulse: the frame before its first lit frame (its
    // lit frames lie at most three unlit frames apart).
    const auto frames = bench_->frameTruths();
    size_t first = frames.size();
    for (size_t i = frames.size(), gap = 0; i-- > 0 && gap <= 3;) {
      if (frames[i].pulsePar > 0) first = i, gap = 0;
      else if (first < frames.size()) ++gap;
    }
    ASSERT_TRUE(first > 0 && first < frames.size());
    const double ft = carried * perLeafCount_ * frames[first - 1].healthy.f;
    expectMark(0, frames[first - 1].healthy.f, "Ft");
    EXPECT_NEAR(signalToMean(d.FoStr[0]), ft, 0.01 * ft) << "the record's F: the leaf's before the pulse";
    for (int k = 0; k < all; ++k) {
      const TSatCurvePoint& pt = *curve.Items(curve.AnzSTPoints() + curve.AnzFtPoints() + k);
      const std::vector<sim::PopulationYields> under = litWith(stepPar(pt.IntStep()));
      ASSERT_FALSE(under.empty()) << "step " << pt.IntStep() << " lit";
      expectMark(pt.PAR(), under.front().f, "point " + std::to_string(k + 1) + ", step " + std::to_string(pt.IntStep()));
    }

    // The leaf's Fm' during the pulse, in the AOI's frame counts.
    const double fmPrime = carried * perLeafCount_ * frames.back().healthy.fmPrime;
    const double measured = signalToMean(d.FmStr[0] - d.FmStr_corr[0]);
    const double corrected = signalToMean(d.FmStr[0]);
    EXPECT_GT(d.FmStr_corr[0], 0) << "a correction";
    // The record's Fm' frame is the pulse's alone, which stays below the
    // leaf's Fm' (under a strong actinic light by less than a count): the
    // correction makes good the rest, and nothing else does.
    EXPECT_LT(measured, fmPrime) << "the pulse alone misses the leaf's Fm'";
    EXPECT_NEAR(corrected, fmPrime, 1.0) << "Fm' corrected: within a count of the leaf's";
  }

  double perLeafCount_ = 0;
  std::optional<test::LeafWatch> leaf_;
  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<SettingsFiles> settings_;
};

TEST_F(ExtendedPulse, ItsCurveIsTheLeafsAndItsFmIsTheLeafsDarkAndUnderActinicLight) {
  startOnTheHealthyLeaf();
  Program& p = *program_;
  for (int points : {5, 9}) {
    SCOPED_TRACE("dark, " + std::to_string(points) + " points");
    pass(3s);  // the centres reopen after the pulse before
    expectTheLeafsESPRecord(points);
  }
  for (int al : {8, 11}) {
    p.controls().alIntens.setValue(al);
    p.controls().alButton.setChecked(true);
    pass(5s);
    for (int points : {5, 9}) {
      SCOPED_TRACE("actinic light " + std::to_string(al) + ", " + std::to_string(points) + " points");
      pass(2s);
      expectTheLeafsESPRecord(points);
    }
  }
  // A correction image that raises every pixel by a quarter: the record's
  // Fm' carries it, and so does its correction.
  p.controls().alButton.setChecked(false);
  const std::vector<uint16_t> quarter(kImagePixels, 16);
  saveGreyTiff16(quarter.data(), int(kImageWidth), int(kImageHeight), p.dataPath() / "CorrFrameMax.tif");
  // Chosen again: the head's correction, which its file now holds.
  Choice& corr = p.measurement().controls().imageCorrGroup;
  ASSERT_EQ(corr.index(), 3);
  corr.setIndex(0);
  corr.setIndex(3);
  pass(5s);
  SCOPED_TRACE("dark, image correction");
  expectTheLeafsESPRecord(5, 1.25);
  EXPECT_TRUE(p.formClose());
}

}  // namespace
}  // namespace zovo
