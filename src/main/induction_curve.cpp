// The induction curve's run.
#include "main/induction_curve.h"

#include <algorithm>
#include <cmath>

#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/curve_gaps.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "main/script_command_bindings.h"
#include "model/date_hex.h"
#include "model/next_clock.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"

namespace zovo {

RecordTyp inductionRecordTyp(const std::string& modeText) {
  if (modeText == "Ind.Curv.") return RecordTyp::IC;
  if (modeText == "Ind.+Rec.") return RecordTyp::ICR;
  if (modeText == "Manual") return RecordTyp::MAN;
  return RecordTyp::UNKNOWN;
}

int32_t nextRecoveryInterval(int32_t interval) { return nearest(interval * 1.2); }

InductionCurve::InductionCurve(ProgramContext& run, CurveControls& controls, RecordRoad& road,
                               MeasurementControl& measurement, MainCharts& charts, AoiEditor& aoiEditor)
    : run_(run), c_(controls), road_(road), measurement_(measurement), charts_(charts), aoiEditor_(aoiEditor) {
  c_.icStart.onClick = [this] { IC_StartButtonClick(); };
  c_.icStop.onClick = [this] { ICancelButtonClick(); };
  c_.IcurveTimer.onTimer = [this] { IcurveTimerTimer(); };
  c_.icWait.onTimer = [this] { onWait(); };
  c_.icStop.setEnabled(false);
}

InductionCurve::~InductionCurve() = default;

int64_t InductionCurve::sinceStartMs() const { return run_.clock().monotonicMs() - startMs_; }

void InductionCurve::wait(Phase phase, int ms) {
  phase_ = phase;
  c_.icWait.setInterval(std::max(ms, 0));
  c_.icWait.setEnabled(true);
}

void InductionCurve::waitUntil(Phase phase, int64_t ms) {
  wait(phase, int(std::clamp<int64_t>(ms - sinceStartMs(), 0, 3'600'000)));
}

void InductionCurve::onWait() {
  c_.icWait.setEnabled(false);
  try {
    switch (phase_) {
      case Phase::MeasureWait: prepare(); break;
      case Phase::BeforeFoFm:
        // A tick that came early waits for the rest.
        if (sinceStartMs() < kFoFmAtMs) return waitUntil(Phase::BeforeFoFm, kFoFmAtMs);
        takeFoFm();
        break;
      case Phase::Delay: {
        const int64_t until = int64_t(c_.IC_delay.value()) * 1000 + kFoFmAtMs + kBeyondMs;
        if (sinceStartMs() < until) return waitUntil(Phase::Delay, until);
        lightOn();
        break;
      }
      case Phase::Light: firstPulse(); break;
      default: break;
    }
  } catch (...) {
    ICancelButtonClick();
    run_.handleAppException(std::current_exception());
  }
}

std::string InductionCurve::IC_StartButtonClick() {
  switch (startCurve(run_.controls(), c_, running(), curveRun_, kInductionCurveRunning)) {
    case CurveStart::Refused:
      if (running()) return kInductionCurveRunning;
      return c_.starting.empty() ? measureHeldWhy(run_) : c_.starting;
    case CurveStart::MeasureSwitchedOn: wait(Phase::MeasureWait, kMeasureOnWaitMs); break;
    case CurveStart::Ready: prepare(); break;
  }
  return {};
}

void InductionCurve::prepare() {
  startWaitEnded(c_, kInductionCurveRunning);
  MainControls& mc = run_.controls();
  MeasurementControl& meas = measurement_;
  RecordRoad& road = road_;
  // A cancelled save question lets the curve start in the set as it is.
  road.NewRecordButtonClick(NewRecordSender::InductionCurveStart);
  // Busy: the curve's and the AOIs' buttons and Measure wait for its end.
  road.window().busyCursor(true);
  c_.IC_autoLight.setEnabled(false);
  c_.lcStart.setEnabled(false);
  c_.icStart.setEnabled(false);
  aoiEditor_.holdGroup(true);
  mc.measure.setEnabled(false);
  run_.state().measureHeld = kInductionCurveRunning;
  // The automatic modes: the online controls go except "SAT-Pulse", and
  // the extended pulse is switched off.
  const bool manual = mode() == InductionMode::Manual;
  if (!manual) {
    meas.disableOnlineControls();
    meas.controls().satPulse.setEnabled(true);
    mc.eSPBox.setChecked(false);
    const TVovozuzi* dev = run_.device();
    if (dev && dev->hasEEPROM() && dev->eSP()) meas.SP_ButtonMouseDown(true);
  }
  // The pulse clock from the start, and the header's type of curve.
  ICInterval = c_.IC_width.value();
  ICRecovery = false;
  ICElapsed = 0;
  ICSinceSP = 0;
  TVideoHeader& header = run_.recordHeader();
  header.t_Faktor = 1;
  header.Typ = inductionRecordTyp(c_.IC_autoLight.text());
  if (mode() == InductionMode::IndCurv) meas.controls().alDauer.setValue(0);
  // The PAR display and the start of the curve's time.
  c_.LC_PAR.setValue(1);
  startMs_ = run_.clock().monotonicMs();
  // Every AOI's live series records from now.
  TVideoRptSet& set = run_.recordSet();
  LiveSeries& live = run_.liveSeries();
  const std::string date = get_DateStr(run_.clock()), time = get_TimeStr(run_.clock());
  const int n = std::min(set.Rangecount(), int32_t(LiveSeries::kAoiNumbers));
  for (int i = 1; i <= n; ++i) live.Ft(i).start(date, time);
  const RingMess& first = live.Ft(1);
  charts_.updateQuenchChart(first.date() + "  " + first.time(), true);
  // Recording: no save meanwhile, and the capture timer samples.
  road.window().saveButton();
  run_.picture().captureTimer().setEnabled(true);
  // A new set opens with its Fo, Fm record after a wait; a set that kept
  // its Fo and Fm goes on to the light at once.
  TnextClock3* clk = run_.nextClock();
  if (set.Anzahl() == 0) {
    if (clk) clk->start(kFoFmAtMs / 1000);
    return waitUntil(Phase::BeforeFoFm, kFoFmAtMs);
  }
  // Fo, Fm kept: no record and no wait before the light.
  if (manual) {
    phase_ = Phase::Running;
    c_.icStop.setEnabled(true);
    road.window().busyCursor(false);
    return;
  }
  lightOn();
}

void InductionCurve::takeFoFm() {
  const bool manual = mode() == InductionMode::Manual;
  if (!manual)
    if (TnextClock3* clk = run_.nextClock()) clk->start(c_.IC_delay.value());
  phase_ = Phase::FoFm;
  const uint32_t run = curveRun_;
  road_.request(RecordKind::FoFm, [this, run, manual](const RecordOutcome& o) {
    if (run != curveRun_ || phase_ != Phase::FoFm) return;
    reportCurveGap(run_, road_, "Induction curve Fo, Fm", o);
    // The Fo, Fm record opened the set anew: the header takes the curve's type again.
    TVideoHeader& header = run_.recordHeader();
    header.t_Faktor = 1;
    header.Typ = inductionRecordTyp(c_.IC_autoLight.text());
    if (manual) {
      phase_ = Phase::Running;
      c_.icStop.setEnabled(true);
      RecordRoad& road = road_;
      road.window().busyCursor(false);
      return;
    }
    waitUntil(Phase::Delay, int64_t(c_.IC_delay.value()) * 1000 + kFoFmAtMs + kBeyondMs);
  });
}

void InductionCurve::lightOn() {
  // The actinic light, and the first pulse a little later.
  run_.controls().alButton.setChecked(true);
  wait(Phase::Light, kLightToPulseMs + kBeyondMs);
}

void InductionCurve::firstPulse() {
  phase_ = Phase::Running;
  c_.IcurveTimer.setEnabled(true);
  restartPulseClock(ICInterval);
  requestPulse();
  // The curve runs: it can be stopped, and the cursor is back.
  c_.icStop.setEnabled(true);
  RecordRoad& road = road_;
  road.window().busyCursor(false);
}

void InductionCurve::requestPulse() {
  // A pulse of the clock that makes no record leaves a gap in the curve's
  // time course: said, and marked in the set, with the time it was due.
  const uint32_t run = curveRun_;
  const int32_t at = nearest(double(sinceStartMs()) / 1000);
  road_.request(RecordKind::Pulse, [this, run, at](const RecordOutcome& o) {
    if (run != curveRun_ || phase_ != Phase::Running) return;
    reportCurveGap(run_, road_, "Induction curve pulse at " + std::to_string(at) + " s", o);
  });
}

void InductionCurve::restartPulseClock(int32_t seconds) {
  ICSinceSP = 0;
  pulseClockMs_ = run_.clock().monotonicMs();
  if (TnextClock3* clk = run_.nextClock()) clk->start(seconds);
}

void InductionCurve::IcurveTimerTimer() {
  if (phase_ != Phase::Running) return;
  // Seconds since the curve's start and since the last pulse.
  const int64_t now = run_.clock().monotonicMs();
  ICElapsed = nearest(double(now - startMs_) / 1000);
  ICSinceSP = nearest(double(now - pulseClockMs_) / 1000);
  const int32_t duration = c_.IC_duration.value();
  if (ICRecovery) {
    // The recovery ends the curve once it has run its length.
    if (ICElapsed - duration >= kRecoveryLength) {
      ICElapsed = 0;
      ICRecovery = false;
      return ICancelButtonClick();
    }
    // Only when the duration was raised during the run.
    if (ICElapsed - duration < 0) ICRecovery = false;
  } else if (ICElapsed >= duration) {
    // The end of the light phase.
    Toggle& al = run_.controls().alButton;
    if (al.checked()) al.setChecked(false);
    if (mode() == InductionMode::IndRec) {
      ICRecovery = true;
      ICInterval = kRecoveryStart;
      restartPulseClock(kRecoveryStart);
    } else if (ICElapsed >= duration + kEndAfterLight) {
      ICElapsed = 0;
      return ICancelButtonClick();
    }
  }
  // A pulse when its interval has passed (during recovery with a growing
  // interval); none after the light phase unless recovering.
  if (ICSinceSP >= ICInterval) {
    if (ICRecovery) ICInterval = nextRecoveryInterval(ICInterval);
    restartPulseClock(ICInterval);
    if (ICRecovery || ICElapsed <= duration) requestPulse();
  }
  // The countdown to the next pulse.
  if (TnextClock3* clk = run_.nextClock()) clk->aktualisieren();
}

void InductionCurve::ICancelButtonClick() {
  MainControls& mc = run_.controls();
  MeasurementControl& meas = measurement_;
  RecordRoad& road = road_;
  phase_ = Phase::Idle;
  startWaitEnded(c_, kInductionCurveRunning);
  ++curveRun_;
  c_.icWait.setEnabled(false);
  // Recording ends: the capture timer stops and saving is possible again.
  run_.picture().captureTimer().setEnabled(false);
  c_.IcurveTimer.setEnabled(false);
  run_.picture().stopLiveSeries();
  road.window().saveButton();
  // Both lights off, their handlers run whether or not the boxes change.
  for (Toggle* t : {&mc.alButton, &mc.extBox}) {
    if (t->checked())
      t->setChecked(false);
    else if (t->onClick)
      t->onClick();
  }
  meas.controls().uTimerAktiv.setChecked(false);
  c_.LC_PAR.setValue(0);
  if (TnextClock3* clk = run_.nextClock()) clk->stop();
  c_.clockGreen.setChecked(false);
  c_.icStop.setEnabled(false);
  c_.lcStart.setEnabled(true);
  c_.icStart.setEnabled(true);
  c_.IC_autoLight.setEnabled(true);
  aoiEditor_.holdGroup(false);
  road.window().busyCursor(false);
  mc.measure.setEnabled(true);
  mc.measure.setChecked(false);
  // The live picture follows at its next refresh; the page the curve runs
  // on stays in front.
  mc.imageType.setIndexQuietly(kImageF);
  charts_.autoscaleQuench();
}

void InductionCurve::blinkClock() {
  const std::string& shown = run_.controls().nextLabels[0].text();
  c_.clockGreen.setChecked(shown != "0:00" && !shown.empty() && !c_.clockGreen.checked());
}

}  // namespace zovo
