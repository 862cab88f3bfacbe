// The controls of the light curve (Light Curve page), the induction curve
// (Kinetics page) and its three times ("Slow Induction" group of the Settings
// page), with the timers of both curves, and the start both curves share.
// The curves' logic owns the handlers; the window binds its widgets here.
// GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/controls.h"

namespace zovo {

struct MainControls;

/// The items of the induction-curve mode list, in list order.
enum class InductionMode : int { Manual = 0, IndCurv = 1, IndRec = 2 };

struct CurveControls {
  CurveControls();

  // ---- Light Curve page ----
  Action lcStart;   ///< "Start"
  Action lcStop;    ///< "Stop"
  Action lcTable;   ///< "Edit": the light-curve table editor
  Action lcFit;     ///< "Fit"
  /// The label "Step" and the step number, shown only while a curve runs.
  ControlState stepDisplay;
  /// `LC_PAR` ("Momentary step in Light Curve"): the 1-based running step.
  SpinValue LC_PAR{0, 0, 21};
  TimerState LcurveTimer{1000};

  // ---- Kinetics page ----
  /// `IC_autoLight`: "Manual", "Ind.Curv.", "Ind.+Rec.".
  Choice IC_autoLight;
  Action icStart;   ///< "Start"
  Action icStop;    ///< "Stop" ("Stop Induction Curve recording")
  TimerState IcurveTimer{1000};

  // ---- "Slow Induction" (Settings page), seconds ----
  SpinValue IC_delay{40, 10, 180};     ///< dark time after Fo, Fm before the light (step 10)
  SpinValue IC_width{20, 20, 500};     ///< "Clock": pulse interval under light (step 5)
  SpinValue IC_duration{315, 60, 2000};///< end of the light phase from the curve's start (step 20)

  /// The waits of the two starts (one shot each; the window runs them, tests
  /// fire them after moving the clock on by their interval).
  TimerState lcWait{0}, icWait{0};
  /// The curve whose start waits for the live image (its running words),
  /// empty where none waits: the other curve does not start meanwhile.
  std::string starting;
  /// The countdown label of the induction curve blinks green during a
  /// kinetic recording (the panel colours its "Next" label after it).
  Toggle clockGreen;
};

/// What holds Measure while a curve runs, in the words a refused command
/// names.
inline constexpr const char* kLightCurveRunning = "A light curve is running";
inline constexpr const char* kInductionCurveRunning = "An induction curve is running";

/// How the start that both curves share went.
enum class CurveStart : uint8_t {
  Refused,            ///< Measure cannot be switched, or the curve runs
  MeasureSwitchedOn,  ///< Measure went on: the curve waits for the live image
  Ready,              ///< the curve prepares at once
};
/// The wait for the live image after a curve's start switched Measure on.
inline constexpr int kCurveMeasureOnWaitMs = 3000;
/// The start of either curve: unless refused, a new run (`run` counts it,
/// so that answers of the old run's records are told apart), the measuring
/// light on, and Measure on when it was off. A refusal's cause is the
/// curve's own words where it runs (kLightCurveRunning,
/// kInductionCurveRunning) or the other curve's whose start waits for the
/// live image (`curves.starting`), else what holds Measure (measureHeldWhy).
/// A start that switched Measure on marks itself `starting` (`ours`) until
/// its wait ends (`startWaitEnded`).
CurveStart startCurve(MainControls& controls, CurveControls& curves, bool running, uint32_t& run, const char* ours);
/// The wait of the curve `ours` for the live image ended (its curve begins
/// or was cancelled).
void startWaitEnded(CurveControls& curves, const char* ours);

}  // namespace zovo
