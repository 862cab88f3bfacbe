// The measurement control: what the Measure box, the light controls, the
// pulse settings, the extended pulse, the pulse series, the clock and the
// battery display do to the device and the camera, with their timers and
// warnings. It owns the measurement's controls, the corrections and the
// record-making road.
// The program makes it; the window binds its widgets to the controls. GUI
// thread.
#pragma once

#include <cstdint>
#include <memory>

#include "main/camera_watch.h"
#include "main/corrections.h"
#include "main/measure_controls.h"
#include "main/record_road.h"

namespace zovo {

class LightCalibration;
class ProgramContext;

/// The low-battery rule: a reading below 14.1 V after a low reading that
/// was not warned about warns; a warned reading below 13.6 V ends the
/// measurement. So while the voltage stays low the warning comes every
/// second reading.
struct BatteryWatch {
  struct Verdict {
    bool warn = false;
    bool end = false;
  };
  Verdict reading(double volts);
  bool BattWasLow = false;
  bool BattWarned = false;
};

/// The pulse kinds whose intensity spin edits share one handler.
enum class PulseSetting : uint8_t { FoFm, SP, eSP };

class MeasurementControl {
 public:
  static constexpr const char* kChargerWarning = "Please connect charger before selecting intensity 10!";
  static constexpr const char* kLowBattery =
      "Low battery (14.0V)! Connect Battery charger to continue. Record will be terminated as soon as 13.5V "
      "reached.";
  /// The warning of a controller that stopped answering while measuring.
  static constexpr const char* kControllerSilent =
      "Vovozuzi does not answer: no status comes with the camera frames. Check power supply!";
  /// How long the camera's frames come without a status byte before that
  /// is said: longer than a status record that is only late.
  static constexpr int kControllerSilentMs = 2000;

  /// `views`: what the record road redraws and asks (the program's).
  MeasurementControl(ProgramContext& run, RecordViews& views);
  ~MeasurementControl();
  MeasurementControl(const MeasurementControl&) = delete;
  MeasurementControl& operator=(const MeasurementControl&) = delete;

  MeasureControls& controls() { return c_; }
  RecordRoad& road() { return *road_; }
  /// The factors, the image correction and the zero offset.
  Corrections& corrections() { return corrections_; }
  /// "AL+Y" runs: the actinic light's period ends with a saturation pulse
  /// (false after start-up and once the pulse is asked for).
  bool AL_Yaktiv = false;
  LightCalibration& calibration() { return *calibration_; }
  /// The watch over the camera while Measure is off and while a lost camera
  /// is away, with the lost-camera notice.
  CameraWatch& cameraWatch() { return cameraWatch_; }

  // ---- Handlers (the controls run them; public for the window and tests) ----
  void measureClick();
  void MeasureGroupClick();
  void enterOnlineMode();
  void enterOfflineMode();
  void enableOnlineControls();
  void disableOnlineControls();
  void ML_ButtonClick();
  void ML_IntensChange();
  void FrequencyClick();
  void AL_ButtonClick();
  void AL_intensChange();
  void AL_dauerChange();
  void AL_Y_ButtonClick();
  /// "AL + Y" is enabled with a timed actinic light of more than 2 s while
  /// the lights can be switched (an instrument measures).
  void updateAlYButton();
  void ALTimerTimer();
  /// A key on the AL or Ext box: "a"/"A" toggles AL, "e"/"E" toggles Ext.
  void AL_ButtonKeyPress(char key);
  void FR_ButtonClick();
  void FR_IntensChange();
  void FRTimerTimer();
  void SP_IntensChange(PulseSetting which);
  void SP_dauerChange(PulseSetting which);
  void SP_BoosterClick();
  void doublePulsClick();
  /// A double click on the e-SP label "Dark".
  void darkLabelDblClick();
  /// The right mouse button on "SAT-Pulse" (flips the e-SP mode), or the
  /// e-SP box (`fromBox`: the mode follows the box).
  void SP_ButtonMouseDown(bool fromBox);
  void eSPNEditChange();
  void eSPwidthChange();
  void eSPdarkcyclesChange();
  void eSpAvEditChange();
  void DampingChange();
  void PS_LimitChange();
  void Inh_refNrChange();
  void NrPulsesChange();
  void deltaPulsesChange();
  void FastTimerMWTimer();
  void UTimer_aktivClick();
  void UserTimeChange();
  void UserTimerTimer();
  void clockStep();
  void updateBattery();
  void BatteryTimerTimer();
  void BatteryVoltDblClick();
  /// A double click on "Battery": the extended settings window
  /// (ProgramEvents::showExtendedSettings).
  void batteryLabelDblClick();
  void refreshMeasureCaption();
  /// The external push button, while Measure is on (the idle turns and the
  /// live refresh poll it): a press is a status byte's button bit. A frame
  /// without a status byte (the controller does not answer) is no press;
  /// when the frames come without one for kControllerSilentMs, or the
  /// acquisition finds the status records stopped (also where no frame
  /// comes), that is said (kControllerSilent), once until a status byte
  /// comes again.
  void pollPushButton();
  /// The gain spin's basic handler (the camera's gain step, the measuring-
  /// light reference reset), unless the image views put in their own.
  void gainChange();
  /// The measuring light's pulse width on the "Extended Settings" pulse bar
  /// and its handler: the width to the controller, the camera's exposure
  /// window to match (the light handlers, the high-sensitivity routine and
  /// its key move it).
  void setMlPulseBar(int width);

  /// The pulses of the running series still to come.
  int nrPulsLeft() const { return nrPulsLeft_; }
  /// Light settings were made while the camera, through which the
  /// controller talks, was away: they reach the controller once it is back
  /// (applyOwedLights), at the latest as a record begins.
  bool lightsOwed() const { return lightsOwed_; }
  /// Sends every light setting again where some were made while the camera
  /// was away and it is back now.
  void applyOwedLights();

 private:
  void applyLightSettings();
  /// A light handler runs: while the camera is away what it sends may not
  /// reach the controller, and is owed to it.
  void noteLightChange();
  /// The pulse intensity of a kind to the device.
  void sendSPIntens(PulseSetting which);
  void headControls();
  /// The step rule of the interval spins: 21 becomes 30 with step 10, 130
  /// becomes 180 with step 60; step 1 at 20 and 10 at 120.
  static void intervalStep(SpinValue& spin);
  void alOff();

  ProgramContext& run_;
  MeasureControls c_;
  CameraWatch cameraWatch_;
  // Before the road, which reads the factors.
  Corrections corrections_;
  std::unique_ptr<RecordRoad> road_;
  std::unique_ptr<LightCalibration> calibration_;
  BatteryWatch battery_;
  int alCounter_ = 0, frCounter_ = 0, clockCounter_ = 0;
  int nrPulsLeft_ = 1;
  bool settingGroup_ = false;
  bool settingESPBox_ = false;
  /// Measure going on gives a loaded set way to a new one (the switches of
  /// its save question run meanwhile).
  bool givingWay_ = false;
  /// Frames without a status byte: since when (the program's clock, -1:
  /// the last one had one) and the acquisition's frame count then.
  int64_t silentSince_ = -1;
  uint64_t silentFrom_ = 0;
  bool silentSaid_ = false;
  bool lightsOwed_ = false;
};

}  // namespace zovo
