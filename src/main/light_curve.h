// The light curve: a staircase of actinic-light steps from the light table,
// each ended by a saturation-pulse record taken under the step's light, the
// chart scaling for it, and the fit of Y(II) against PAR. The run is a state
// machine on the program's clock: the start's waits are steps of a one-shot
// timer, the steps are counted by a one-second timer against the monotonic
// clock, and each step's record goes through the record road. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fit_core/simplex.h"
#include "main/curve_controls.h"

namespace zovo {

class MainCharts;
class MeasurementControl;
class MultiMess;
class ProgramContext;
class RecordRoad;

/// The axis maxima of the light-curve charts for the largest PAR and ETR:
/// x 100 up to PAR 100, 3000 above PAR 3000, else PAR rounded up to the next
/// 100; the ETR axis trunc(ETR / 10) x 10 + 10 below ETR 50, else
/// trunc(ETR / 50) x 50 + 50.
struct LightChartScale {
  double parMax = 0;
  double etrMax = 0;
};
LightChartScale lightChartScale(double PARmax, double ETRmax);

/// The points of a light-curve fit: samples 0 .. `pointCount` of a yield
/// series (never beyond its last sample) in the order measured, each with
/// the PAR at the sample's time (the PAR sample at or before it); only
/// points with PAR above 0 and 0.01 < Y(II) < 1 are kept (the records
/// without light, as the Fo, Fm record, are no point of the curve).
/// Element 0 is unused (points from 1).
PlotArray lightCurvePoints(const MultiMess& yield, const MultiMess& par, int32_t pointCount);

/// The fewest points a light-curve fit takes: the model's three parameters.
inline constexpr int kMinLightCurvePoints = 3;

/// The result of `determineLC_Parameter`.
struct LightCurveFit {
  bool fitted = false;
  Parvec P{};            ///< a, b, c of Y(I) = 1 / (0.42 (a I^2 + b I + c)) at 1..3
  double alpha = 0, ETRmax = 0, Ik = 0;
  int points = 0;        ///< pairs that entered the fit
  /// The fitted Y(II) at PAR I.
  double yieldAt(double I) const;
};
/// Fits the yield light-curve model by its simplex to the points, starting
/// from 0.0001, 0.001, 3.5, -0.1, all weights 1. Not fitted with fewer than
/// kMinLightCurvePoints points (`points` still says how many there were).
LightCurveFit fitLightCurve(const PlotArray& points);
/// `determineLC_Parameter`: nothing for a point count of 2 or less; else the
/// fit of lightCurvePoints.
LightCurveFit determineLC_Parameter(const MultiMess& yield, const MultiMess& par, int32_t pointCount);

class LightCurve {
 public:
  /// The wait after Measure went on, and before the curve's first record.
  static constexpr int kMeasureOnWaitMs = kCurveMeasureOnWaitMs;
  static constexpr int kStartWaitMs = 5000;
  /// At most this many steps, each followed by one record.
  static constexpr int kMaxSteps = 20;
  /// What "Fit" says when it cannot fit.
  static constexpr const char* kFitTooFewRecords = "No light curve fit: the light curve has fewer than 4 records.";
  /// ... for these AOIs (their numbers).
  static std::string fitTooFewPoints(const std::vector<int>& aois);

  /// `road`: the set's opening and each step's record; `measurement`: the
  /// actinic light and the online controls; `charts`: the light-curve charts.
  LightCurve(ProgramContext& run, CurveControls& controls, RecordRoad& road, MeasurementControl& measurement,
             MainCharts& charts);
  ~LightCurve();
  LightCurve(const LightCurve&) = delete;
  LightCurve& operator=(const LightCurve&) = delete;

  // ---- Handlers ----
  /// "Start": answers why the start was refused (the curve runs, or what
  /// holds Measure), empty when it started.
  std::string LC_StartButtonClick();
  /// Sets the light of step i (0-based) and its length.
  void set_LcurveStep(int32_t i);
  void LcurveTimerTimer();
  /// "Stop", and the end of every run.
  void LCcancelButtonClick();
  void LcTableButtonClick();
  void FitButtonClick();
  /// Axis maxima of both light-curve charts.
  void scaleLightCharts(double PARmax, double ETRmax);

  /// A curve runs (from the start's first wait to its end).
  bool running() const { return phase_ != Phase::Idle; }
  /// The table editor "Light Curve Edit", modal (the window gives it).
  std::function<void()> editTable;
  /// "Fit": the fitted curve of every series the Yield chart shows, drawn
  /// in both light-curve charts; a notice names what could not be fitted.
  /// The fits of the last "Fit", one per fitted series.
  const std::vector<LightCurveFit>& lastFits() const { return fits_; }

  /// The state before the run, restored at its end.
  int32_t AL_vor_Lcurve = 0, AL_dau_vor_Lcurve = 0, Freq_vor_LC = 0;
  bool AL_vor_Lcurve_an = false;
  /// The length of the running step in seconds.
  int32_t LcStepSeconds = 0;

 private:
  enum class Phase : uint8_t { Idle, MeasureWait, StartWait, Opening, Step, StepRecord };
  void wait(Phase phase, int ms);
  void onWait();
  void prepare();
  void openSet();
  void startStep(int32_t i);
  void stepDone(int32_t n);

  ProgramContext& run_;
  CurveControls& c_;
  RecordRoad& road_;
  MeasurementControl& measurement_;
  MainCharts& charts_;
  Phase phase_ = Phase::Idle;
  int64_t stepStartMs_ = 0;
  int32_t counter_ = 0;
  /// Each run's number: records asked for by an ended run are not its own.
  uint32_t curveRun_ = 0;
  /// The save question was cancelled: the run goes on in the set as it is,
  /// whose Fo and Fm it keeps.
  bool intoKeptSet_ = false;
  std::vector<LightCurveFit> fits_;
};

}  // namespace zovo
