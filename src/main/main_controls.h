// The main window's controls that the start-up, the shut-down and the live
// picture set or read. Each page keeps the controls only it uses in its own
// logic class; the ones here are shared between several parts of the program.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "main/controls.h"
#include "model/parameter_kinds.h"

namespace zovo {

/// The pages of the main window's page control, in tab order.
enum class ScreenPage : int { Image, Settings, Kinetics, LightCurve, Report, HighSens, RgbFit, Weed, Plant3D, Count };

/// The items of "Select type of Image": the texts of the image choice's kinds
/// (model/parameter_kinds.h), in their order.
const std::vector<std::string>& imageTypeItems();
/// Indexes of some items of "Select type of Image".
enum ImageTypeIndex : int {
  kImageFt = imageChoiceOf(Frametyp::diff),
  kImageFo = imageChoiceOf(Frametyp::Fo),
  kImageF = imageChoiceOf(Frametyp::FoStr),
  kImageFm = imageChoiceOf(Frametyp::Fm),
  kImageFmStrich = imageChoiceOf(Frametyp::Fs),
  kImageFvFm = imageChoiceOf(Frametyp::FvFm),
  kImageYII = imageChoiceOf(Frametyp::FYield),
  kImageYNPQ = imageChoiceOf(Frametyp::FyNPQ),
  kImageYNO = imageChoiceOf(Frametyp::FyNO),
  kImageAbs = imageChoiceOf(Frametyp::Absorb),
  kImagePS = imageChoiceOf(Frametyp::PS),
  kImageNIR = imageChoiceOf(Frametyp::IR),
  kImageNPQ = imageChoiceOf(Frametyp::NPQ),
  kImageRed = imageChoiceOf(Frametyp::Red),
  kImageqN = imageChoiceOf(Frametyp::qN),
  kImageqP = imageChoiceOf(Frametyp::qP),
  kImageqL = imageChoiceOf(Frametyp::qL),
  kImageInh = imageChoiceOf(Frametyp::Inhibition),
};
/// Indexes of "Display".
enum DisplayIndex : int { kDisplayBW = 0, kDisplayColor = 1, kDisplayExpanded = 2, kDisplayFmScaled = 3 };

/// GUI thread.
struct MainControls {
  MainControls();

  /// The window caption.
  TextField caption;

  // ---- Pages ----
  /// The active page (a ScreenPage as int); the window follows it.
  Choice screenPage;
  /// Visibility of each page's tab (indexed by ScreenPage).
  std::vector<ControlState> pageTabs;
  ControlState& pageTab(ScreenPage p) { return pageTabs[size_t(p)]; }

  // ---- Measuring (Capture side page) ----
  Toggle measure;
  /// "off", "8 Bit", "10 Bit" (the bit-depth group).
  Choice measureGroup;
  /// "Fluorescence", "Live Video".
  Choice videoMode;
  Action measureAbs;       ///< "Measure Abs."
  Action defaultSettings;  ///< the default-settings button
  ControlState settingsPanel;  ///< the settings panel of the Settings page
  /// The controller's serial number and firmware ("XXXXNNNNX" until a
  /// controller with EEPROM reported them) and its running time ("00000"
  /// until reported); record files carry both texts in their head.
  TextField serialLabel{"XXXXNNNNX"};
  TextField runtimeLabel{"00000"};

  // ---- Image choice and display ----
  Choice imageType;  ///< "Select type of Image"
  Choice display;    ///< "Display"
  /// Brightness of the colour weighting (1..250, 100 at start).
  SpinValue brightness{100, 1, 250};
  Toggle showAoi{true};     ///< "Show" of the AOI group
  Toggle filledAoi;         ///< "Filled"
  Toggle meanOverAoi;       ///< "Mean over AOI"
  TextField meanField;      ///< "Mean:"
  TextField maxField;       ///< "Max.:"
  TextField parField;       ///< "PAR:"
  TextField errorField;     ///< the camera error (shown while an error stands)
  // Hidden diagnostic fields of the Capture page.
  TextField lostFrameField, tickCountField, idleCountField;

  // ---- Light controls (their handlers belong to the measurement control) ----
  Toggle mlButton{true};             ///< "ML"
  SpinValue mlIntens{3, 0, 20};      ///< measuring-light intensity
  Choice frequency;                  ///< measuring-light frequency "8", "4", "2", "1"
  Toggle alButton;                   ///< "AL"
  SpinValue alIntens{3, 0, 20};      ///< actinic-light step

  // ---- Controls of the Settings page that the start-up adjusts ----
  SpinValue pulseWidth{8, 4, 14};  ///< the pulse-width spin edit (`SP_dauer`)
  Toggle extBox;                   ///< "Ext" (far-red) check box (`FR_Button`)
  ControlState farRedGroup;        ///< far-red settings group
  Toggle booster;                  ///< "Booster" (`SP_Booster`)
  ControlState eSPGroup;           ///< the e-SP group
  Toggle eSPBox;                   ///< the e-SP check box
  int eSPBoxTop = 0, eSPBoxLeft = 0;  ///< its position (0: as laid out)
  ControlState eSPWidthAndDark;    ///< the e-SP width and dark-cycle spin edits with their labels
  /// The camera-frequency choice ("100 Hz", "75 Hz", ...).
  Choice cameraFrequency;
  /// The camera gain step (`gain`, 1..20) and the red gain of the
  /// absorptivity measurement (`RedGainSpin`).
  SpinValue gain{5, 1, 20};
  SpinValue redGain{15, 1, 800};

  /// The controls of the "High Sens." page that the saturation-pulse road
  /// and the settings read (they take effect with the high-sensitivity
  /// heads only).
  struct HighSens {
    Toggle spMl20;                     ///< "Special SP-Routine" (`SP_ML20`)
    Choice frequencyM{{"8", "4", "2", "1"}, 2};  ///< `FrequencyM`
    SpinValue mlIntensM{3, 0, 20};     ///< `ML_IntensM` (Fo and F)
    SpinValue dampingM{2, 0, 5};       ///< `DampingM`
    SpinValue gainLowM{5, 1, 20};      ///< `Gain_lowM`
    SpinValue mlIntensM2{20, 0, 50};   ///< `ML_IntensM2` (Fm and Fm')
    SpinValue gainHighM{5, 1, 20};     ///< `Gain_highM`
    double adjFactor = 0.88;           ///< `AdjFactor`, the Fm normalization factor
    double fmLimit = 0.1;              ///< `RGB_FmLimit`: Fm limit of the Fv/Fm background suppression
    Toggle foAveraging;                ///< "Fo Averaging" (`Fo_averaging`)
    SpinValue foAverNr{3, 1, 20};      ///< "Nr of Fo Avg." (`FoAverNr`)
  } highSens;

  /// The RGB head.
  struct Rgb {
    /// The head's colour on the Image page (`RGB_color`): "R", "G", "B", "W".
    Choice color{{"R", "G", "B", "W"}, 2};
    /// The gains of the red and blue exposures against green (`DblWertRed`,
    /// `DblWertBlue` of the "RGB Gain" dialog; stored with the settings).
    double redGain = 1.0, blueGain = 1.0;
  } rgb;

  /// The scroll bars of the "Extended Settings" service form that the light
  /// handlers move; each change sends its value (the measurement control
  /// installs the handlers, the form shows them).
  struct ServiceBars {
    SpinValue pulse{0, 0, 50};      ///< `PulseScrollBar`: ML pulse width
    SpinValue width{1, 1, 300};     ///< `widthScrollBar`: camera exposure window
    SpinValue al{0, 0, 1020};       ///< `AL_ScrollBar`: AL lamp current
    SpinValue fr{0, 0, 255};        ///< `FR_ScrollBar`: far-red intensity
    SpinValue alMl{0, 0, 250};      ///< `AL_MLScrollBar`: AL/ML delay
  } service;

  /// The three "Next" labels of the clock's countdown.
  std::array<TextField, 3> nextLabels;
  /// The image panel of the RGB and Ruvik heads shows only the circular field
  /// of view (an ellipse (-13, -93)-(653, 573) in panel coordinates).
  bool ellipticClip = false;

  // ---- Menu items ----
  Action exitItem;              ///< File - "Exit"
  Action resetCameraSN;         ///< Options - "Reset Camera SN"
  Action lightCalibration;      ///< Options - "Light Calibration"
  Action ledCurrents;           ///< Options - "LED currents / PAR values"
  Toggle infoIcons;             ///< Options - "Info Icons"
  Action plantDetection;        ///< "Plant detection"
  Action setZeroOffset;         ///< "Set Zero Offset"
};

}  // namespace zovo
