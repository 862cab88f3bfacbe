// The light curve's run, chart scaling and fit.
#include "main/light_curve.h"

#include <algorithm>
#include <cmath>

#include "fit/light_curve_fit.h"
#include "instrument/device.h"
#include "main/curve_gaps.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "main/script_command_bindings.h"
#include "model/light_table.h"
#include "model/next_clock.h"
#include "model/series.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// A maximum that is not a number counts as 0 (an empty set).
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// ---------------------------------------------------------------- scaling and fit

LightChartScale lightChartScale(double PARmax, double ETRmax) {
  PARmax = finiteOrZero(PARmax);
  ETRmax = finiteOrZero(ETRmax);
  LightChartScale s;
  if (PARmax <= 100)
    s.parMax = 100;
  else if (PARmax > 3000)
    s.parMax = 3000;
  else
    s.parMax = std::ceil(PARmax / 100) * 100;
  s.etrMax = ETRmax < 50 ? std::trunc(ETRmax / 10) * 10 + 10 : std::trunc(ETRmax / 50) * 50 + 50;
  return s;
}

PlotArray lightCurvePoints(const MultiMess& yield, const MultiMess& par, int32_t pointCount) {
  PlotArray a(1);
  // The chart's point count may lie beyond the samples this series has.
  const int32_t last = std::min(pointCount, yield.lastIndex());
  for (int32_t j = 0; j <= last; ++j) {
    const SeriesValue v = yield.getValue(j);
    if (!(v.value > 0.01 && v.value < 1)) continue;
    const double I = par.toPhysical(par.findTime(v.time).raw);
    if (!(I > 0)) continue;
    a.push_back({I, v.value});
  }
  return a;
}

double LightCurveFit::yieldAt(double I) const {
  const double d = P[1] * I * I + P[2] * I + P[3];
  return d == 0 ? 0 : 1 / (kETRFactor * d);
}

LightCurveFit fitLightCurve(const PlotArray& points) {
  LightCurveFit f;
  f.points = int(points.size()) - 1;
  // Fewer points than parameters fit any curve.
  if (f.points < kMinLightCurvePoints) return f;
  EP_Yieldcurve_Simplex spx(Gewichte(points.size(), 1.0), 4);
  f.P[1] = 0.0001;
  f.P[2] = 0.001;
  f.P[3] = 3.5;
  f.P[4] = -0.1;
  int iter = 0;
  double err = 0;
  spx.SIMPLEX_Prc(f.points, points, f.P, iter, err);
  spx.getPSParameter(f.P, f.alpha, f.ETRmax, f.Ik);
  f.fitted = true;
  return f;
}

LightCurveFit determineLC_Parameter(const MultiMess& yield, const MultiMess& par, int32_t pointCount) {
  if (pointCount <= 2) return {};
  return fitLightCurve(lightCurvePoints(yield, par, pointCount));
}

// ---------------------------------------------------------------- the run

LightCurve::LightCurve(ProgramContext& run, CurveControls& controls, RecordRoad& road, MeasurementControl& measurement,
                       MainCharts& charts)
    : run_(run), c_(controls), road_(road), measurement_(measurement), charts_(charts) {
  c_.lcStart.onClick = [this] { LC_StartButtonClick(); };
  c_.lcStop.onClick = [this] { LCcancelButtonClick(); };
  c_.lcTable.onClick = [this] { LcTableButtonClick(); };
  c_.lcFit.onClick = [this] { FitButtonClick(); };
  c_.LcurveTimer.onTimer = [this] { LcurveTimerTimer(); };
  c_.lcWait.onTimer = [this] { onWait(); };
  c_.lcStop.setEnabled(false);
  c_.stepDisplay.setVisible(false);
}

LightCurve::~LightCurve() = default;

void LightCurve::wait(Phase phase, int ms) {
  phase_ = phase;
  c_.lcWait.setInterval(ms);
  c_.lcWait.setEnabled(true);
}

void LightCurve::onWait() {
  c_.lcWait.setEnabled(false);
  try {
    if (phase_ == Phase::MeasureWait)
      prepare();
    else if (phase_ == Phase::StartWait)
      openSet();
  } catch (...) {
    LCcancelButtonClick();
    run_.handleAppException(std::current_exception());
  }
}

std::string LightCurve::LC_StartButtonClick() {
  switch (startCurve(run_.controls(), c_, running(), curveRun_, kLightCurveRunning)) {
    case CurveStart::Refused:
      if (running()) return kLightCurveRunning;
      return c_.starting.empty() ? measureHeldWhy(run_) : c_.starting;
    case CurveStart::MeasureSwitchedOn: wait(Phase::MeasureWait, kMeasureOnWaitMs); break;
    case CurveStart::Ready: prepare(); break;
  }
  return {};
}

void LightCurve::prepare() {
  startWaitEnded(c_, kLightCurveRunning);
  MainControls& mc = run_.controls();
  MeasureControls& m = measurement_.controls();
  // "New Record" first: its save question switches Measure off and on
  // again, which would give back the controls the curve holds. A cancelled
  // question does not stop the curve: it runs into the set as it is.
  intoKeptSet_ = !road_.NewRecordButtonClick(NewRecordSender::LightCurveStart) && run_.recordSet().Anzahl() > 0;
  // The state before the curve; no actinic width ends a step.
  c_.stepDisplay.setVisible(true);
  AL_vor_Lcurve = mc.alIntens.value();
  AL_dau_vor_Lcurve = m.alDauer.value();
  m.alDauer.setValue(0);
  AL_vor_Lcurve_an = mc.alButton.checked();
  Freq_vor_LC = mc.frequency.index();
  // While the curve runs only "Stop" is at hand.
  c_.lcStart.setEnabled(false);
  c_.icStart.setEnabled(false);
  c_.lcTable.setEnabled(false);
  c_.lcStop.setEnabled(true);
  mc.measure.setEnabled(false);
  run_.state().measureHeld = kLightCurveRunning;
  measurement_.disableOnlineControls();
  // The PAR display and the light-curve charts' first scales.
  c_.LC_PAR.setValue(1);
  scaleLightCharts(500, 50);
  run_.updatePicture();
  run_.recordHeader().Typ = RecordTyp::LC;
  // The set opens after a short wait.
  wait(Phase::StartWait, kStartWaitMs);
}

void LightCurve::openSet() {
  // The set's first record, then the first step under its light. A set
  // kept as it is keeps its Fo and Fm: a pulse, as with kept Fo, Fm ("Fo,
  // Fm" would ask the save question again and replace them).
  RecordRoad& road = road_;
  phase_ = Phase::Opening;
  const uint32_t run = curveRun_;
  const bool keep = road.keepFoFm || intoKeptSet_;
  road.request(keep ? RecordKind::Pulse : RecordKind::FoFm, [this, run, keep](const RecordOutcome& o) {
    if (run != curveRun_ || phase_ != Phase::Opening) return;
    // "Fo, Fm" on a set with records opens it anew, which forgets the type.
    run_.recordHeader().Typ = RecordTyp::LC;
    startStep(0);
    c_.LcurveTimer.setEnabled(true);
    // A first record that was not made is said (the first step already runs).
    reportCurveGap(run_, road_, keep ? "Light curve start pulse" : "Light curve Fo, Fm", o);
  });
}

void LightCurve::startStep(int32_t i) {
  // The step's light, and the countdown to its pulse.
  set_LcurveStep(i);
  if (TnextClock3* clk = run_.nextClock()) clk->start(LcStepSeconds);
  counter_ = 0;
  stepStartMs_ = run_.clock().monotonicMs();
  phase_ = Phase::Step;
}

void LightCurve::set_LcurveStep(int32_t i) {
  MainControls& mc = run_.controls();
  TDarovLight_Table& table = run_.lightTable();
  const int32_t a = table.getIntens(i);
  // An intensity of 0 or below chooses the measuring-light frequency; an
  // item the list does not have leaves the frequency as it is.
  if (a <= 0 && -a < int32_t(mc.frequency.items().size())) mc.frequency.setIndex(-a);
  mc.alIntens.setValue(std::max(a, 0));
  mc.alButton.setChecked(a > 0);
  measurement_.AL_intensChange();
  LcStepSeconds = table.getLength(i) * 10;
}

void LightCurve::LcurveTimerTimer() {
  // The clock stands while a step's record is made: the next step begins
  // when the record is done.
  if (phase_ != Phase::Step) return;
  const int64_t ms = run_.clock().monotonicMs() - stepStartMs_;
  counter_ = int32_t(std::max<int64_t>(ms + 500, 0) / 1000);
  if (TnextClock3* clk = run_.nextClock()) clk->aktualisieren();
  if (counter_ < LcStepSeconds) return;
  // The end of step n: its record under its light, then step n + 1.
  const int32_t n = c_.LC_PAR.value();
  counter_ = 0;
  if (TnextClock3* clk = run_.nextClock()) clk->start(run_.lightTable().getLength(n) * 10);
  phase_ = Phase::StepRecord;
  const uint32_t run = curveRun_;
  road_.request(RecordKind::Pulse, [this, run, n](const RecordOutcome& o) {
    if (run != curveRun_ || phase_ != Phase::StepRecord) return;
    // A step without its record goes on as the others (its light cannot be
    // had again in place), but the gap is said and marked in the set; the
    // next step's clock runs while the message shows.
    stepDone(n);
    reportCurveGap(run_, road_, "Light curve step " + std::to_string(n), o);
  });
}

void LightCurve::stepDone(int32_t n) {
  if (TnextClock3* clk = run_.nextClock()) clk->aktualisieren();
  c_.LC_PAR.setValue(n + 1);
  if (n + 1 <= kMaxSteps && run_.lightTable().getLength(n) != 0)
    startStep(n);
  else
    LCcancelButtonClick();
}

void LightCurve::LCcancelButtonClick() {
  MainControls& mc = run_.controls();
  MeasurementControl& meas = measurement_;
  phase_ = Phase::Idle;
  startWaitEnded(c_, kLightCurveRunning);
  ++curveRun_;
  c_.lcWait.setEnabled(false);
  // Recording ends.
  run_.picture().captureTimer().setEnabled(false);
  c_.LcurveTimer.setEnabled(false);
  run_.picture().stopLiveSeries();
  RecordRoad& road = road_;
  road.window().saveButton();
  c_.LC_PAR.setValue(0);
  if (TnextClock3* clk = run_.nextClock()) clk->stop();
  // The actinic light as it was before the curve.
  mc.alIntens.setValue(AL_vor_Lcurve);
  meas.controls().alDauer.setValue(AL_dau_vor_Lcurve);
  if (!AL_vor_Lcurve_an) {
    mc.alButton.setChecked(false);
    mc.frequency.setIndex(Freq_vor_LC);
  }
  meas.AL_intensChange();
  c_.stepDisplay.setVisible(false);
  c_.lcStop.setEnabled(false);
  c_.lcStart.setEnabled(true);
  c_.icStart.setEnabled(true);
  c_.lcTable.setEnabled(true);
  c_.IC_autoLight.setEnabled(true);
  TVideoRptSet& set = run_.recordSet();
  scaleLightCharts(set.MaxPAR(), set.MaxETR());
  charts_.updateLightCharts();
  mc.measure.setEnabled(true);
  mc.measure.setChecked(false);
  // The live picture follows at its next refresh; the page the curve runs
  // on stays in front.
  mc.imageType.setIndexQuietly(kImageF);
}

void LightCurve::LcTableButtonClick() {
  if (running() || !editTable) return;
  editTable();
}

void LightCurve::scaleLightCharts(double PARmax, double ETRmax) {
  const LightChartScale s = lightChartScale(PARmax, ETRmax);
  run_.yieldChart().SetRangeHiX(s.parMax);
  run_.etrChart().SetRangeHiX(s.parMax);
  run_.etrChart().SetRangeHiY(s.etrMax);
}

std::string LightCurve::fitTooFewPoints(const std::vector<int>& aois) {
  std::string list;
  for (int n : aois) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return std::string("No light curve fit for AOI ") + list + ": fewer than " + std::to_string(kMinLightCurvePoints) +
         " points with PAR above 0 and Y(II) between 0.01 and 1.";
}

void LightCurve::FitButtonClick() {
  LiveSeries& live = run_.liveSeries();
  fits_.clear();
  const auto tell = [this](const std::string& text) {
    run_.timeMessage(text, MsgType::Information, mbOK, 5000, kResultOk);
  };
  if (live.ETR(1).lastIndex() < 3) return tell(kFitTooFewRecords);
  XYChartView& view = live.yieldView();
  WinRChart& yc = run_.yieldChart();
  WinRChart& ec = run_.etrChart();
  std::vector<int> notFitted;
  for (const ShownModel& s : view.getShownModels()) {
    if (!s.model || s.model == &live.PAR()) continue;
    const LightCurveFit f = determineLC_Parameter(*s.model, live.PAR(), view.PointCount());
    if (!f.fitted) {
      // The chart shows the series of every AOI number; only the set's
      // own AOIs are worth a word.
      for (int n = 1; n <= run_.recordSet().Rangecount(); ++n)
        if (s.model == &live.Yield(n)) notFitted.push_back(n);
      continue;
    }
    fits_.push_back(f);
    ec.setColor(s.colour);
    ec.MoveTo(0, 0);
    for (int I = 40; I <= 2000; I += 40) ec.DrawTo(I, f.yieldAt(I) * I * kETRFactor);
    yc.setColor(s.colour);
    yc.MoveTo(0, f.yieldAt(0));
    for (int I = 4; I <= 40; I += 4) yc.DrawTo(I, f.yieldAt(I));
    for (int I = 40; I <= 2000; I += 40) yc.DrawTo(I, f.yieldAt(I));
  }
  yc.setColor(colours::clBlack);
  ec.setColor(colours::clBlack);
  yc.Show();
  ec.Show();
  if (!notFitted.empty()) tell(fitTooFewPoints(notFitted));
}

}  // namespace zovo
