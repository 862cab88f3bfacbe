// The light and induction curves on virtual time: the program runs on the
// simulated instrument with a fake clock of its own, the pulses are
// stand-ins, and the test moves the clock and fires the curves' timers and
// the record road's steps. The end-to-end test with real pulses is
// curves_e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "fit/light_curve_fit.h"
#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/curves.h"
#include "main/induction_curve.h"
#include "main/light_curve.h"
#include "main/live_series.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/file_dialogs_fixture.h"
#include "main/main_charts.h"
#include "main/record_files.h"
#include "main/image_views.h"
#include "main/picture_pipeline.h"
#include "main/program_scripts.h"
#include "main/record_browser.h"
#include "model/light_table.h"
#include "model/series.h"
#include "model/video_record_set.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

constexpr const char* kSaveQuestion = "Save previous Record?";

TEST(LightChartScale, AxisMaximaOfPARAndETR) {
  struct Case {
    double par, etr, parMax, etrMax;
  };
  for (const Case c : {Case{2950, 49, 3000, 50}, Case{3001, 50, 3000, 100}, Case{101, 0, 200, 10},
                       Case{100, 9.99, 100, 10}, Case{0, 120, 100, 150}, Case{500, 99.5, 500, 100},
                       Case{NAN, NAN, 100, 10}}) {
    SCOPED_TRACE(testing::Message() << c.par << " " << c.etr);
    const LightChartScale s = lightChartScale(c.par, c.etr);
    EXPECT_EQ(s.parMax, c.parMax);
    EXPECT_EQ(s.etrMax, c.etrMax);
  }
}

// A yield and a PAR series as the record road fills them: one PAR point per
// record, then the record's yield a little later.
struct SeriesPair {
  CollMess par{"PAR", 0, 0, 1.0, ""};
  CollMess yield{"Yield_1", 0, 0, 1e-4, ""};
  SeriesPair() {
    par.start("01.02.24", "10:00:00");
    yield.start("01.02.24", "10:00:00");
  }
  void add(int p, double y) {
    const double t = 10.0 * (par.lastIndex() + 1);
    par.appendAt(p, t);
    yield.appendAt(int32_t(std::lround(y * Curves::kYieldScale)), t + 0.5);
  }
};

TEST(LightCurveFit, PointsKeepOnlyYieldsBetweenOneHundredthAndOneWithLightAndStopAtTheSeriesEnd) {
  SeriesPair s;
  s.add(0, 0.8);     // dropped: no light (the Fo, Fm record)
  s.add(50, 0.005);  // dropped: too small
  s.add(100, 1.0);   // dropped: 1 is not below 1
  s.add(200, 0.5);
  s.add(400, 0.3);
  s.add(600, 0.2);
  // A point count beyond the series reads no sample that is not there.
  const PlotArray a = lightCurvePoints(s.yield, s.par, 40);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[1].x, 200);
  EXPECT_NEAR(a[1].y, 0.5, 1e-9);
  EXPECT_EQ(a[3].x, 600);
  EXPECT_NEAR(a[3].y, 0.2, 1e-9);
  // The point count bounds it too.
  EXPECT_EQ(lightCurvePoints(s.yield, s.par, 4).size(), 3u);
  EXPECT_FALSE(determineLC_Parameter(s.yield, s.par, 2).fitted) << "a point count of two or less: no fit";
  const LightCurveFit two = determineLC_Parameter(s.yield, s.par, 4);
  EXPECT_FALSE(two.fitted) << "two points cannot fix three parameters";
  EXPECT_EQ(two.points, 2);
  EXPECT_TRUE(determineLC_Parameter(s.yield, s.par, 5).fitted);

  SeriesPair outside;
  for (double y : {0.0, 0.01, 1.0, 1.5}) outside.add(100, y);
  const LightCurveFit none = determineLC_Parameter(outside.yield, outside.par, 4);
  EXPECT_FALSE(none.fitted);
  EXPECT_EQ(none.points, 0);
}

TEST(LightCurveFit, RecoversAlphaAndETRmaxOfAKnownCurve) {
  // ETR = I / (a I^2 + b I + c): alpha = 1/c, ETRmax = 1 / (b + 2 sqrt(a c)).
  const double a = 2e-5, b = 0.004, c = 3.0;
  SeriesPair s;
  for (int I : {0, 50, 100, 200, 300, 450, 600, 800, 1000, 1300})
    s.add(I, 1 / (kETRFactor * (a * I * I + b * I + c)));
  const LightCurveFit f = determineLC_Parameter(s.yield, s.par, 9);
  ASSERT_TRUE(f.fitted);
  EXPECT_EQ(f.points, 9) << "PAR 0 is no point of the curve";
  EXPECT_NEAR(f.alpha, 1 / c, 0.01 / c);
  EXPECT_NEAR(f.ETRmax, 1 / (b + 2 * std::sqrt(a * c)), 0.01 / (b + 2 * std::sqrt(a * c)));
}

// The program's default light curve begins without light: the Fo, Fm record
// and the first step's record both have PAR 0. The light-curve chart counts
// on over them, and the fit takes the steps with light.
TEST(LightCurveFit, TheDefaultCurvesDarkStartDoesNotStopTheChartOrTheFit) {
  const double a = 2e-5, b = 0.004, c = 3.0;
  const auto y = [&](int I) { return 1 / (kETRFactor * (a * I * I + b * I + c)); };
  SeriesPair s;
  WinRChart chart;
  XYChartView view(chart, 0, 1.05, 500, &s.par, &s.yield, "Yield", "Yield_Chart");
  s.add(0, 0.81);  // Fo, Fm
  s.add(0, 0.79);  // step 1: no actinic light
  const int steps[] = {30, 60, 95, 140, 190, 250, 320, 400, 500, 620, 760};
  for (int I : steps) s.add(I, y(I));
  view.drawAll();
  EXPECT_EQ(view.PointCount(), 12) << "every record of the curve";
  const LightCurveFit f = determineLC_Parameter(s.yield, s.par, view.PointCount());
  ASSERT_TRUE(f.fitted);
  EXPECT_EQ(f.points, 11);
  EXPECT_NEAR(f.alpha, 1 / c, 0.01 / c);
  EXPECT_NEAR(f.ETRmax, 1 / (b + 2 * std::sqrt(a * c)), 0.01 / (b + 2 * std::sqrt(a * c)));
}

// A pulse capture that fires nothing and notes when it was started.
class StandInCapture final : public PulseCapture {
 public:
  StandInCapture(TDCAMCamera* cam, Clock& clock) : cam_(cam), clock_(clock) {}
  void start(const Request& r) override {
    startedMs.push_back(clock_.monotonicMs());
    foFm.push_back(r.FoFm);
    fAtTrigger = r.fAtTrigger;
    // F at the trigger, where asked: the live image of now.
    if (!miss && cam_ && r.fAtTrigger) cam_->storeFoStr();
    if (!miss && cam_) test::fillFmAboveF(*cam_);
    if (r.FoFm && cam_) {
      cam_->storeFo();
      cam_->storeFm();
    }
  }
  bool poll() override { return true; }
  PulseResult result() const override {
    return miss ? PulseResult::refused(PulseResult::Refusal::NotCaptured, {})
                : PulseResult::taken(fAtTrigger ? PulseResult::F::AtTrigger : PulseResult::F::Stored);
  }

  std::vector<int64_t> startedMs;
  std::vector<bool> foFm;
  bool fAtTrigger = false;
  /// The pulses are not captured.
  bool miss = false;

 private:
  TDCAMCamera* cam_;
  Clock& clock_;
};

class CurveRun : public test::ProgramFixture {
 protected:
  void begin() {
    programClock_ = &programTime_;
    start();
    ASSERT_TRUE(program_->controls().measure.checked());
    auto capture = std::make_unique<StandInCapture>(program_->camera(), programTime_);
    capture_ = capture.get();
    road().setPulseCapture(std::move(capture));
    road().measureOnAt = 0;
    dialogs_.shown.clear();
    t0_ = programTime_.monotonic();
  }
  CurveControls& cc() { return program_->curves().controls(); }
  LightCurve& lc() { return program_->curves().light(); }
  InductionCurve& ic() { return program_->curves().induction(); }
  MainControls& mc() { return program_->controls(); }
  RecordRoad& road() { return program_->recordRoad(); }
  TVideoRptSet& set() { return program_->recordSet(); }
  // Milliseconds since begin().
  int64_t nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(programTime_.monotonic() - t0_).count();
  }
  // Seconds since t0_ at which each record was asked for, rounded down.
  std::vector<int> requestSeconds() const {
    std::vector<int> s;
    for (int64_t ms : requestsMs_) s.push_back(int(ms / 1000));
    return s;
  }
  // After a timer fired: the record it asked for, made (the record itself
  // takes virtual time: the camera's waits run on the program's clock).
  void madeRecord(int64_t firedAtMs) {
    if (!road().busy()) return;
    requestsMs_.push_back(firedAtMs);
    driveRoad();
    donesMs_.push_back(nowMs());
  }
  // The clock counts from the induction curve's start.
  void fromCurveStart() { t0_ = std::chrono::milliseconds(ic().startedAtMs()); }
  // The road's steps until it is idle, each after its interval.
  void driveRoad() {
    TimerState& t = road().stepTimer();
    for (int i = 0; i < 1000 && t.enabled(); ++i) {
      programTime_.advanceMs(t.interval());
      t.fire();
    }
    ASSERT_FALSE(t.enabled()) << "the road did not end";
  }
  // A one-shot wait after its interval.
  void fireWait(TimerState& t) {
    ASSERT_TRUE(t.enabled());
    programTime_.advanceMs(t.interval());
    const int64_t at = nowMs();
    t.fire();
    madeRecord(at);
  }
  // The one-second timer at whole seconds since begin() up to `seconds`.
  void tickUntil(TimerState& timer, int seconds, const std::function<bool()>& stop = {}) {
    while (timer.enabled() && nowMs() < int64_t(seconds) * 1000) {
      const int64_t next = (nowMs() / 1000 + 1) * 1000;
      programTime_.advanceMs(next - nowMs());
      timer.fire();
      madeRecord(next);
      if (stop && stop()) return;
    }
  }

  // The program's clock, which the test moves: the curves' minutes pass at
  // once while the instrument, on its own time, stands still.
  FakeClock programTime_{FakeClock::Mode::AutoAdvance};
  StandInCapture* capture_ = nullptr;
  Clock::Duration t0_{};
  std::vector<int64_t> requestsMs_, donesMs_;
};

// ---------------------------------------------------------------- light curve

TEST_F(CurveRun, DefaultLightCurveTakesFoFmThenOneRecordPerStepTwentySecondsApart) {
  struct Case {
    uint8_t head;
    int steps;
  };
  for (const Case k : {Case{0, 12}, Case{kVedaHeadType, 11}}) {
    SCOPED_TRACE(int(k.head));
    begin();
    requestsMs_.clear();
    donesMs_.clear();
    program_->lightTable().setHeadType(k.head);
    cc().lcStart.click();
    t0_ = programTime_.monotonic();
    EXPECT_TRUE(lc().running());
    EXPECT_FALSE(cc().lcStart.enabled());
    EXPECT_FALSE(cc().icStart.enabled());
    EXPECT_FALSE(cc().lcTable.enabled());
    EXPECT_TRUE(cc().lcStop.enabled());
    EXPECT_FALSE(mc().measure.enabled());
    EXPECT_TRUE(cc().stepDisplay.visible());
    EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::LC);
    fireWait(cc().lcWait);  // the 5 s before the first record
    ASSERT_EQ(set().Anzahl(), 1);
    EXPECT_TRUE(capture_->foFm.at(0));
    ASSERT_TRUE(cc().LcurveTimer.enabled());
    tickUntil(cc().LcurveTimer, 1000);
    EXPECT_FALSE(lc().running());
    EXPECT_EQ(set().Anzahl(), 1 + k.steps);
    EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::LC);
    ASSERT_EQ(int(requestsMs_.size()), 1 + k.steps);
    EXPECT_EQ(requestsMs_[0] / 1000, 5);
    // Each step lasts 20 s from the end of the record before it.
    for (size_t i = 1; i < requestsMs_.size(); ++i) EXPECT_NEAR(requestsMs_[i] - donesMs_[i - 1], 20000, 1000) << i;
    EXPECT_FALSE(mc().measure.checked()) << "the end switches Measure off";
    EXPECT_TRUE(mc().measure.enabled());
    EXPECT_FALSE(cc().stepDisplay.visible());
    EXPECT_EQ(mc().imageType.index(), kImageF);
    program_.reset();
    runPosted();
  }
}

TEST_F(CurveRun, StepsSetTheirLightAndAStepOfMinusTwoSwitchesALOffAtFrequencyTwo) {
  begin();
  TDarovLight_Table& t = program_->lightTable();
  t.setLastStep(3);
  const int intens[] = {5, -2, 9, 4};
  const int length[] = {1, 1, 2, 0};
  for (int i = 0; i < 4; ++i) t.setIntens(i, intens[i]), t.setLength(i, length[i]);
  mc().frequency.setIndex(0);
  cc().lcStart.click();
  fireWait(cc().lcWait);
  // Step 1 (index 0).
  EXPECT_TRUE(mc().alButton.checked());
  EXPECT_EQ(mc().alIntens.value(), 5);
  EXPECT_EQ(lc().LcStepSeconds, 10);
  EXPECT_TRUE(program_->device()->AL_aktiv);
  const auto atStep = [&](int n) { return [&, n] { return cc().LC_PAR.value() == n; }; };
  tickUntil(cc().LcurveTimer, 1000, atStep(2));
  // Step 2: -2.
  EXPECT_EQ(cc().LC_PAR.value(), 2);
  EXPECT_FALSE(mc().alButton.checked());
  EXPECT_EQ(mc().alIntens.value(), 0);
  EXPECT_EQ(mc().frequency.index(), 2);
  EXPECT_FALSE(program_->device()->AL_aktiv);
  tickUntil(cc().LcurveTimer, 1000, atStep(3));
  EXPECT_EQ(cc().LC_PAR.value(), 3);
  EXPECT_EQ(lc().LcStepSeconds, 20);
  EXPECT_TRUE(mc().alButton.checked());
  EXPECT_EQ(mc().alIntens.value(), 9);
  // Its length 0 ends the curve after step 3.
  tickUntil(cc().LcurveTimer, 1000);
  EXPECT_FALSE(lc().running());
  EXPECT_EQ(set().Anzahl(), 4);
}

// A step whose pulse is not captured leaves no silent gap: the curve goes on
// and the step is said and marked in the set's comment. A full set is no
// such gap: its own warning says why, and the steps go on.
TEST_F(CurveRun, AStepWithoutItsRecordIsMarkedUnlessTheSetIsFull) {
  struct Case {
    const char* name;
    bool full;
    const char* warning;
    const char* comment;
  };
  for (const Case k : {Case{"missed", false, "Light curve step 2 not measured: Saturation pulse not captured",
                            "Light curve step 2 not measured: Saturation pulse not captured"},
                       Case{"full", true, RecordRoad::kCapacityWarning, ""}}) {
    SCOPED_TRACE(k.name);
    begin();
    TDarovLight_Table& t = program_->lightTable();
    for (int i = 0; i < 3; ++i) t.setIntens(i, 3 + i), t.setLength(i, 1);
    t.setLength(3, 0);
    cc().lcStart.click();
    fireWait(cc().lcWait);
    tickUntil(cc().LcurveTimer, 1000, [&] { return cc().LC_PAR.value() == 2; });
    ASSERT_EQ(set().Anzahl(), 2);
    if (k.full)
      set().setMemoryProbe([] { return std::optional<uint64_t>(0); });
    else
      capture_->miss = true;
    tickUntil(cc().LcurveTimer, 1000, [&] { return cc().LC_PAR.value() == 3; });
    ASSERT_TRUE(lc().running()) << "the steps go on";
    EXPECT_EQ(set().Anzahl(), 2);
    EXPECT_EQ(program_->recordHeader().get_Comment(), k.comment);
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{k.warning});
    EXPECT_EQ(dialogs_.shown.back().type, MsgType::Warning);
    capture_->miss = false;
    set().setMemoryProbe({});
    tickUntil(cc().LcurveTimer, 1000);
    EXPECT_FALSE(lc().running());
    EXPECT_EQ(set().Anzahl(), 3) << "step 3 is measured";
    program_.reset();
    runPosted();
  }
}

TEST_F(CurveRun, AFirstStepOfLengthZeroLastsOneTick) {
  begin();
  TDarovLight_Table& t = program_->lightTable();
  t.setLength(0, 0);
  cc().lcStart.click();
  fireWait(cc().lcWait);
  tickUntil(cc().LcurveTimer, 1000, [&] { return set().Anzahl() == 2; });
  ASSERT_EQ(requestsMs_.size(), 2u);
  EXPECT_LE(requestsMs_[1] - donesMs_[0], 1000) << "the first step ended at the first tick";
  EXPECT_TRUE(lc().running()) << "a length of 0 ends the curve only for a later step";
  EXPECT_EQ(cc().LC_PAR.value(), 2);
}

TEST_F(CurveRun, StopRestoresTheActinicLightOfBeforeAndSwitchesMeasureOff) {
  begin();
  MeasureControls& m = program_->measurement().controls();
  mc().alIntens.setValue(7);
  m.alDauer.setValue(5);
  mc().alButton.setChecked(false);
  mc().frequency.setIndex(1);
  cc().lcStart.click();
  EXPECT_EQ(m.alDauer.value(), 0) << "no actinic width ends a step";
  fireWait(cc().lcWait);
  tickUntil(cc().LcurveTimer, 1000, [&] { return cc().LC_PAR.value() == 3; });
  EXPECT_EQ(cc().LC_PAR.value(), 3);
  EXPECT_TRUE(mc().alButton.checked());
  cc().lcStop.click();
  EXPECT_FALSE(lc().running());
  EXPECT_EQ(mc().alIntens.value(), 7);
  EXPECT_EQ(m.alDauer.value(), 5);
  EXPECT_FALSE(mc().alButton.checked());
  EXPECT_FALSE(program_->device()->AL_aktiv);
  EXPECT_EQ(mc().frequency.index(), 1);
  EXPECT_FALSE(mc().measure.checked());
  EXPECT_FALSE(cc().LcurveTimer.enabled());
  EXPECT_FALSE(cc().lcStop.enabled());
  EXPECT_TRUE(cc().lcStart.enabled());
  EXPECT_EQ(cc().LC_PAR.value(), 0);
  const int records = set().Anzahl();
  cc().LcurveTimer.fire();
  driveRoad();
  EXPECT_EQ(set().Anzahl(), records);
}

TEST_F(CurveRun, StopWhileAStepRecordIsMadeIgnoresItsEnd) {
  begin();
  cc().lcStart.click();
  fireWait(cc().lcWait);
  programTime_.advanceMs(20000);
  cc().LcurveTimer.fire();  // step 1 ends: its record is asked for
  ASSERT_TRUE(road().busy());
  cc().lcStop.click();
  driveRoad();  // the record is made, the curve stays ended
  EXPECT_FALSE(lc().running());
  EXPECT_FALSE(cc().LcurveTimer.enabled());
  EXPECT_EQ(cc().LC_PAR.value(), 0);
}

TEST_F(CurveRun, StartWithMeasureOffSwitchesItOnAndWaitsThreeSeconds) {
  begin();
  mc().measure.setChecked(false);
  cc().lcStart.click();
  EXPECT_TRUE(mc().measure.checked());
  EXPECT_TRUE(cc().lcWait.enabled());
  EXPECT_EQ(cc().lcWait.interval(), LightCurve::kMeasureOnWaitMs);
  EXPECT_TRUE(cc().lcStop.enabled() == false) << "the curve is prepared after the wait";
  fireWait(cc().lcWait);
  EXPECT_TRUE(cc().lcStop.enabled());
  EXPECT_EQ(cc().lcWait.interval(), LightCurve::kStartWaitMs);
  // A disabled Measure box starts nothing.
  cc().lcStop.click();
  mc().measure.setEnabled(false);
  cc().lcStart.click();
  EXPECT_FALSE(lc().running());
}

TEST_F(CurveRun, RecordsFillThePARAndYieldSeriesThatTheFitReads) {
  begin();
  TDarovLight_Table& t = program_->lightTable();
  t.setLastStep(4);
  for (int i = 0; i < 5; ++i) t.setIntens(i, 4 + 3 * i), t.setLength(i, i < 4 ? 1 : 0);
  cc().lcStart.click();
  fireWait(cc().lcWait);
  tickUntil(cc().LcurveTimer, 1000);
  ASSERT_EQ(set().Anzahl(), 5);
  LiveSeries& live = program_->liveSeries();
  ASSERT_EQ(live.Yield(1).lastIndex(), 4) << "one yield per record";
  for (int j = 0; j <= 4; ++j) {
    SCOPED_TRACE(j);
    const SeriesValue y = live.Yield(1).getValue(j);
    const double recordYield = set().record(j + 1)->data.Yield[0];
    EXPECT_NEAR(y.value, std::isfinite(recordYield) ? recordYield : 0.0, 1e-4);
    // The PAR at the yield's time is the record's.
    EXPECT_EQ(live.PAR().findTime(y.time).raw, set().record(j + 1)->data.PAR);
  }
}

// "Fit" that cannot fit says why instead of doing nothing: too few records,
// or too few points with light for the set's AOIs (the other AOI numbers the
// chart shows are no AOIs of the set).
TEST_F(CurveRun, FitSaysWhyItCannotFit) {
  begin();
  lc().FitButtonClick();
  EXPECT_NE(dialogs_.find(LightCurve::kFitTooFewRecords), nullptr);
  LiveSeries& live = program_->liveSeries();
  live.PAR().start("01.02.24", "10:00:00");
  live.Yield(1).start("01.02.24", "10:00:00");
  for (int k = 0; k < 5; ++k) {
    live.PAR().appendAt(k < 4 ? 0 : 100, 10.0 * k);
    live.Yield(1).appendAt(7000, 10.0 * k + 0.5);
  }
  dialogs_.shown.clear();
  lc().FitButtonClick();
  EXPECT_TRUE(lc().lastFits().empty());
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{LightCurve::fitTooFewPoints({1})});
  EXPECT_EQ(dialogs_.texts().at(0),
            "No light curve fit for AOI 1: fewer than 3 points with PAR above 0 and Y(II) between 0.01 and 1.");
}

// ---------------------------------------------------------------- induction curve

TEST_F(CurveRun, InductionCurveWithDefaultsPulsesUnderLightToItsDurationAndStops) {
  begin();
  EXPECT_EQ(cc().IC_autoLight.text(), "Ind.Curv.");
  cc().icStart.click();
  fromCurveStart();
  EXPECT_TRUE(ic().running());
  EXPECT_FALSE(cc().icStop.enabled()) << "Stop comes at the end of the start";
  EXPECT_FALSE(cc().IC_autoLight.enabled());
  EXPECT_FALSE(program_->measurement().controls().newRecord.enabled());
  EXPECT_TRUE(program_->measurement().controls().satPulse.enabled());
  EXPECT_EQ(program_->measurement().controls().alDauer.value(), 0);
  EXPECT_TRUE(program_->liveSeries().Ft(1).isRunning());
  EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::IC);
  fireWait(cc().icWait);  // Fo, Fm
  ASSERT_EQ(set().Anzahl(), 1);
  EXPECT_FALSE(mc().alButton.checked()) << "dark during the delay";
  fireWait(cc().icWait);  // the delay
  EXPECT_TRUE(mc().alButton.checked());
  EXPECT_EQ(nowMs() / 1000, 45);
  fireWait(cc().icWait);  // the first pulse under light
  EXPECT_TRUE(cc().icStop.enabled());
  EXPECT_TRUE(cc().IcurveTimer.enabled());
  bool lightOffAt315 = false;
  tickUntil(cc().IcurveTimer, 400, [&] {
    if (nowMs() / 1000 == 315) lightOffAt315 = !mc().alButton.checked();
    return false;
  });
  EXPECT_TRUE(lightOffAt315);
  EXPECT_FALSE(ic().running());
  EXPECT_EQ(nowMs() / 1000, 325) << "the curve stops 10 s after its duration";
  std::vector<int> expected{5};
  for (int s = 47; s <= 315; s += 20) expected.push_back(s);
  EXPECT_EQ(requestSeconds(), expected);
  EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::IC);
  EXPECT_FALSE(mc().measure.checked());
  EXPECT_FALSE(program_->liveSeries().Ft(1).isRunning());
  EXPECT_TRUE(cc().icStart.enabled());
  EXPECT_EQ(mc().imageType.index(), kImageF);
}

// The camera is away when a pulse of the induction curve's clock is due: the
// curve goes on, and the missing pulse is said and marked in the set's
// comment with the time it was due; the pulses after the camera's return
// make their records.
TEST_F(CurveRun, AnInductionPulseLostWithTheCameraIsSaidAndMarkedInTheSet) {
  begin();
  TDCAMCamera& cam = *program_->camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  cc().icStart.click();
  fromCurveStart();
  fireWait(cc().icWait);  // Fo, Fm
  fireWait(cc().icWait);  // the delay
  fireWait(cc().icWait);  // the first pulse under light, at 47 s
  ASSERT_EQ(set().Anzahl(), 2);
  tickUntil(cc().IcurveTimer, 60);
  dialogs_.shown.clear();

  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
  tickUntil(cc().IcurveTimer, 70);  // the pulse due at 67 s
  ASSERT_TRUE(ic().running());
  EXPECT_EQ(set().Anzahl(), 2);
  const std::string gap = "Induction curve pulse at 67 s not measured: Camera connection lost";
  EXPECT_EQ(program_->recordHeader().get_Comment(), gap);
  const test::AnsweredDialogs::Shown* said = dialogs_.find(gap);
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->type, MsgType::Warning);

  clock_.advanceMs(5000);
  ASSERT_TRUE(runUntil([&] { return dialogs_.infoText == "Trying to reconnect..."; }));
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runUntil([&] { return !cam.cameraLost() && dialogs_.infoText == "Camera reconnected"; }));
  // A pulse waits until the frames are in step with the measuring light again.
  ASSERT_TRUE(runUntil([&] { return program_->acquisition().state().inStep(); }));
  tickUntil(cc().IcurveTimer, 110);  // the pulses at 87 and 107 s
  EXPECT_EQ(set().Anzahl(), 4);
  EXPECT_EQ(program_->recordHeader().get_Comment(), gap) << "only the lost pulse is marked";
  cc().icStop.click();
}

// The record number follows the set the induction curve starts: not the
// number the record browser showed before.
TEST_F(CurveRun, TheRecordNumberFollowsTheSetAnInductionCurveStarts) {
  begin();
  RecordBrowser& browser = program_->recordBrowser();
  browser.recordNoField.setText("13");
  cc().icStart.click();
  fromCurveStart();
  EXPECT_EQ(browser.recordNoField.text(), "0") << "a new set holds no record yet";
  fireWait(cc().icWait);  // Fo, Fm
  ASSERT_EQ(set().Anzahl(), 1);
  EXPECT_EQ(browser.recordNoField.text(), "1");
  fireWait(cc().icWait);  // the delay
  fireWait(cc().icWait);  // the first pulse under light
  ASSERT_EQ(set().Anzahl(), 2);
  EXPECT_EQ(browser.recordNoField.text(), "2");
}

// "Load Script" during an induction curve: the editor is a dialog over the
// running measurement. Measure stays on and the camera delivers, the live
// trace records what the camera measured (never a 0 it did not), and with
// no script loaded "Run" stays disabled.
TEST_F(CurveRun, LoadScriptDuringAnInductionCurveKeepsMeasuring) {
  begin();
  test::FakeDialogs scriptDialogs;
  auto scripts = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                  program_->absMeasurement(), scriptDialogs);
  cc().icStart.click();
  fromCurveStart();
  fireWait(cc().icWait);  // Fo, Fm
  RingMess& ft = program_->liveSeries().Ft(1);
  ASSERT_TRUE(ft.isRunning());
  // The trace as the capture timer keeps it, every half second.
  for (int k = 0; k < 4; ++k) {
    programTime_.advanceMs(500);
    program_->picture().captureTimer().fire();
  }
  bool measuring = false;
  std::vector<int32_t> during;
  scripts->showEditor = [&] {
    measuring = mc().measure.checked();
    // The capture timer samples while the dialog is open.
    const int32_t from = ft.lastIndex();
    for (int k = 0; k < 6; ++k) {
      programTime_.advanceMs(500);
      program_->picture().captureTimer().fire();
    }
    for (int32_t i = from + 1; i <= ft.lastIndex(); ++i) during.push_back(ft.getPoint(i).raw);
  };
  scripts->loadScript.click();
  EXPECT_TRUE(measuring) << "the dialog stopped the measurement";
  EXPECT_TRUE(mc().measure.checked());
  EXPECT_TRUE(ic().running());
  ASSERT_FALSE(during.empty());
  for (int32_t raw : during) EXPECT_GT(raw, 2048 + 20) << "a reading of 0 that was not measured";
  EXPECT_FALSE(scripts->runScript.enabled()) << "no script to run";
  EXPECT_FALSE(scripts->runButton.enabled());
  scripts.reset();
}

TEST_F(CurveRun, RecoveryPulsesComeAtIntervalsGrowingByOnePointTwoUntilNineHundredSeconds) {
  begin();
  cc().IC_autoLight.setIndex(int(InductionMode::IndRec));
  cc().icStart.click();
  fromCurveStart();
  EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::ICR);
  fireWait(cc().icWait);
  fireWait(cc().icWait);
  fireWait(cc().icWait);
  tickUntil(cc().IcurveTimer, 2000);
  EXPECT_FALSE(ic().running());
  EXPECT_EQ(nowMs() / 1000, 315 + 900);
  std::vector<int> recovery;
  for (int s : requestSeconds())
    if (s > 315) recovery.push_back(s - 315);
  EXPECT_EQ(recovery, (std::vector<int>{10, 22, 36, 53, 73, 97, 126, 161, 203, 253, 313, 385, 471, 574, 698, 847}));
  EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::ICR);
}

TEST_F(CurveRun, ManualOnAnEmptySetTakesFoFmAfterFiveSecondsWithoutDelayOrLight) {
  begin();
  cc().IC_autoLight.setIndex(int(InductionMode::Manual));
  cc().icStart.click();
  fromCurveStart();
  EXPECT_EQ(program_->recordHeader().Typ, RecordTyp::MAN);
  EXPECT_TRUE(program_->measurement().controls().satPulse.enabled()) << "online controls stay in Manual";
  fireWait(cc().icWait);
  EXPECT_EQ(set().Anzahl(), 1);
  EXPECT_EQ(requestSeconds(), std::vector<int>{5});
  EXPECT_FALSE(cc().icWait.enabled()) << "no delay wait";
  EXPECT_FALSE(cc().IcurveTimer.enabled());
  EXPECT_FALSE(mc().alButton.checked());
  EXPECT_TRUE(cc().icStop.enabled());
  EXPECT_TRUE(ic().running());
  EXPECT_TRUE(program_->liveSeries().Ft(1).isRunning());
  cc().icStop.click();
  EXPECT_FALSE(ic().running());
}

TEST_F(CurveRun, AStartWithKeptFoFmTakesNoFoFmAndSwitchesTheLightOnAtOnce) {
  begin();
  road().request(RecordKind::FoFm);
  driveRoad();
  ASSERT_EQ(set().Anzahl(), 1);
  capture_->foFm.clear();
  // "Keep Fo, Fm?" Yes.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == RecordRoad::kKeepQuestion ? kResultYes : kResultOk;
  };
  cc().icStart.click();
  fromCurveStart();
  ASSERT_GE(set().Anzahl(), 1) << "the kept Fo, Fm record stays";
  EXPECT_TRUE(mc().alButton.checked()) << "the light goes on without a wait";
  fireWait(cc().icWait);
  EXPECT_EQ(requestSeconds(), std::vector<int>{2});
  for (bool f : capture_->foFm) EXPECT_FALSE(f);
  EXPECT_TRUE(cc().IcurveTimer.enabled());
}

TEST_F(CurveRun, StopInTheLightPhaseSwitchesBothLightsAndMeasureOff) {
  begin();
  cc().icStart.click();
  fireWait(cc().icWait);
  fireWait(cc().icWait);
  fireWait(cc().icWait);
  mc().extBox.setChecked(true);
  tickUntil(cc().IcurveTimer, 100);
  ASSERT_TRUE(mc().alButton.checked());
  cc().icStop.click();
  EXPECT_FALSE(mc().alButton.checked());
  EXPECT_FALSE(mc().extBox.checked());
  EXPECT_FALSE(program_->device()->AL_aktiv);
  EXPECT_FALSE(mc().measure.checked());
  EXPECT_TRUE(mc().measure.enabled());
  EXPECT_FALSE(cc().IcurveTimer.enabled());
  EXPECT_TRUE(program_->aoiEditor().addButton.enabled());
  // A stop in the start's waits ends them too.
  mc().measure.setChecked(true);
  cc().icStart.click();
  ASSERT_TRUE(cc().icWait.enabled());
  EXPECT_FALSE(cc().icStop.enabled()) << "the button comes at the end of the start";
  ic().ICancelButtonClick();  // as the script's "Stop Induction Curve"
  EXPECT_FALSE(cc().icWait.enabled());
  EXPECT_FALSE(ic().running());
}

// "Cancel" at "Save previous Record?" lets a curve start in the set as it
// is. The light curve asks once and keeps the set's Fo and Fm (it opens with
// a pulse, and "Fo, Fm" would ask again); meanwhile it holds its controls.
// The induction curve draws the set's earlier records at their own times
// on its axis, before its start.
TEST_F(CurveRun, ACurveCancelledIntoTheSetAsksOnceAndDrawsItsEarlierRecordsAtTheirTimes) {
  begin();
  test::AnsweredFileDialogs fileDialogs;
  RecordFiles files(program_->run(), fileDialogs);  // the save question
  const auto threeRecords = [&] {
    std::vector<int64_t> doneMs;  // the program's monotonic ms
    const int64_t from = nowMs();
    for (int at : {0, 20, 33}) {
      programTime_.advanceMs(std::max<int64_t>(0, from + at * 1000 - nowMs()));
      road().request(at == 0 ? RecordKind::FoFm : RecordKind::Pulse);
      driveRoad();
      doneMs.push_back(programTime_.monotonicMs());
    }
    EXPECT_EQ(set().Anzahl(), 3);
    programTime_.advanceMs(60'000);
    return doneMs;
  };
  int questions = 0;
  dialogs_.answer = [&questions](const test::AnsweredDialogs::Shown& s) {
    if (s.text != kSaveQuestion) return kResultOk;
    ++questions;
    return kResultCancel;
  };

  threeRecords();
  capture_->foFm.clear();
  cc().lcStart.click();
  EXPECT_EQ(questions, 1);
  ASSERT_EQ(set().Anzahl(), 3) << "the set stays";
  EXPECT_FALSE(road().Fm_messen);
  for (Action* a : {&program_->measurement().controls().satPulse, &program_->measurement().controls().fmButton,
                    &program_->measurement().controls().newRecord})
    EXPECT_FALSE(a->enabled()) << "the curve holds its controls";
  fireWait(cc().lcWait);
  EXPECT_EQ(questions, 1) << "asked once";
  ASSERT_EQ(set().Anzahl(), 4) << "the curve's first record in the set";
  EXPECT_EQ(capture_->foFm, std::vector<bool>{false}) << "a pulse: the set's Fo and Fm stay";
  cc().lcStop.click();

  // The induction curve, in a new set of three records.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return kResultNo; };
  road().NewRecordButtonClick();
  mc().measure.setChecked(true);
  const std::vector<int64_t> doneMs = threeRecords();
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == kSaveQuestion ? kResultCancel : kResultOk;
  };
  cc().icStart.click();
  ASSERT_EQ(set().Anzahl(), 3);
  std::vector<double> xs;
  for (const ChartItem& i : program_->kineticsChart().items())
    if (i.kind == ChartItemKind::Mark && i.cls > 1 && std::find(xs.begin(), xs.end(), i.x1) == xs.end())
      xs.push_back(i.x1);
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 3u) << "one x per record";
  for (size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(xs[k], double(doneMs[k] - ic().startedAtMs()) / 1000, 1.5)
        << "record " << k + 1 << " was taken " << (ic().startedAtMs() - doneMs[k]) / 1000 << " s before the curve";
}

// A light curve leaves the kinetic chart's Ft box off with its set; an
// induction curve that starts in that set ("Cancel" at "Save previous
// Record?") records the AOIs' Ft all the same, and its box is on as in a
// new set.
TEST_F(CurveRun, AnInductionCurveInALightCurvesSetShowsItsFtCurves) {
  begin();
  test::AnsweredFileDialogs fileDialogs;
  RecordFiles files(program_->run(), fileDialogs);  // the save question
  Toggle& ft = program_->charts().Fcheck;
  cc().lcStart.click();
  fireWait(cc().lcWait);
  tickUntil(cc().LcurveTimer, 1000, [&] { return cc().LC_PAR.value() == 2; });
  cc().lcStop.click();
  const int records = set().Anzahl();
  ASSERT_GE(records, 2);
  ASSERT_FALSE(ft.enabled());
  ASSERT_FALSE(ft.checked());

  dialogs_.shown.clear();
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == kSaveQuestion ? kResultCancel : kResultOk;
  };
  cc().icStart.click();
  fireWait(cc().icWait);  // Measure on, 3 s
  ASSERT_NE(dialogs_.find(kSaveQuestion), nullptr);
  ASSERT_TRUE(ic().running());
  EXPECT_EQ(set().Anzahl(), records) << "the curve runs into the set";
  EXPECT_TRUE(ft.enabled());
  EXPECT_TRUE(ft.checked());
}

// The light-curve page's second chart names what it shows in a live curve:
// "PS" once "PS" is chosen, through the curve's records, and "ETR" again.
TEST_F(CurveRun, TheSecondLightChartIsTitledByTheKindItShows) {
  begin();
  cc().lcStart.click();
  runPosted();  // the window's work of the start, in the 5 s before the first record
  fireWait(cc().lcWait);
  MainCharts& charts = program_->charts();
  const auto kind = [this] {
    const std::string& t = program_->etrChart().title();
    return t.substr(0, t.find(' '));
  };
  ASSERT_EQ(kind(), "ETR") << program_->etrChart().title();
  const std::string when = program_->etrChart().title().substr(3);
  charts.lightMode.setIndex(2);
  EXPECT_EQ(program_->etrChart().title(), "PS" + when);
  const int records = set().Anzahl();
  tickUntil(cc().LcurveTimer, 30);
  ASSERT_GT(set().Anzahl(), records);
  EXPECT_EQ(kind(), "PS") << "after the next step's record";
  charts.lightMode.setIndex(1);
  EXPECT_EQ(program_->etrChart().title(), "ETR" + when);
  cc().lcStop.click();
}

TEST_F(CurveRun, TheRecordTypeFollowsTheModeText) {
  EXPECT_EQ(inductionRecordTyp("Ind.Curv."), RecordTyp::IC);
  EXPECT_EQ(inductionRecordTyp("Ind.+Rec."), RecordTyp::ICR);
  EXPECT_EQ(inductionRecordTyp("Manual"), RecordTyp::MAN);
  EXPECT_EQ(inductionRecordTyp(""), RecordTyp::UNKNOWN);
  EXPECT_EQ(inductionRecordTyp("manual"), RecordTyp::UNKNOWN);
}

TEST_F(CurveRun, TheCountdownBlinksWhileItCounts) {
  begin();
  cc().icStart.click();
  InductionCurve& i = ic();
  mc().nextLabels[0].setText("0:05");
  i.blinkClock();
  EXPECT_TRUE(cc().clockGreen.checked());
  i.blinkClock();
  EXPECT_FALSE(cc().clockGreen.checked());
  i.blinkClock();
  EXPECT_TRUE(cc().clockGreen.checked());
  mc().nextLabels[0].setText("0:00");
  i.blinkClock();
  EXPECT_FALSE(cc().clockGreen.checked());
  i.blinkClock();
  EXPECT_FALSE(cc().clockGreen.checked());
}

TEST_F(CurveRun, ScriptCommandsReachBothCurves) {
  begin();
  ScriptCommandBindings b;
  program_->events().bindScriptCommands(b);
  const std::vector<std::string> missing = b.unbound();
  for (const char* name : {"IC_autoLight", "WMStartLightCurve", "WMStartInductionCurve", "WMStopInductionCurve"})
    EXPECT_EQ(std::count(missing.begin(), missing.end(), name), 0) << name;
  ASSERT_EQ(b.IC_autoLight, &cc().IC_autoLight);
  b.WMStartLightCurve();
  EXPECT_EQ(mc().screenPage.index(), int(ScreenPage::LightCurve));
  EXPECT_TRUE(lc().running());
  cc().lcStop.click();
  mc().measure.setChecked(true);
  b.WMStartInductionCurve();
  EXPECT_EQ(mc().screenPage.index(), int(ScreenPage::Kinetics));
  EXPECT_TRUE(ic().running());
  mc().screenPage.setIndex(int(ScreenPage::Image));
  b.WMStopInductionCurve();
  EXPECT_EQ(mc().screenPage.index(), int(ScreenPage::Kinetics));
  EXPECT_FALSE(ic().running());
}

}  // namespace
}  // namespace zovo
