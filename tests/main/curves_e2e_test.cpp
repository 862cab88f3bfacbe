// The light and induction curves end to end on the simulated instrument,
// with real pulses: the program's clock runs with the instrument's but can
// jump ahead between pulses, so that the curves' minutes pass in seconds of
// the instrument's time, where the leaf (with fast kinetics) and the camera
// run. The light
// curve's fit agrees with the same fit of the leaf's true yields at the same
// steps; the induction curve's NPQ rises under light and relaxes in the
// recovery as the leaf's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/camera_api.h"
#include "main/curves.h"
#include "main/induction_curve.h"
#include "main/jump_clock.h"
#include "main/light_curve.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/file_dialogs_fixture.h"
#include "main/program_fixture.h"
#include "main/record_files.h"
#include "model/aoi.h"
#include "model/light_table.h"
#include "model/series.h"
#include "model/video_record_set.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

class CurvesEndToEnd : public test::ProgramFixture {
 protected:
  static constexpr int kDiameter = 24;

  // The leaf's NPQ builds up and relaxes with these time constants (seconds
  // of the instrument's time).
  void startOn(double npqOnSeconds, double npqOffSeconds) {
    sim::BenchConfig config;
    config.leaf.npqOnSeconds = npqOnSeconds;
    config.leaf.npqOffSeconds = npqOffSeconds;
    programClock_ = &programTime_;
    start(std::move(config));
    Program& p = *program_;
    ASSERT_TRUE(p.controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    p.controls().mlIntens.setValue(1);
    pass(1500ms);
    placeHealthyAoi();
  }

  // One AOI on the healthy part of the leaf, wherever the image shows it.
  void placeHealthyAoi() {
    const sim::BenchTruth t = bench_->truth();
    auto fvfm = [&](size_t i) { return t.fm[i] > 0 ? (t.fm[i] - t.fo[i]) / t.fm[i] : 0.0; };
    auto inside = [&](size_t i) { return t.leaf[i] && fvfm(i) >= 0.795 && fvfm(i) <= 0.805; };
    // The image as the camera shows it, against the truth in four orientations.
    FrameBuffer live;
    program_->camera()->currentFrame(Frametyp::diff, live);
    int bestK = 0;
    double bestSum = -1;
    auto map = [](int k, uint32_t x, uint32_t y) {
      return size_t(k & 1 ? kImageWidth - 1 - x : x) + size_t(k & 2 ? kImageHeight - 1 - y : y) * kImageWidth;
    };
    for (int k = 0; k < 4; ++k) {
      double sum = 0;
      for (uint32_t y = 0; y < kImageHeight; y += 2)
        for (uint32_t x = 0; x < kImageWidth; x += 2) sum += (*live)[map(k, x, y)] * t.fo[size_t(x) + size_t(y) * t.width];
      if (sum > bestSum) bestSum = sum, bestK = k;
    }
    const int r = kDiameter / 2 + 3;
    for (int y = int(t.height) / 2; y < int(t.height) - r; y += 2)
      for (int x = int(t.width) / 2; x < int(t.width) - r; x += 2) {
        for (int side = -1; side <= 1; side += 2) {
          const int px = x, py = side < 0 ? int(t.height) - y : y;
          if (py < r || px < r) continue;
          bool pure = true;
          for (int dy = -r; dy <= r && pure; ++dy)
            for (int dx = -r; dx <= r && pure; ++dx) pure = inside(size_t(px + dx) + size_t(py + dy) * t.width);
          if (!pure) continue;
          const size_t i = map(bestK, uint32_t(px), uint32_t(py));
          TVideoRptSet& set = program_->recordSet();
          set.clearRanges();
          std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
          static_cast<TBCir&>(*c).setDiameter(kDiameter);
          c->addPoint(int(i % kImageWidth), int(i / kImageWidth));
          ASSERT_TRUE(set.addRange(c));
          return;
        }
      }
    FAIL() << "no healthy area";
  }

  RecordRoad& road() { return program_->recordRoad(); }
  CurveControls& cc() { return program_->curves().controls(); }

  // The road's steps on the instrument's time until it is idle.
  void driveRoad() {
    TimerState& t = road().stepTimer();
    for (int i = 0; i < 20000 && t.enabled(); ++i) {
      pass(std::chrono::milliseconds(std::min(t.interval(), 2)));
      t.fire();
    }
    ASSERT_FALSE(t.enabled()) << "the road did not end";
  }
  // A second of the program's time passes in `real` of the instrument's
  // time: the refresh (which reads the PAR) and one tick of the timer;
  // `beforePulse` runs when the tick asked for a record, before it is made.
  // `truth` reads the leaf before the tick; `pulse` keeps it when the tick
  // asked for a record, `after` runs when that record is made.
  void second(TimerState& timer, std::chrono::milliseconds real, const std::function<void()>& truth,
              const std::function<void()>& pulse, const std::function<void()>& after = [] {}) {
    programTime_.jump(1s - real);
    pass(real);
    program_->updatePicture();
    truth();
    timer.fire();
    if (!road().busy()) return;
    pulse();
    driveRoad();
    after();
  }
  // A one-shot wait: its time jumped over but for `real`, which passes.
  void passWait(TimerState& t, std::chrono::milliseconds real, const std::function<void()>& truth = [] {},
                const std::function<void()>& pulse = [] {}, const std::function<void()>& after = [] {}) {
    ASSERT_TRUE(t.enabled());
    pass(real);
    programTime_.jump(std::max(std::chrono::milliseconds(t.interval()) - real, std::chrono::milliseconds(0)));
    program_->updatePicture();
    truth();
    t.fire();
    if (!road().busy()) return;
    pulse();
    driveRoad();
    after();
  }

  test::JumpClock programTime_{clock_};
};

// The program's default table: a first step without light, then eleven
// steps of rising light, 20 s each.
TEST_F(CurvesEndToEnd, DefaultLightCurveFitAgreesWithTheFitOfTheLeafsTrueYields) {
  startOn(0.3, 0.3);
  Program& p = *program_;
  ASSERT_EQ(p.lightTable().getIntens(0), 0);

  // The truth just before each record: the healthy population's Y(II) and
  // the PAR on the sample.
  CollMess truePar("PAR", 0, 0, 1.0, ""), trueYield("Yield_1", 0, 0, 1e-4, "");
  truePar.start("01.02.24", "10:00:00");
  trueYield.start("01.02.24", "10:00:00");
  sim::BenchTruth now;
  const auto readTruth = [&] { now = bench_->truth(); };
  const auto takeTruth = [&] {
    const sim::BenchTruth& t = now;
    const sim::PopulationYields& y = t.healthyYields;
    const double yield = (y.fmPrime - y.f) / y.fmPrime;
    const double time = truePar.lastIndex() + 1.0;
    truePar.appendAt(int32_t(std::lround(t.light.actinicPar)), time);
    trueYield.appendAt(int32_t(std::lround(yield * Curves::kYieldScale)), time + 0.5);
  };

  cc().lcStart.click();
  ASSERT_TRUE(p.curves().light().running());
  passWait(cc().lcWait, 1500ms, readTruth, takeTruth);  // 5 s after "New Record", then Fo, Fm
  ASSERT_TRUE(cc().LcurveTimer.enabled());
  for (int s = 0; s < 400 && p.curves().light().running(); ++s) second(cc().LcurveTimer, 100ms, readTruth, takeTruth);
  ASSERT_FALSE(p.curves().light().running());
  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 13);
  ASSERT_EQ(trueYield.lastIndex(), 12);
  EXPECT_EQ(p.recordHeader().Typ, RecordTyp::LC);
  EXPECT_EQ(set.record(2)->data.PAR, 0) << "the first step has no light";
  for (int j = 4; j <= 13; ++j) {
    SCOPED_TRACE(j);
    EXPECT_GT(set.record(j)->data.PAR, set.record(j - 1)->data.PAR) << "the PAR rises step by step";
  }

  cc().lcFit.click();
  ASSERT_FALSE(p.curves().light().lastFits().empty());
  const LightCurveFit& measured = p.curves().light().lastFits().front();
  const LightCurveFit truth = determineLC_Parameter(trueYield, truePar, p.liveSeries().yieldView().PointCount());
  ASSERT_TRUE(measured.fitted);
  ASSERT_TRUE(truth.fitted);
  EXPECT_EQ(measured.points, 11) << "the steps with light";
  EXPECT_EQ(measured.points, truth.points);
  // The measured yields lie about 0.02 below the leaf's (its Fv/Fm 0.78
  // against 0.80), a few per cent of the small yields at the top of the
  // curve, where ETRmax comes from.
  EXPECT_NEAR(measured.alpha, truth.alpha, 0.05 * truth.alpha);
  EXPECT_NEAR(measured.ETRmax, truth.ETRmax, 0.10 * truth.ETRmax);
  EXPECT_GT(truth.ETRmax, 0);
  EXPECT_TRUE(dialogs_.texts().empty()) << dialogs_.texts().front();
}

// The camera goes away while a step runs and comes back during the next:
// the step whose pulse came while it was away has no record, and that gap is
// said and marked in the set's comment (which the record file keeps); the
// steps before and after it are measured as usual.
TEST_F(CurvesEndToEnd, ALightCurveStepLostWithTheCameraIsSaidAndMarkedInTheSet) {
  startOn(0.3, 0.3);
  Program& p = *program_;
  TDarovLight_Table& table = p.lightTable();
  // Four steps of 10 s under rising light, then the end.
  for (int i = 0; i < 4; ++i) {
    table.setIntens(i, 2 + 3 * i);
    table.setLength(i, 1);
  }
  table.setLength(4, 0);
  TDCAMCamera& cam = *p.camera();
  LightCurve& lc = p.curves().light();

  cc().lcStart.click();
  passWait(cc().lcWait, 1500ms);  // Fo, Fm
  ASSERT_EQ(p.recordSet().Anzahl(), 1);
  // The user's comment on the curve's set.
  p.charts().rptComment.setText("leaf 7");
  ASSERT_EQ(p.recordHeader().get_Comment(), "leaf 7");
  const auto tick = [&] { second(cc().LcurveTimer, 100ms, [] {}, [] {}); };
  // Step 1's record; step 2 runs for a few seconds.
  for (int s = 0; s < 40 && cc().LC_PAR.value() < 2; ++s) tick();
  ASSERT_EQ(p.recordSet().Anzahl(), 2);
  for (int s = 0; s < 3; ++s) tick();
  dialogs_.shown.clear();

  // The camera goes; step 2 ends while it is away.
  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
  for (int s = 0; s < 20 && cc().LC_PAR.value() < 3; ++s) tick();
  ASSERT_EQ(cc().LC_PAR.value(), 3) << "the curve went on to step 3";
  EXPECT_EQ(p.recordSet().Anzahl(), 2) << "no record from a camera that is away";
  const std::string gap = "Light curve step 2 not measured: Camera connection lost";
  EXPECT_EQ(p.recordHeader().get_Comment(), "leaf 7; " + gap);
  EXPECT_EQ(p.charts().rptComment.text(), p.recordHeader().get_Comment()) << "the page's comment shows it";
  const test::AnsweredDialogs::Shown* said = dialogs_.find(gap);
  ASSERT_NE(said, nullptr) << "the run says so";
  EXPECT_EQ(said->kind, "timed");
  EXPECT_EQ(said->type, MsgType::Warning);

  // The camera comes back during step 3; live measuring resumes.
  clock_.advanceMs(5000);
  ASSERT_TRUE(runUntil([&] { return dialogs_.infoText == "Trying to reconnect..."; }));
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runUntil([&] { return !cam.cameraLost() && dialogs_.infoText == "Camera reconnected"; }));
  clock_.advanceMs(TVimbaAPIstatic::kReconnectedShownMs);
  const uint64_t until = p.acquisition().state().framesTaken() + 40;
  ASSERT_TRUE(runUntil([&] { return p.acquisition().state().framesTaken() >= until; }));

  for (int s = 0; s < 60 && lc.running(); ++s) tick();
  ASSERT_FALSE(lc.running());
  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 4) << "Fo, Fm and steps 1, 3 and 4";
  EXPECT_GT(set.record(4)->data.PAR, set.record(3)->data.PAR);
  EXPECT_GT(set.record(3)->data.PAR, set.record(2)->data.PAR) << "step 3's record under step 3's light";
  EXPECT_EQ(p.recordHeader().get_Comment(), "leaf 7; " + gap) << "one gap, marked once";
  int gaps = 0;
  for (const std::string& t : dialogs_.texts()) gaps += t.find("not measured") != std::string::npos;
  EXPECT_EQ(gaps, 1);

  // The record file keeps the mark with the set.
  test::AnsweredFileDialogs fileDialogs;
  RecordFiles files(p.run(), fileDialogs);
  const std::filesystem::path file = home_.path() / "gap.xzvk";
  ASSERT_TRUE(files.saveAs(file.string()));
  set.newSet(&p.recordHeader(), TsetTyp::OnlineSet, false);
  p.recordHeader().set_Comment("");
  ASSERT_TRUE(files.loadFile(file, RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(set.Anzahl(), 4);
  EXPECT_EQ(p.recordHeader().get_Comment(), "leaf 7; " + gap);
}

TEST_F(CurvesEndToEnd, InductionCurveNpqRisesUnderLightAndRelaxesInTheRecovery) {
  startOn(0.8, 8);
  Program& p = *program_;
  cc().IC_delay.setValue(10);
  cc().IC_width.setValue(20);
  cc().IC_duration.setValue(60);
  cc().IC_autoLight.setIndex(int(InductionMode::IndRec));
  p.controls().alIntens.setValue(12);
  // The leaf's NPQ just before and just after each record: the pulse lies
  // between.
  std::vector<double> trueNpq, trueAfter;
  double now = 0;
  const auto readTruth = [&] { now = bench_->psiiState(sim::LeafModel::kHealthy).npq; };
  const auto takeTruth = [&] { trueNpq.push_back(now); };
  const auto takeAfter = [&] { trueAfter.push_back(bench_->psiiState(sim::LeafModel::kHealthy).npq); };

  cc().icStart.click();
  passWait(cc().icWait, 1500ms, readTruth, takeTruth, takeAfter);  // Fo, Fm at 5 s
  passWait(cc().icWait, 0ms);                           // the delay: the light goes on
  ASSERT_TRUE(p.controls().alButton.checked());
  passWait(cc().icWait, 1500ms, readTruth, takeTruth, takeAfter);  // the first pulse under light
  ASSERT_TRUE(cc().IcurveTimer.enabled());
  // The light phase and the recovery up to its sixth pulse (157 s).
  for (int s = 0; s < 160 && p.curves().induction().running() && trueNpq.size() < 10; ++s)
    second(cc().IcurveTimer, 150ms, readTruth, takeTruth, takeAfter);
  cc().icStop.click();
  EXPECT_FALSE(p.controls().measure.checked());
  EXPECT_FALSE(p.controls().alButton.checked());

  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 10);  // Fo, Fm; 17, 37, 57 s under light; 70, 82, 96, 113, 133, 157 s
  ASSERT_EQ(trueNpq.size(), 10u);
  ASSERT_EQ(trueAfter.size(), 10u);
  std::vector<double> npq;
  for (int j = 1; j <= 10; ++j) npq.push_back(set.record(j)->data.NPQ[0] * 4);
  for (size_t j = 1; j < npq.size(); ++j) {
    SCOPED_TRACE(j);
    const double lo = std::min(trueNpq[j], trueAfter[j]), hi = std::max(trueNpq[j], trueAfter[j]);
    const double tolerance = 0.03 + 0.05 * hi;
    EXPECT_GE(npq[j], lo - tolerance) << "the record's NPQ is the leaf's";
    EXPECT_LE(npq[j], hi + tolerance) << "the record's NPQ is the leaf's";
  }
  EXPECT_EQ(npq[0], 0);
  for (size_t j = 1; j <= 3; ++j) EXPECT_GT(npq[j], 0.5) << j << ": NPQ rises under the light";
  for (size_t j = 4; j < npq.size(); ++j) EXPECT_LT(npq[j], npq[j - 1]) << j << ": NPQ relaxes in the dark";
  EXPECT_LT(npq.back(), 0.3 * npq[3]);
  EXPECT_EQ(p.recordHeader().Typ, RecordTyp::ICR);
}

}  // namespace
}  // namespace zovo
