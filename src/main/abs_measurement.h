// The absorptivity measurement ("Measure Abs."), the NIR image of the remote
// commands and the NIR live video of the remote "_showLiveVideo". The
// measurement switches the live video to the NIR picture, takes a NIR and a
// red exposure in the "Measure Abs." form, stores both as the record set's
// remission frames and shows the absorptivity image. It runs as steps on
// the program's clock: the window stays responsive, and tests run on virtual
// time. The button starts it and returns; the remote commands and the script
// wait until it has ended (their reply or their next line comes after it).
// While it runs the remote-command object is held busy, so that a remote
// command that arrives meanwhile is answered "busy". Qt-free; GUI thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "main/controls.h"
#include "main/service_forms.h"

namespace zovo {

class ProgramContext;
class VideoMode;
struct MeasureControls;

class AbsMeasurement {
 public:
  /// The wait after the measurement.
  static constexpr int kAfterMs = 500;
  /// The NIR image waits for the next live refresh: up to 51 looks, 100 ms
  /// apart.
  static constexpr int kNewFrameLooks = 51;
  static constexpr int kNewFrameWaitMs = 100;
  /// The NIR duration class of the RGB and Ruvik heads' measurement.
  static constexpr int kHeadNirClass = 3;

  /// `measure`: the measurement's controls (the battery timer, the PS
  /// limit); `video`: the live video's NIR and fluorescence pictures (its
  /// NIR live video takes the "Live Video" form's red gain).
  AbsMeasurement(ProgramContext& run, MeasureControls& measure, VideoMode& video);
  ~AbsMeasurement();
  AbsMeasurement(const AbsMeasurement&) = delete;
  AbsMeasurement& operator=(const AbsMeasurement&) = delete;

  /// `Abs_IR_IntensSpin` and `RedIntensSpin` of the absorptivity settings
  /// (1..50; the start-up raises the maxima to 100). The red intensity moves
  /// the red bar of the "Live Video" form.
  SpinValue absIrIntens{13, 1, 50};
  SpinValue redIntens{25, 1, 50};

  /// "Live Video" and "Measure Abs.".
  LiveVideoForm& liveVideo() { return live_; }
  MeasureAbsForm& form() { return form_; }
  /// The steps after the exposures (one shot; the window runs it, tests fire it).
  TimerState& stepTimer() { return stepTimer_; }

  /// "Measure Abs." (the button, Ctrl+B and Ctrl+N): starts the measurement
  /// and returns; `done` runs when it has ended. False (and `done` never
  /// runs) while a measurement, a NIR image or a record is under way, or
  /// without camera and controller. While the camera is away it measures
  /// nothing and says why (the log, the timed box).
  bool AbsMeasureButtonClick(std::function<void()> done = {});
  /// The same for the remote command and the script: waits until it has
  /// ended, processing messages. Throws when one is under way already.
  /// While the camera is away (also where it goes during the measurement)
  /// nothing is measured and it throws ELineRefused with the reason, which
  /// the log has too: a script's line is refused, the peer reads it.
  void measureAbsAndWait();
  /// The NIR image of the remote commands: the NIR exposure of the duration
  /// class (0..5: 2, 3, 4, 6, 10, 18 s, else 4 s) into the record set's IR
  /// frame, the picture on "NIR". Waits until it has ended. Throws when a
  /// measurement is under way, and as measureAbsAndWait while the camera is
  /// away (the IR frame stays as it was).
  void measureNIR(int durationClass);
  /// The refusal of a measurement while the camera is away.
  static constexpr const char* kNoAbsImage = ": no absorptivity image was measured";
  static constexpr const char* kNoNirImage = ": no NIR image was measured";
  /// "_showLiveVideo": the NIR live video with the absorptivity's NIR
  /// intensity; it stays until the picture goes back to fluorescence.
  void showLiveVideo();
  /// The adjustment dialog changed: its NIR and red intensity and red gain
  /// become those of the absorptivity settings.
  void WMAdjustChanged(int nirIntensity, int redIntensity, int redGain);
  /// A measurement or NIR image is under way.
  bool running() const { return mode_ != Mode::Idle; }

  /// The absorptivity group of the Settings page (hidden for the VEDA head).
  ControlState group;
  /// The caption of the button: "Measure NIR" for the RGB and Ruvik heads.
  TextField measureAbsCaption{"Measure Abs."};
  /// The window's adjustment dialog: closed when the Settings page is
  /// entered while measuring (empty: none).
  std::function<void()> closeAdjustDialog;

 private:
  enum class Mode : uint8_t { Idle, Abs, Nir };
  enum class Step : uint8_t { None, NewFrame, After, Done };

  /// A record (or the light calibration) is being made.
  bool recordInProgress() const;
  /// Why the camera cannot take the images of a measurement of this mode
  /// now: it is away; empty where it can.
  std::string cameraAwayWhy(Mode mode) const;
  /// Says the refusal to the log and, for the button, in the timed box.
  void tellRefusal(const std::string& why, bool box);
  /// A waiting caller lets the record in progress end first (processing
  /// messages); throws when it does not end within a minute.
  void waitForRecord();
  void begin(Mode mode, std::function<void()> done);
  void lightUpNir();
  void startNir(int durationClass);
  void startExposures(int intervalIndex, bool nirOnly);
  void absImages();
  void nirImage();
  void lookForNewFrame();
  void endMeasurement();
  void releaseBusy();
  void schedule(Step step, int delayMs);
  void onStep();
  /// An error ended a step: the measurement is abandoned; a waiting caller
  /// gets the error, else the program's exception handler.
  void failed(std::exception_ptr e);
  void finish();
  void abandon();
  void waitUntilIdle();

  ProgramContext& run_;
  MeasureControls& measure_;
  VideoMode& video_;
  LiveVideoForm live_;
  MeasureAbsForm form_;
  TimerState stepTimer_{0};
  Mode mode_ = Mode::Idle;
  Step next_ = Step::None;
  /// The RGB and Ruvik heads measure the NIR image for "Measure Abs.".
  bool absByNir_ = false;
  bool busyHeld_ = false;
  bool batteryWas_ = false;
  int looks_ = 0;
  /// A caller waits in waitUntilIdle; the error that ended its measurement.
  bool waiting_ = false;
  std::exception_ptr error_;
  std::function<void()> done_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
