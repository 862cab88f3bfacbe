// The light calibration: the PAR of the measuring light and of the 21
// actinic-light steps, measured with the PAR sensor's source (the light
// meter or the partner's PAR) into the actinic table of colour 1, then saved
// as a PAR file and shown. Each step's light settles for 3.5 s before ten
// readings 100 ms apart are averaged; the waits are steps on the program's
// clock, so the window stays responsive and tests run on virtual time.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "main/controls.h"

namespace zovo {

class ProgramContext;
struct MeasureControls;

/// The calibration's dialog ("Light Calibration" with its gauge, "Start"
/// and "Cancel"): shown without blocking; its buttons call start and cancel.
class CalibrationView {
 public:
  virtual ~CalibrationView() = default;
  virtual void show() = 0;
  /// The gauge, 0 .. 22.
  virtual void setGauge(int position) = 0;
  virtual void close() = 0;
};

/// GUI thread.
class LightCalibration {
 public:
  static constexpr int kSettleMs = 3500;
  static constexpr int kReadingMs = 100;
  static constexpr int kReadings = 10;
  static constexpr const char* kNoSourceQuestion =
      "No light meter or PAR partner is connected: the PAR values cannot be measured and the table would be "
      "filled with values that were not measured. Calibrate anyway?";
  static constexpr const char* kSourceLostQuestion =
      "The light meter stopped answering during the calibration: some PAR values were not measured. Save the "
      "table anyway?";

  /// `measure`: the measurement's controls (the actinic width's timer).
  LightCalibration(ProgramContext& run, MeasureControls& measure);

  /// What the calibration needs of the window: the dialog (made by begin)
  /// and the PAR-table form's "Save as PAR-file" after the run.
  std::function<std::unique_ptr<CalibrationView>()> makeView;
  std::function<void()> saveParTable;

  /// "Light Calibration": live display paused, the dialog shown.
  void begin();
  /// "Start" of the dialog.
  void start();
  /// "Cancel" of the dialog: before "Start" nothing is measured; during the
  /// steps the run ends after the current step.
  void cancel();
  bool running() const { return state_ != State::Idle; }
  /// The timer of the calibration's steps (one shot; the window runs it).
  TimerState& stepTimer() { return timer_; }
  /// The average of ten readings as the calibration takes it.
  static int averageOf(const std::array<int, kReadings>& readings);

 private:
  enum class State { Idle, WaitStart, MlSettle, MlRead, StepStart, StepSettle, StepRead };
  void schedule(State s, int ms);
  void onTimer();
  void readOne();
  void finishRun(bool measured);
  void resumeLive();
  void setAl(int step, bool on);

  ProgramContext& run_;
  MeasureControls& measure_;
  TimerState timer_{0};
  std::unique_ptr<CalibrationView> view_;
  State state_ = State::Idle;
  State next_ = State::Idle;
  bool cancelled_ = false;
  bool sourceAtStart_ = false;
  bool confirmed_ = false;
  int step_ = 0;
  int readings_ = 0;
  long sum_ = 0;
  bool liveWasOn_ = false;
  std::array<double, 21> oldTable_{};
  double oldMl_ = 0;
  /// The measuring-light intensity before the run, set again at its end.
  int mlIntensBefore_ = 0;
};

}  // namespace zovo
