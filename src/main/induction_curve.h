// The induction curve ("Slow Induction"): every AOI's fluorescence recorded
// continuously after a dark-adapted Fo, Fm record while the actinic light is
// on, with saturation pulses at a fixed clock, and optionally the dark
// recovery after the light with pulses at intervals growing by 1.2 from 10 s.
// The start's waits are steps of a one-shot timer on the program's clock; the
// one-second timer reads the elapsed time from the monotonic clock, so a late
// tick neither stretches nor shifts the curve. Records go through the record
// road. GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "main/curve_controls.h"
#include "model/record_set.h"

namespace zovo {

class AoiEditor;
class MainCharts;
class MeasurementControl;
class ProgramContext;
class RecordRoad;

/// The record-set type of an induction-curve mode text: "Ind.Curv." IC,
/// "Ind.+Rec." ICR, "Manual" MAN, anything else UNKNOWN.
RecordTyp inductionRecordTyp(const std::string& modeText);

/// The next pulse interval of the recovery: the current one x 1.2, rounded.
int32_t nextRecoveryInterval(int32_t interval);

class InductionCurve {
 public:
  static constexpr int kMeasureOnWaitMs = kCurveMeasureOnWaitMs;
  /// The Fo, Fm record comes this long after the start.
  static constexpr int kFoFmAtMs = 5000;
  /// The waits that must have "more than" passed end this much later.
  static constexpr int kBeyondMs = 50;
  /// From the light going on to the first pulse under it.
  static constexpr int kLightToPulseMs = 2000;
  /// The recovery's first interval and how long after the light phase it ends.
  static constexpr int kRecoveryStart = 10;
  static constexpr int kRecoveryLength = 900;
  /// The curve without recovery ends this long after the light phase.
  static constexpr int kEndAfterLight = 10;

  /// `road`: the curve's records; `measurement`: the lights, the pulses and
  /// the online controls; `charts`: the kinetics chart; `aoiEditor`: its
  /// buttons wait while the curve runs.
  InductionCurve(ProgramContext& run, CurveControls& controls, RecordRoad& road, MeasurementControl& measurement,
                 MainCharts& charts, AoiEditor& aoiEditor);
  ~InductionCurve();
  InductionCurve(const InductionCurve&) = delete;
  InductionCurve& operator=(const InductionCurve&) = delete;

  // ---- Handlers ----
  /// "Start": answers why the start was refused (the curve runs, or what
  /// holds Measure), empty when it started.
  std::string IC_StartButtonClick();
  void IcurveTimerTimer();
  /// "Stop", and the end of every run.
  void ICancelButtonClick();
  /// One refresh of the kinetic recording: the countdown label turns green
  /// when it counts and is not green, else back to black.
  void blinkClock();

  bool running() const { return phase_ != Phase::Idle; }
  InductionMode mode() const { return InductionMode(c_.IC_autoLight.index()); }
  /// `ICStartTime`: the start on the monotonic clock (ms).
  int64_t startedAtMs() const { return startMs_; }

  /// Whole seconds since the start (at the last tick).
  int32_t ICElapsed = 0;
  /// Seconds since the last restart of the pulse clock (at the last tick).
  int32_t ICSinceSP = 0;
  /// The pulse interval now (s).
  int32_t ICInterval = 0;
  /// The dark recovery after the light phase runs.
  bool ICRecovery = false;

 private:
  enum class Phase : uint8_t { Idle, MeasureWait, BeforeFoFm, FoFm, Delay, Light, Running };
  void wait(Phase phase, int ms);
  /// Waits until `ms` after the start (at once when that has passed).
  void waitUntil(Phase phase, int64_t ms);
  void onWait();
  void prepare();
  void takeFoFm();
  void lightOn();
  void firstPulse();
  /// A pulse of the curve's clock through the record road.
  void requestPulse();
  void restartPulseClock(int32_t seconds);
  int64_t sinceStartMs() const;

  ProgramContext& run_;
  CurveControls& c_;
  RecordRoad& road_;
  MeasurementControl& measurement_;
  MainCharts& charts_;
  AoiEditor& aoiEditor_;
  Phase phase_ = Phase::Idle;
  int64_t startMs_ = 0;       ///< `ICStartTime` on the monotonic clock
  int64_t pulseClockMs_ = 0;  ///< the last restart of the pulse clock
  uint32_t curveRun_ = 0;
};

}  // namespace zovo
