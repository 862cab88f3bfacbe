// The service forms whose controls hold device values: "Extended Settings"
// (eleven scroll bars to the controller and the camera, the picture
// correction), "Live Video" (the NIR and red lights of the transmitted-light
// picture), "Diver" (the Reva controller's lamp and push button) and
// "Measure Abs." (the exposures of the absorptivity measurement), and the
// "Jpeg Export" choice. Qt-free: the window shows them (src/main/ui/), the
// timers run on the program's clock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/controls.h"

namespace zovo {

class ProgramContext;

/// An 8-bit BMP file (grey ramp palette unless `palette` is given) of
/// width x height pixels, rows top first; written crash-safe. Throws
/// EFileWriteError.
std::string bmp8Bytes(const std::vector<uint8_t>& pixels, int width, int height);
void writeBmp8(const std::filesystem::path& file, const std::vector<uint8_t>& pixels, int width, int height);

/// "Extended Settings". GUI thread; the program must outlive it.
class ExtendedSettings {
 public:
  enum Bar : int { Gain, Bright, Pulse, Width, IR, AL, Red, FR, MLdelay, ALML, TriggerDelay, kBars };
  struct BarInfo {
    const char* name;     ///< `GainScrollBar`, ...
    const char* caption;  ///< "Gain", ...
  };
  static const std::array<BarInfo, kBars>& bars();
  static constexpr const char* kKorrFrameFile = "KorrFrame.bmp";

  explicit ExtendedSettings(ProgramContext& run);

  /// The bar's position (the measurement control moves some of them too;
  /// only a move by the user here sends).
  SpinValue& bar(Bar b);
  /// The user moved a bar: the value is taken and sent to the controller or
  /// the camera.
  void barMoved(Bar b, int value);
  /// The edit beside a bar: the value right-aligned in 6 characters (the
  /// gain without width).
  std::string barText(Bar b);
  /// The gain bar's maximum: the camera's maximum gain, 10 when that lies
  /// outside 2..999 (the start-up).
  void takeCameraLimits();

  /// "Picture korr.": the live image becomes the correction source; the
  /// correction image is saved as an 8-bit grey "KorrFrame.bmp" of the zoom
  /// rectangle in the data folder. "Radial korr.", "Reset".
  void PictureKorrClick();
  void RadialKorrClick();
  void ResetKorrClick();

 private:
  ProgramContext& run_;
  SpinValue gain_{1, 1, 63}, bright_{0, 0, 255}, ir_{0, 0, 127}, red_{90, 0, 127}, mlDelay_{0, 0, 100},
      triggerDelay_{0, 0, 2000};
};

/// "Live Video" (`TIR_Form`): shown modally while the live video shows the
/// NIR picture, driven by the absorptivity measurement. GUI thread.
class LiveVideoForm {
 public:
  static constexpr int kTickMs = 500;

  explicit LiveVideoForm(ProgramContext& run);

  Choice light{{"NIR", "Red"}, 0};  ///< the radio buttons ("Red" hidden)
  SpinValue nirBar{13, 1, 50}, redBar{25, 1, 50};
  Toggle nirOverload, redOverload;
  TextField nirField, redField;
  TimerState timer{kTickMs};
  /// Shown: the timer starts; the first tick selects "NIR".
  void show();
  bool shown() const { return shown_; }
  /// The modal result: set by Close.
  bool closed() const { return closed_; }
  /// The user (or the measurement) moved a bar: the light and the camera's
  /// exposure window follow.
  void NIRScroll(int value);
  void RedScroll(int value);
  /// The radio buttons.
  void NIRClick();
  void RedClick();
  void CloseClick();
  /// The camera gain of the NIR picture: the camera's default IR gain,
  /// halved for the RODUD head, 6 more per display shift above 2.
  int redGainDefault() const;

 private:
  void tick();
  ProgramContext& run_;
  bool firstTick_ = false;
  bool shown_ = false;
  bool closed_ = false;
};

/// "Diver" (`TRevaForm`) of the Reva controller: the lamp and the diver's
/// push button. GUI thread.
class DiverForm {
 public:
  static constexpr int kTickMs = 250;
  /// LED colours (0xRRGGBB) and the push-button panel's.
  static constexpr uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kYellow = 0xFFFF00, kSilver = 0xC0C0C0;

  explicit DiverForm(ProgramContext& run);

  Choice diverCmd{{"Off", "Red", "Green", "Orange"}, 0};
  /// The LED: on and its colour.
  bool ledOn() const { return ledOn_; }
  uint32_t ledColour() const { return ledColour_; }
  /// The push-button panel's colour; the button flag.
  uint32_t buttonColour() const { return buttonColour_; }
  bool buttonPressed() const { return pressed_; }
  TimerState timer{kTickMs};
  void show();
  /// The window beeps while the button is held.
  std::function<void()> beep;
  /// The controller's last status byte (the device's).
  std::function<uint8_t()> statusByte;

 private:
  void cmdChanged();
  void tick();
  ProgramContext& run_;
  bool ledOn_ = false;
  uint32_t ledColour_ = kRed;
  uint32_t buttonColour_ = kSilver;
  bool pressed_ = false;
};

/// "Measure Abs." (`TMeasureAbsForm`): the NIR and red exposures of the
/// absorptivity measurement (only the NIR one for a remote NIR
/// measurement). Shown modally; closes itself. Its timer is a one-shot step:
/// 100 ms after the show the NIR light comes on, one interval later the NIR
/// exposure is judged and the red light comes on, one more interval later
/// the red exposure. A tick of a timer that is not running does nothing, so
/// the window's timer and a wait that steps the timers itself never run a
/// step twice. GUI thread.
class MeasureAbsForm {
 public:
  static constexpr int kDesignedMs = 4000;
  /// The wait between the show and the NIR light.
  static constexpr int kNirLightDelayMs = 100;
  static constexpr const char* kOverload = "Overload!";
  static constexpr const char* kAbsLabel = "Abs. Determination running...";
  static constexpr const char* kNirLabel = "measuring NIR...";

  MeasureAbsForm(ProgramContext& run, LiveVideoForm& liveVideo);

  TimerState timer{kDesignedMs};
  /// The label ("Abs. Determination running..." or "measuring NIR...").
  TextField label{kAbsLabel};
  /// Visible while the form is shown (the window opens and closes it).
  ControlState window;
  /// The measurement's interval index (0..5: 2, 3, 4, 6, 10, 18 s).
  int intervalIndex = 2;
  /// A remote NIR measurement: only the NIR exposure.
  bool nirOnly = false;
  /// What the exposures found.
  bool nirOverload() const { return nirOverload_; }
  bool redOverload() const { return redOverload_; }
  bool shown() const { return shown_; }
  /// Called once the form closed (after its last exposure, or `close`).
  std::function<void()> onClosed;

  void show();
  void close();
  /// The interval of an index; others keep the designed 4 s.
  static int intervalMs(int index);

 private:
  void tick();
  void arm(int ms);
  ProgramContext& run_;
  LiveVideoForm& live_;
  int ticks_ = 0;
  bool shown_ = false;
  bool nirOverload_ = false, redOverload_ = false;
};

/// "Jpeg Export": 0 "Current Image" (the start), 1 "All Images".
struct JpegExportChoice {
  Choice images{{"Current Image", "All Images"}, 0};
};

}  // namespace zovo
