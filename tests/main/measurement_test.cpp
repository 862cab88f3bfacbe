// The measurement control and the record-making road on the simulated
// instrument: which requests make a record, their numbers and values, the
// guard against overlapping pulses, the pulse series, the clock, the light
// timers, the battery and charger warnings, the settings summary, the
// correction-factor dialogs, the push button and the light calibration.
// The pulse itself is a stand-in here (the end-to-end test takes real ones);
// the road's and the timers' steps are fired by the test.
#include <gtest/gtest.h>

#include <optional>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/corrections.h"
#include "main/head_choice.h"
#include "main/light_calibration.h"
#include "main/main_charts.h"
#include "main/program_scripts.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/pulse_average.h"
#include "main/record_road.h"
#include "main/settings_summary.h"
#include "model/aoi.h"
#include "model/par_sensor.h"
#include "model/video_record_set.h"
#include "platform/ini_file.h"

namespace zovo {
namespace {

// A pulse capture that fires nothing: it answers as the test says, and
// stores Fo and Fm for the Fo, Fm pulse as the real capture does.
class StandInCapture final : public PulseCapture {
 public:
  explicit StandInCapture(TDCAMCamera* cam) : cam_(cam) {}
  void start(const Request& r) override {
    ++started;
    ++running;
    maxRunning = std::max(maxRunning, running);
    last = r;
    // F at the trigger, where asked: the live image of now.
    if (capture && cam_ && r.fAtTrigger) cam_->storeFoStr();
    if (capture && cam_) test::fillFmAboveF(*cam_);
    if (r.FoFm && capture && cam_) {
      cam_->storeFo();
      cam_->storeFm();
    }
    if (onStart) onStart();
  }
  bool poll() override {
    if (hold) return false;
    if (running > 0) --running;
    return true;
  }
  PulseResult result() const override {
    return capture ? PulseResult::taken(last.fAtTrigger ? PulseResult::F::AtTrigger : PulseResult::F::Stored)
                   : PulseResult::refused(PulseResult::Refusal::NotCaptured, {});
  }

  int started = 0, running = 0, maxRunning = 0;
  bool capture = true;
  bool hold = false;
  Request last;
  /// What the pulse leaves on the camera besides (its saturation marks).
  std::function<void()> onStart;

 private:
  TDCAMCamera* cam_;
};

class CorrectionDialogsSpy final : public CorrectionDialogs {
 public:
  struct Real {
    std::string caption;
    double minimum, maximum, actionValue;
  };
  std::optional<double> inputReal(const std::string& caption, double, double minimum, double maximum,
                                  const std::string&, const std::string&, double actionValue) override {
    reals.push_back({caption, minimum, maximum, actionValue});
    return answer;
  }
  std::optional<int> inputInteger(const std::string&, int, int, int) override { return std::nullopt; }
  std::vector<Real> reals;
  std::optional<double> answer;
};

class Measurement : public test::ProgramFixture {
 protected:
  void begin(sim::BenchConfig config = {}) {
    start(std::move(config));
    ASSERT_TRUE(program_->controls().measure.checked());
    auto capture = std::make_unique<StandInCapture>(program_->camera());
    capture_ = capture.get();
    road().setPulseCapture(std::move(capture));
    road().measureOnAt = 0;  // no settling wait of the live image here
    dialogs_.shown.clear();
  }
  MeasurementControl& mc() { return program_->measurement(); }
  MeasureControls& c() { return mc().controls(); }
  RecordRoad& road() { return program_->recordRoad(); }
  Corrections& corrections() { return program_->corrections(); }
  TVideoRptSet& set() { return program_->recordSet(); }
  // Runs the road's steps until it is idle.
  void drive() {
    road().measureOnAt = 0;
    TimerState& t = road().stepTimer();
    for (int i = 0; i < 10000 && t.enabled(); ++i) t.fire();
    ASSERT_FALSE(t.enabled()) << "the road did not end";
  }
  // One request to its end; its outcome.
  RecordOutcome make(RecordKind kind) {
    std::optional<RecordOutcome> out;
    road().request(kind, [&](const RecordOutcome& o) { out = o; });
    drive();
    EXPECT_TRUE(out.has_value());
    return out.value_or(RecordOutcome{});
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& s : dialogs_.shown) n += s.text == text;
    return n;
  }

  StandInCapture* capture_ = nullptr;
};

TEST_F(Measurement, MeasureOffMakesNoRecordWhateverAsks) {
  begin();
  program_->controls().measure.setChecked(false);
  for (RecordKind k : {RecordKind::Pulse, RecordKind::FtOnly, RecordKind::FoFm}) {
    EXPECT_EQ(make(k).status, RecordOutcome::MeasureOff);
  }
  c().satPulse.setEnabled(true);
  road().beforeSP_ButtonClick();
  drive();
  EXPECT_EQ(set().Anzahl(), 0);
  EXPECT_EQ(capture_->started, 0);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(Measurement, TheKineticsChartDoesNotZoomWhileARecordIsMade) {
  begin();
  const Toggle& zoom = program_->charts().quenchZoom;
  std::optional<RecordOutcome> out;
  road().request(RecordKind::Pulse, [&](const RecordOutcome& o) { out = o; });
  ASSERT_TRUE(road().busy());
  EXPECT_FALSE(zoom.checked());
  drive();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->status, RecordOutcome::Made);
  EXPECT_TRUE(zoom.checked());
  // A road that ends without a record gives the mouse back too.
  capture_->capture = false;
  EXPECT_EQ(make(RecordKind::Pulse).status, RecordOutcome::PulseMissed);
  EXPECT_TRUE(zoom.checked());
}

TEST_F(Measurement, FoFmThenPulsesAreNumberedFromOneWithThePulsesOwnWidths) {
  begin();
  c().fmSpDauer.setValue(10);
  program_->controls().pulseWidth.setValue(6);
  const RecordOutcome first = make(RecordKind::FoFm);
  ASSERT_EQ(first.status, RecordOutcome::Made);
  EXPECT_EQ(first.recordNo, 1);
  EXPECT_TRUE(capture_->last.FoFm);
  EXPECT_EQ(capture_->last.frames, 10);
  EXPECT_FALSE(c().fmButton.enabled()) << "Fo, Fm is taken";
  EXPECT_FALSE(program_->recordRoad().Fm_messen);
  EXPECT_EQ(make(RecordKind::Pulse).recordNo, 2);
  EXPECT_FALSE(capture_->last.FoFm);
  EXPECT_EQ(capture_->last.frames, 6);
  EXPECT_EQ(set().Anzahl(), 2);
  EXPECT_EQ(set().record(2)->data.No, 2);
  EXPECT_TRUE(program_->recordRoad().RecordHeaderWritten);
  EXPECT_EQ(program_->recordHeader().get_Settings(), c().settingsLabel.text());
}

TEST_F(Measurement, ANewSetThatKeepsFoFmStartsItsRecordsAtTwo) {
  begin();
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  ASSERT_EQ(make(RecordKind::Pulse).recordNo, 2);
  ASSERT_TRUE(program_->camera()->validFm());
  // "New Record": the keep question answered Yes (the save question too).
  ASSERT_TRUE(road().NewRecordButtonClick());
  EXPECT_NE(dialogs_.find(RecordRoad::kKeepQuestion), nullptr);
  ASSERT_TRUE(road().keepFoFm);
  EXPECT_EQ(set().Anzahl(), 1) << "the kept first record stays";
  EXPECT_EQ(make(RecordKind::Pulse).recordNo, 2);
  // Answered No: the next set starts at 1 again.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == RecordRoad::kKeepQuestion ? kResultNo : kResultYes;
  };
  ASSERT_TRUE(road().NewRecordButtonClick());
  EXPECT_FALSE(road().keepFoFm);
  EXPECT_EQ(set().Anzahl(), 0);
  EXPECT_EQ(make(RecordKind::Pulse).recordNo, 1);
}

// A record whose pulse frames reached the top of the camera's range inside
// an AOI (where the capture took them: no more than the AOI's values hold)
// is warned of, as its pixels there may be wrong; marks outside the AOIs and
// an Ft record (no pulse) are not.
TEST_F(Measurement, APulseClippedInsideAnAoiIsWarnedOf) {
  begin();
  set().clearRanges();
  std::unique_ptr<TBereich> circle = std::make_unique<TBCir>();
  static_cast<TBCir&>(*circle).setDiameter(40);
  circle->addPoint(320, 240);
  ASSERT_TRUE(set().addRange(circle));
  TBereich& aoi = set().Bereich(0);
  TDCAMCamera& cam = *program_->camera();
  // Marks at every pixel for which `at` holds.
  const auto marking = [&cam](std::function<bool(int x, int y)> at) {
    return [&cam, at] {
      cam.SpSatFrame = newFrame();
      cam.SpSatCount = 0;
      for (int y = 0; y < int(kImageHeight); ++y)
        for (int x = 0; x < int(kImageWidth); ++x)
          if (at(x, y)) (*cam.SpSatFrame)[size_t(x) + size_t(y) * kImageWidth] = 1, ++cam.SpSatCount;
    };
  };
  int firstInside = -1;
  for (int x = 0; x < int(kImageWidth) && firstInside < 0; ++x)
    if (aoi.isInside(x, 240)) firstInside = x;
  ASSERT_GE(firstInside, 0);
  const struct {
    const char* what;
    std::function<bool(int, int)> at;
    RecordKind kind;
    bool warned;
  } cases[] = {
      {"the Fo, Fm pulse", [&](int x, int y) { return x == firstInside && y == 240; }, RecordKind::FoFm, true},
      {"one pixel in it", [&](int x, int y) { return x == firstInside && y == 240; }, RecordKind::Pulse, true},
      {"outside the AOI", [&](int x, int y) { return !aoi.isInside(x, y); }, RecordKind::Pulse, false},
      {"an Ft record", [&](int x, int y) { return aoi.isInside(x, y); }, RecordKind::FtOnly, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    capture_->onStart = marking(c.at);
    if (c.kind == RecordKind::FtOnly) marking(c.at)();  // as the last pulse left them
    dialogs_.shown.clear();
    const int before = set().Anzahl();
    const RecordOutcome r = make(c.kind);
    EXPECT_EQ(r.status, RecordOutcome::Made);
    EXPECT_EQ(set().Anzahl(), before + 1);
    EXPECT_EQ(count(RecordRoad::kSaturationWarning), c.warned ? 1 : 0);
    EXPECT_FALSE(cam.SatWarning);
  }
  // Without dialogs nothing is shown.
  program_->NoDialog = true;
  capture_->onStart = marking([&](int x, int y) { return x == firstInside && y == 240; });
  dialogs_.shown.clear();
  EXPECT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  EXPECT_EQ(count(RecordRoad::kSaturationWarning), 0);
}

// What a user who measures sees follow the records: the kinetics chart (the
// first record drawn whole with the set's title, each further one added),
// the light-curve charts, the report grid on its page, the record series of
// the set; a factor change redraws every record with its new values.
TEST_F(Measurement, TheRecordsReachTheChartsAndTheGrid) {
  begin();
  ASSERT_EQ(set().Rangecount(), 1) << "Measure on placed the first AOI";
  MainCharts& charts = program_->charts();
  charts.kineticsCheck("Fm'").setChecked(true);
  WinRChart& q = program_->kineticsChart();
  const auto items = [&q](uint8_t cls, ChartItemKind kind) {
    std::vector<ChartItem> out;
    for (const ChartItem& i : q.items())
      if (i.cls == cls && i.kind == kind) out.push_back(i);
    return out;
  };
  const uint8_t yield = 5, fm = 7;

  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  EXPECT_EQ(q.title(), program_->recordHeader().get_AlphaDate() + "   " + program_->recordHeader().get_time());
  EXPECT_EQ(items(yield, ChartItemKind::Mark).size(), 1u);
  EXPECT_TRUE(program_->liveSeries().Fts(1).isRunning()) << "the set's record series started";
  EXPECT_TRUE(program_->liveSeries().PAR().isRunning());
  // The PAR field's value at the start, then the record's PAR.
  EXPECT_EQ(program_->liveSeries().PAR().lastIndex(), 1) << "with the PAR field's value and the record's";

  // The new set's views were drawn once the GUI thread's work of the first
  // record was done, as the window runs it between records.
  runPosted();
  const int fullPaints = q.fullPaints();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
    runPosted();
  }
  EXPECT_EQ(q.fullPaints(), fullPaints) << "records after the first are added, not redrawn";
  const std::vector<ChartItem> marks = items(yield, ChartItemKind::Mark);
  ASSERT_EQ(marks.size(), 4u);
  size_t yellowLines = 0;
  for (const ChartItem& i : q.items()) yellowLines += i.kind == ChartItemKind::Line && i.colour == colours::clYellow;
  EXPECT_EQ(yellowLines, 2u) << "Y(II) lines from the second record on";
  for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(marks[size_t(k - 1)].y1, set().record(k)->data.Yield[0]);

  program_->controls().screenPage.setIndex(int(ScreenPage::Report));
  program_->updatePicture();
  EXPECT_EQ(charts.reportGrid().rowCount(), 1 + 4) << "header and one row per record";

  // The Fm factor: every Fm' mark takes its record's new value.
  program_->controls().measure.setChecked(false);
  corrections().setFmFactor(1.2);
  corrections().recalcFmFactor();
  EXPECT_EQ(set().homogenAOIs(), program_->controls().meanOverAoi.checked())
      << "the evaluation follows \"Mean over AOI\"";
  const std::vector<ChartItem> fms = items(fm, ChartItemKind::Mark);
  ASSERT_EQ(fms.size(), 4u);
  const double norm = charts.quenchNormaliser();
  for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(fms[size_t(k - 1)].y1, set().record(k)->data.FmStr[0] / norm);

  // "New Record" (Fo, Fm not kept) empties the chart and the grid.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == RecordRoad::kKeepQuestion ? kResultNo : kResultYes;
  };
  ASSERT_TRUE(road().NewRecordButtonClick());
  EXPECT_TRUE(items(yield, ChartItemKind::Mark).empty());
  EXPECT_LE(charts.reportGrid().rowCount(), 2) << "the header and no record";
}

// The comment edits and "Paste to Comment Line" write the set's comment.
TEST_F(Measurement, TheCommentEditsSetTheHeadersComment) {
  begin();
  ScriptCommandBindings b;
  program_->events().bindScriptCommands(b);
  ASSERT_EQ(b.RptCommentQC, &program_->charts().rptComment);
  b.RptCommentQC->setText("dark adapted 20 min");
  EXPECT_EQ(program_->recordHeader().get_Comment(), "dark adapted 20 min");
  ASSERT_TRUE(road().NewRecordButtonClick());
  EXPECT_EQ(program_->charts().rptComment.text(), "") << "a new set shows its own (empty) comment";
}

TEST_F(Measurement, AnFtRecordFiresNoPulseAndHasNoCorrectedValues) {
  begin();
  const RecordOutcome o = make(RecordKind::FtOnly);
  ASSERT_EQ(o.status, RecordOutcome::Made);
  EXPECT_EQ(capture_->started, 0);
  const V_Darray& corr = set().record(1)->data.FmStr_corr;
  ASSERT_EQ(corr.size(), 101u);
  for (double v : corr) EXPECT_EQ(v, -1.0);
}

TEST_F(Measurement, AMissedPulseMakesNoRecordAndTheRoadGoesOn) {
  begin();
  capture_->capture = false;
  EXPECT_EQ(make(RecordKind::Pulse).status, RecordOutcome::PulseMissed);
  EXPECT_EQ(set().Anzahl(), 0);
  EXPECT_EQ(road().PulsNr, 0);
  EXPECT_TRUE(program_->picture().captureTimer().enabled()) << "live capture resumed";
  EXPECT_FALSE(road().busy());
  capture_->capture = true;
  EXPECT_EQ(make(RecordKind::Pulse).recordNo, 1);
}

TEST_F(Measurement, RequestsDuringAPulseWaitTheirTurnAndNeverOverlap) {
  begin();
  capture_->hold = true;
  std::vector<int> done;
  for (int i = 0; i < 3; ++i)
    road().request(RecordKind::Pulse, [&](const RecordOutcome& o) { done.push_back(o.recordNo); });
  // A clock step, the push button and a script all ask while the first waits.
  for (int i = 0; i < 20; ++i) road().stepTimer().fire();
  EXPECT_EQ(capture_->started, 1);
  EXPECT_TRUE(road().busy());
  EXPECT_FALSE(program_->picture().captureTimer().enabled()) << "no live tick during the pulse";
  capture_->hold = false;
  drive();
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(capture_->maxRunning, 1);
  EXPECT_TRUE(program_->picture().captureTimer().enabled());
}

TEST_F(Measurement, AFullSetWarnsAndFiresNoPulse) {
  begin();
  set().setMemoryProbe([]() -> std::optional<uint64_t> { return 0; });
  EXPECT_EQ(make(RecordKind::Pulse).status, RecordOutcome::SetFull);
  EXPECT_EQ(make(RecordKind::FoFm).status, RecordOutcome::SetFull);
  EXPECT_EQ(capture_->started, 0);
  EXPECT_EQ(set().Anzahl(), 0);
  EXPECT_EQ(count(RecordRoad::kCapacityWarning), 2);
  const auto* w = dialogs_.find(RecordRoad::kCapacityWarning);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->closeMs, 10000);
  EXPECT_EQ(w->type, MsgType::Warning);
}

TEST_F(Measurement, TheRecordThatFillsTheSetSwitchesTheClockOff) {
  begin();
  // Room while the record is checked before its pulse and before it is
  // appended; none once it is in.
  int probes = 0;
  set().setMemoryProbe([&]() -> std::optional<uint64_t> { return ++probes <= 2 ? uint64_t{1} << 40 : 0; });
  c().utimerAktor.setIndex(int(ClockAction::FtOnly));
  c().uTimerAktiv.setChecked(true);  // a clock step at once
  drive();
  EXPECT_EQ(set().Anzahl(), 1);
  EXPECT_FALSE(c().uTimerAktiv.checked());
  EXPECT_FALSE(c().userTimer.enabled());
  EXPECT_EQ(count(RecordRoad::kCapacityWarning), 1);
}

TEST_F(Measurement, ASeriesOfFivePulsesGivesOneNowAndOnePerInterval) {
  begin();
  c().nrPulses.setValue(5);
  c().deltaPulses.setValue(10);
  c().satPulse.click();
  drive();
  EXPECT_EQ(set().Anzahl(), 1);
  EXPECT_FALSE(c().satPulse.enabled());
  EXPECT_TRUE(c().fastTimerMW.enabled());
  EXPECT_EQ(c().fastTimerMW.interval(), 10000);
  for (int i = 2; i <= 5; ++i) {
    c().fastTimerMW.fire();
    drive();
    EXPECT_EQ(set().Anzahl(), i);
    EXPECT_EQ(c().fastTimerMW.enabled(), i < 5);
    EXPECT_EQ(c().satPulse.enabled(), i == 5);
  }
  EXPECT_EQ(c().nrPulsLeft.text(), "5");
}

TEST_F(Measurement, IntervalSpinsStepAsTheirRuleSays) {
  begin();
  struct Case {
    int from, to, shown, step;
  } cases[] = {{20, 21, 30, 10}, {120, 130, 180, 60}, {180, 120, 120, 10}, {21, 20, 20, 1}};
  for (SpinValue* spin : {&c().deltaPulses, &c().userTime}) {
    for (const Case& k : cases) {
      spin->setValue(k.from);
      spin->setValue(k.to);
      EXPECT_EQ(spin->value(), k.shown) << k.from << " -> " << k.to;
      EXPECT_EQ(spin->step(), k.step) << k.from << " -> " << k.to;
    }
  }
  EXPECT_EQ(c().fastTimerMW.interval(), c().deltaPulses.value() * 1000);
}

// A controller with EEPROM runs e-SP curves of 3 to 15 points (step 2),
// 5 at start; each count makes the curve the controller gets (below 8
// points it sweeps up and down again).
TEST_F(Measurement, TheESPCountRunsFrom3To15) {
  begin();
  TVovozuzi& dev = *program_->device();
  ASSERT_TRUE(dev.hasEEPROM());
  SpinValue& n = c().eSpN;
  EXPECT_EQ(n.value(), 5);
  EXPECT_EQ(n.minimum(), 3);
  EXPECT_EQ(n.maximum(), 15);
  EXPECT_EQ(n.step(), 2);
  for (const int points : {15, 7, 3}) {
    n.setValue(points);
    ASSERT_TRUE(dev.MTSatcurveList && dev.MTSatcurveList->Count() == 1);
    EXPECT_EQ(dev.MTSatcurveList->Items(0)->Count(), 1 + points * (points < 8 ? 2 : 1)) << points << " points";
  }
}

TEST_F(Measurement, TheClockActsAtOnceThenEveryInterval) {
  begin();
  c().userTime.setValue(3);
  c().utimerAktor.setIndex(int(ClockAction::SatPulse));
  c().uTimerAktiv.setChecked(true);
  drive();
  EXPECT_EQ(set().Anzahl(), 1);
  for (int s = 0; s < 6; ++s) {
    c().userTimer.fire();
    drive();
  }
  EXPECT_EQ(set().Anzahl(), 3);
  // "AL": the light toggles each interval.
  c().utimerAktor.setIndex(int(ClockAction::AL));
  const bool al = program_->controls().alButton.checked();
  for (int s = 0; s < 3; ++s) c().userTimer.fire();
  EXPECT_NE(program_->controls().alButton.checked(), al);
  EXPECT_EQ(set().Anzahl(), 3);
  c().uTimerAktiv.setChecked(false);
  EXPECT_FALSE(c().userTimer.enabled());
}

TEST_F(Measurement, ALPlusYPulsesWithTheLightOnThenSwitchesItOff) {
  begin();
  MainControls& m = program_->controls();
  c().alDauer.setValue(3);
  EXPECT_TRUE(c().alYButton.enabled());
  bool alDuringPulse = false;
  c().alYButton.click();
  EXPECT_TRUE(m.alButton.checked());
  EXPECT_TRUE(program_->device()->ALon());
  c().alTimer.fire();
  c().alTimer.fire();
  EXPECT_EQ(set().Anzahl(), 0);
  c().alTimer.fire();
  alDuringPulse = program_->device()->ALon();
  drive();
  EXPECT_TRUE(alDuringPulse);
  EXPECT_EQ(set().Anzahl(), 1);
  EXPECT_FALSE(m.alButton.checked());
  EXPECT_FALSE(c().alTimer.enabled());
  // Width 0: the box switches AL with no timer and "AL + Y" does nothing.
  c().alDauer.setValue(0);
  EXPECT_FALSE(c().alYButton.enabled());
  m.alButton.setChecked(true);
  EXPECT_FALSE(c().alTimer.enabled());
  c().alYButton.setEnabled(true);
  c().alYButton.click();
  EXPECT_FALSE(program_->measurement().AL_Yaktiv);
}

TEST_F(Measurement, TheActinicDelayFollowsTheStep) {
  begin();
  MainControls& m = program_->controls();
  for (auto [step, delay] : {std::pair{5, 0}, {6, 14}, {7, 33}, {20, 33}, {0, 0}}) {
    m.alIntens.setValue(step);
    EXPECT_EQ(m.service.alMl.value(), delay) << step;
    EXPECT_EQ(program_->device()->ALstep(), step);
  }
}

TEST_F(Measurement, ChargerWarningForIntensityTenOnlyWithHeadsThatNeedIt) {
  // The bench's battery gives 15.8 V, below 16.2 V.
  begin();
  struct Case {
    TDarovHeadTyp head;
    bool warns;
  } cases[] = {{REVA, true}, {VEDA, true}, {TRILB, false}, {RODUD, false}};
  for (const Case& k : cases) {
    dialogs_.shown.clear();
    program_->device()->setHead(k.head);
    c().spIntens.setValue(9);
    c().spIntens.setValue(10);
    EXPECT_EQ(count(MeasurementControl::kChargerWarning), k.warns ? 1 : 0) << k.head;
    EXPECT_EQ(program_->device()->SP_step, 10) << "applied anyway";
  }
}

TEST_F(Measurement, BatteryRule) {
  struct Case {
    std::vector<double> volts;
    std::vector<bool> warn, end;
  } cases[] = {
      {{14.0, 14.0, 14.0, 14.0}, {false, true, false, true}, {false, false, false, false}},
      {{15.0, 14.0, 15.0, 14.0}, {false, false, false, false}, {false, false, false, false}},
      {{14.0, 13.5}, {false, true}, {false, true}},
      {{13.5, 14.5, 13.5}, {false, false, false}, {false, false, false}},
  };
  for (const Case& k : cases) {
    BatteryWatch w;
    for (size_t i = 0; i < k.volts.size(); ++i) {
      const BatteryWatch::Verdict v = w.reading(k.volts[i]);
      EXPECT_EQ(v.warn, k.warn[i]) << i;
      EXPECT_EQ(v.end, k.end[i]) << i;
    }
  }
}

// The rule reading by reading is the table above; here the program reads the
// bench's battery (a reading that fails under load is read again, so the
// test does not count readings).
TEST_F(Measurement, ALowBatteryWarnsAndBelow13_6TheMeasurementEnds) {
  sim::BenchConfig low;
  low.controller.battery = 14.0;
  begin(low);
  // The acquisition thread starts the camera.
  ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
  for (int i = 0; i < 8 && count(MeasurementControl::kLowBattery) == 0; ++i) mc().updateBattery();
  EXPECT_EQ(count(MeasurementControl::kLowBattery), 1);
  EXPECT_EQ(dialogs_.find(MeasurementControl::kLowBattery)->closeMs, 10000);
  EXPECT_TRUE(program_->controls().measure.checked());
  EXPECT_EQ(c().batteryVolt.text(), "14.0V");
  program_->formClose();
  program_.reset();

  sim::BenchConfig empty;
  empty.controller.battery = 13.5;
  begin(empty);
  ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
  for (int i = 0; i < 8 && program_->controls().measure.checked(); ++i) mc().updateBattery();
  EXPECT_EQ(count(MeasurementControl::kLowBattery), 1);
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_FALSE(program_->controls().measure.enabled());
}

TEST(SettingsSummary, ExactTexts) {
  SummaryInputs base;
  base.parFile = "default.par";
  struct Case {
    std::function<void(SummaryInputs&)> change;
    std::string text;
  } cases[] = {
      {nullptr, " Settings: mi3, mf2, ai3, aw0, icoff, g5, d2, si9, sw8, bo-, rg15, fmf1.000, al:default.par"},
      {[](SummaryInputs& s) {
         s.fmFactorOn = false;
         s.booster = true;
         s.imageCorr = 3;
         s.frequency = "8";
       },
       " Settings: mi3, mf8, ai3, aw0, icmax, g5, d2, si9, sw8, bo+, rg15, al:default.par"},
      {[](SummaryInputs& s) {
         s.fmFactor = 1.25;
         s.fFactorOn = true;
         s.fFactor = 0.95;
         s.imageCorr = 1;
       },
       " Settings: mi3, mf2, ai3, aw0, icmin, g5, d2, si9, sw8, bo-, rg15, fmf1.250, ff0.950, al:default.par"},
      {[](SummaryInputs& s) {
         s.specialRoutine = true;
         s.imageCorr = 2;
         s.mlIntensM2 = 20;
       },
       " Settings: mi3, mf2, ai3, aw0, icact, g5, d2, si9, sw8, bo-, rg15, fmf1.000, al:default.par, fmnf0.880, "
       "mifo3, gfo5, mifm20, gfm5, foav3"},
      {[](SummaryInputs& s) {
         s.mlIntens = 12;
         s.alIntens = 20;
         s.alDauer = 900;
         s.gain = 20;
         s.damping = 0;
         s.spIntens = 10;
         s.spDauer = 14;
         s.redGain = 800;
         s.parFile = "";
       },
       " Settings: mi12, mf2, ai20, aw900, icoff, g20, d0, si10, sw14, bo-, rg800, fmf1.000, al:"},
  };
  for (const Case& k : cases) {
    SummaryInputs in = base;
    if (k.change) k.change(in);
    EXPECT_EQ(settingsSummary(in), k.text);
  }
}

TEST_F(Measurement, TheSummaryAppliesTheFactorsOfCheckedBoxes) {
  begin();
  CorrectionDialogsSpy dlg;
  corrections().setDialogs(&dlg);
  // Factors may be changed before the first record only.
  dlg.answer = 1.2;
  corrections().Fs_FaktorClick();
  c().fKorrektur.setChecked(true);
  dlg.answer = 0.9;
  corrections().F_FaktorClick();
  ASSERT_EQ(dlg.reals.size(), 2u);
  EXPECT_EQ(dlg.reals[0].caption, "Fm Factor");
  EXPECT_EQ(dlg.reals[0].minimum, 0.9);
  EXPECT_EQ(dlg.reals[0].maximum, 1.6);
  EXPECT_EQ(dlg.reals[0].actionValue, 1.0);
  EXPECT_EQ(dlg.reals[1].caption, "F Factor");
  EXPECT_EQ(dlg.reals[1].minimum, 0.5);
  EXPECT_EQ(dlg.reals[1].maximum, 1.0);
  EXPECT_EQ(dlg.reals[1].actionValue, 0.95);
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  const std::string text = program_->recordHeader().get_Settings();
  EXPECT_NE(text.find(", fmf1.200, ff0.900, al:"), std::string::npos) << text;
  EXPECT_DOUBLE_EQ(set().applied_Fm_factor, 1.2);
  EXPECT_DOUBLE_EQ(set().applied_F_factor, 0.9);
  EXPECT_DOUBLE_EQ(capture_->last.FmKomp, 1.2);
  // With a record and Measure on the factors are locked.
  corrections().Fs_FaktorClick();
  corrections().F_FaktorClick();
  EXPECT_EQ(dlg.reals.size(), 2u);
  EXPECT_EQ(count("For changing Fm factor start new record or go into View Mode!"), 1);
  EXPECT_EQ(count("For changing F factor start new record!"), 1);
  EXPECT_FALSE(c().fsKorrektur.enabled());
  corrections().setDialogs(nullptr);
}

TEST(PushButton, OnePressOnePulseAndAReleaseBeforeTheNext) {
  // Button down (1) or up (0) at each look; the pulses due.
  struct Case {
    const char* looks;
    const char* pulses;
  } cases[] = {
      {"0100", "0100"},    // a press
      {"0111110", "0100000"},  // held: one pulse
      {"010101", "010101"},    // three presses
      {"1110", "0000"},        // held at start: no pulse until released
      {"11101", "00001"},
  };
  for (const Case& k : cases) {
    PushButtonLatch latch;
    std::string got;
    for (const char* c = k.looks; *c; ++c) got += latch.poll(*c == '1') ? '1' : '0';
    EXPECT_EQ(got, k.pulses) << k.looks;
  }
}

TEST(PulseAverage, SixteenFullScalePulsesAverageToFullScale) {
  std::vector<Bildfeld> frames;
  frames.resize(size_t(kSpFrameCount));
  TFrameFeld16 feld{};
  for (int f = 0; f < kSpFrameCount; ++f) feld[size_t(f)] = &frames[size_t(f)];
  PulseFrameSum sum;
  sum.clear();
  for (int p = 0; p < 16; ++p) {
    for (int f = 0; f < kSpFrameCount; ++f) frames[size_t(f)].fill(uint16_t(4095 - (p % 2)));  // 4095, 4094, ...
    sum.add(feld);
  }
  sum.averageInto(feld, 16);
  EXPECT_EQ(frames[0][0], 4094);  // (8 x 4095 + 8 x 4094) div 16
  EXPECT_EQ(frames[59][kImagePixels - 1], 4094);
  // Three pulses: the pixel means.
  sum.clear();
  for (uint16_t v : {100, 200, 301}) {
    frames[2].fill(v);
    sum.add(feld);
  }
  sum.averageInto(feld, 3);
  EXPECT_EQ(frames[2][1000], 200);
}

TEST_F(Measurement, HeadDialogWithoutAHeadKeyGivesIndexOneAndPreselectsWhatTheDeviceTook) {
  begin();
  TVovozuzi& dev = *program_->device();
  const std::filesystem::path cfg = home_.path() / "head.cfg";
  const HeadChoice choice = prepareHeadChoice(dev, cfg);
  // The bench's controller carries no standard head: index 1 becomes the
  // next one it accepts, the blue ZUZE head.
  EXPECT_EQ(dev.getHeadIndex(), 2);
  EXPECT_EQ(choice.selected, kHeadZuze);
  // An RGB-capable controller: "Standard" off, "RUVIK" on.
  EXPECT_FALSE(choice.enabled[kHeadStandard]);
  EXPECT_TRUE(choice.enabled[kHeadRuvik]);
  // ZUZE asks its colour; the head index is written back.
  HeadQuestions ask;
  ask.zuzeColour = [](int preselected) {
    EXPECT_EQ(preselected, 0);
    return 1;
  };
  applyHeadChoice(dev, kHeadZuze, ask, cfg);
  EXPECT_EQ(dev.getHead(), FENNred);
  EXPECT_EQ(IniFile(cfg).readInteger("Unit", "Head", -1), dev.getHeadIndex());
}

// ---- Light calibration ------------------------------------------------------------------------

TEST(LightCalibrationAverage, TenReadingsDividedByTen) {
  EXPECT_EQ(LightCalibration::averageOf({123, 123, 123, 123, 123, 123, 123, 123, 123, 123}), 123);
  EXPECT_EQ(LightCalibration::averageOf({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 14);
  EXPECT_EQ(LightCalibration::averageOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 9}), 0);
}

class Calibration : public Measurement {
 protected:
  void SetUp() override {
    sim::BenchConfig config;
    config.lightMeter.present = false;  // no PAR source
    begin(config);
    cal().saveParTable = [this] { ++saves_; };
    program_->events().openParTable.add([this] { ++shown_; });
  }
  LightCalibration& cal() { return mc().calibration(); }
  void run() {
    TimerState& t = cal().stepTimer();
    for (int i = 0; i < 10000 && t.enabled(); ++i) t.fire();
  }
  int saves_ = 0, shown_ = 0;
};

TEST_F(Calibration, CancelBeforeStartChangesNothingAndLiveDisplayResumes) {
  MainControls& m = program_->controls();
  const bool ml = m.mlButton.checked(), al = m.alButton.checked();
  const int step = m.alIntens.value();
  const int32_t table5 = PARSensor()->getALIntens(1, 5);
  cal().begin();
  EXPECT_FALSE(program_->picture().captureTimer().enabled());
  EXPECT_TRUE(cal().running());
  cal().cancel();
  EXPECT_FALSE(cal().running());
  EXPECT_TRUE(program_->picture().captureTimer().enabled());
  EXPECT_EQ(m.mlButton.checked(), ml);
  EXPECT_EQ(m.alButton.checked(), al);
  EXPECT_EQ(m.alIntens.value(), step);
  EXPECT_EQ(PARSensor()->getALIntens(1, 5), table5);
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(shown_, 0);
}

TEST_F(Calibration, WithoutAPARSourceItWarnsAndSavesOnlyWhenConfirmed) {
  const int32_t table5 = PARSensor()->getALIntens(1, 5);
  // Declined: nothing measured, nothing saved.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return kResultNo; };
  cal().begin();
  cal().start();
  EXPECT_NE(dialogs_.find(LightCalibration::kNoSourceQuestion), nullptr);
  EXPECT_FALSE(cal().running());
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(PARSensor()->getALIntens(1, 5), table5);
  EXPECT_TRUE(program_->picture().captureTimer().enabled());
  // Confirmed: the whole run, then the table is saved and shown; AL off at
  // step 3, ML on.
  dialogs_.answer = nullptr;
  cal().begin();
  cal().start();
  run();
  EXPECT_FALSE(cal().running());
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(shown_, 1);
  MainControls& m = program_->controls();
  EXPECT_FALSE(m.alButton.checked());
  EXPECT_EQ(m.alIntens.value(), 3);
  EXPECT_TRUE(m.mlButton.checked());
  EXPECT_TRUE(program_->picture().captureTimer().enabled());
}

// The calibration measures the measuring light at intensity 3; afterwards
// the measuring light is back at the intensity the user had set, on the
// controller too (a stronger one would drive the next pulse to saturation).
TEST_F(Calibration, TheMeasuringLightGetsBackItsIntensityOfBefore) {
  MainControls& m = program_->controls();
  m.mlIntens.setValue(1);
  ASSERT_EQ(program_->device()->ML_width, 1);
  cal().begin();
  cal().start();
  EXPECT_EQ(m.mlIntens.value(), 3) << "measured at 3";
  run();
  ASSERT_FALSE(cal().running());
  EXPECT_EQ(m.mlIntens.value(), 1);
  EXPECT_EQ(program_->device()->ML_width, 1);
  // Cancelled during the steps: the same.
  m.mlIntens.setValue(5);
  cal().begin();
  cal().start();
  cal().cancel();
  run();
  EXPECT_EQ(m.mlIntens.value(), 5);
  EXPECT_EQ(program_->device()->ML_width, 5);
}

}  // namespace
}  // namespace zovo
