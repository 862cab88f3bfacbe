// The pages of the special measuring heads: "RGB-Fit" (three colour
// exposures of the RGB head unmixed into pigment classes) and "High Sens."
// (the special saturation-pulse routine for weak samples), with the colour
// choice of the RGB head and the measurement of the red and blue gains.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/frame_sink.h"
#include "main/controls.h"
#include "model/frames.h"

namespace zovo {

class AoiEditor;
class Corrections;
class ImageViews;
class ProgramContext;
class RecordRoad;
class StringGrid;
struct RecordOutcome;
struct MeasureControls;

/// The "RGB Gain" dialog as the pages use it; it also serves, with another
/// caption and without its "Measure" button, as "Fit Correction".
class RgbGainDialog {
 public:
  virtual ~RgbGainDialog() = default;
  /// Its values (`DblWertRed`, `DblWertBlue`): the ones accepted when it
  /// closed, or what a measurement wrote while it is open.
  virtual double red() const = 0;
  virtual double blue() const = 0;
  /// Sets its values (an open dialog shows them).
  virtual void setValues(double red, double blue) = 0;
  /// Shows it modally with this caption, its "Measure" button shown or not,
  /// preset to red and blue (also the defaults) within the limits; the
  /// caption and the button are as before when it returns. 1 OK.
  virtual int show(const std::string& caption, bool measureButton, double red, double blue, double minimum,
                   double maximum) = 0;
};

/// "Reference-Lists for RGB-Fit".
class ReferenceDialog {
 public:
  virtual ~ReferenceDialog() = default;
  virtual StringGrid& grid() = 0;
  /// 1 OK, 2 Cancel, 6 Yes (the default references).
  virtual int show() = 0;
  /// Writes the grid; throws on a write error.
  virtual void save(const std::filesystem::path& file) = 0;
};

/// The colour exposures of the RGB head and the "RGB-Fit" page. Main thread.
class RgbFitForm {
 public:
  static constexpr const char* kRefTable = "RefTable.xmf";
  enum Colour : int { kRed = 0, kGreen = 1, kBlue = 2, kFit = 3 };

  /// `measure` and `corrections`: the measurement's controls (the image
  /// correction, the damping) and its corrections (the image correction's
  /// handler); `editor`: the AOI editor, whose redraws also redraw this
  /// picture; `views`: the image views (the AOI group's "Reset").
  RgbFitForm(ProgramContext& run, MeasureControls& measure, Corrections& corrections, AoiEditor& editor,
             ImageViews& views);
  ~RgbFitForm();
  RgbFitForm(const RgbFitForm&) = delete;
  RgbFitForm& operator=(const RgbFitForm&) = delete;

  void setDialogs(RgbGainDialog* gain, ReferenceDialog* refs) {
    gainDlg_ = gain;
    refDlg_ = refs;
  }

  /// The Image page's colour of the RGB head ("R", "G", "B", "W"; the
  /// program's control, whose handler this form installs).
  Choice& rgbColor;
  /// "Image": "Red", "Green", "Blue", "Fit".
  Choice fitColor{{"Red", "Green", "Blue", "Fit"}, kFit};
  Toggle ref1{true}, ref2{true}, ref3{true};
  /// "Algae Brightness": G, D, B, R.
  SpinValue GF{100, 0, 200}, DF{100, 0, 200}, BF{100, 0, 200}, RF{100, 0, 200};
  Action resetBrightness;
  SpinValue rgbAvNr{1, 0, 10};  ///< "Fit Pixel Avg."
  Action measureButton;         ///< `RGBmeasureButton`
  Action tableOfRefs, rgbGain, fitCorr;
  /// "Help": the page's topic of the help.
  Action help;
  static constexpr int kHelpTopic = 1003;
  /// Opens a topic of the program's help.
  std::function<void(int topic)> openHelp;
  /// The AOI group's "Reset" on this page: the Image page's, which it
  /// shares with its enabling.
  Action& aoiReset;
  /// `FitScreen`.
  FrameBox fitScreen;
  /// The hourglass (the window sets the cursor).
  std::function<void(bool busy)> busyCursor;

  // ---- Handlers ----
  void rgbColorClick();
  /// `fromGroup`: the radio group itself sent the click (the view is first
  /// filled grey and painted).
  void fitColorClick(bool fromGroup);
  void refClick(int n, bool on);
  void rgbAvNrChange();
  void tableOfRefsClick();
  void rgbGainClick();
  void fitCorrClick();
  /// The RGB measurement ("Measure").
  void measureClick();
  /// The gain dialog's "Measure": the red and blue gains from AOI 1.
  void measureRGBgainLoc();
  void updateRGBPicture();
  void updateFitPicture();
  /// A record file brought its colour images: the fit with this page's
  /// pixel average, shown as "Fit".
  void colourImagesLoaded();
  /// The saved reference table of the data folder, when there is one, as
  /// the fit's references. A file that cannot be read is reported and the
  /// references stay.
  void loadReferenceTable();

  /// The weights of the fit picture for a brightness bar at position p
  /// (blue: the steeper slope).
  static double brightnessWeight(int p, bool blue);
  /// One pixel of the fit picture: 0xRRGGBB.
  static uint32_t fitColour(double wR, double wD, double wG, double wB, int sRed, int sBrown, int sChloro, int sCyano);

 private:
  void colourExposure(int k, double fFactor);
  /// The AOIs on the view's bitmap (which shows the zoom window); with
  /// `withMeans` each AOI's mean over the bitmap is taken first (aoiMeans_)
  /// and drawn with it.
  void drawAois(Dib8& dib, bool withMeans);
  /// The view takes the zoom window's size: the window's first pixel and row
  /// step in the image.
  size_t fitToZoom();
  void measureChanged(bool on);
  void busy(bool on);

  ProgramContext& run_;
  MeasureControls& measure_;
  Corrections& corrections_;
  AoiEditor& editor_;
  RgbGainDialog* gainDlg_ = nullptr;
  ReferenceDialog* refDlg_ = nullptr;
  FrameBuffer work_;
  FrameBuffer fit_[4];
  /// The AOI means of the colour picture last drawn.
  std::vector<double> aoiMeans_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The "High Sens." page. Main thread.
class HighSensForm {
 public:
  /// `measure` and `road`: the measurement's controls (the damping) and its
  /// record road (the normalization's record).
  HighSensForm(ProgramContext& run, MeasureControls& measure, RecordRoad& road);

  ControlState specialGroup;  ///< `Special_SP_GroupBox`
  TextField adjFactorLabel;   ///< `AdjFactor`
  TextField fmLimitLabel;     ///< `RGB_FmLimit`
  Action adjFactorClick, fmLimitClick, fmLimitReset, measureAdjFactor, defaultParameters;
  /// The "Help" buttons of the special pulse routine, the Fm limit and the
  /// Fo averaging, with their topics of the help.
  Action specialHelp, fmLimitHelp, foAveragingHelp;
  static constexpr int kSpecialHelpTopic = 1001, kFmLimitHelpTopic = 1006, kFoAveragingHelpTopic = 1005;
  /// Opens a topic of the program's help.
  std::function<void(int topic)> openHelp;
  /// The real-number input dialog (caption, value, limits); nothing on Cancel.
  std::function<std::optional<double>(const std::string&, double, double, double)> inputReal;
  /// The image refresh of the yield filter after the Fm limit changed.
  std::function<void()> yieldFilterRefresh;

  /// The factors the "Adjustment Factor" dialog takes, and so the ones a
  /// measurement may give.
  static constexpr double kAdjFactorMin = 0.5, kAdjFactorMax = 1.5;

  /// The page was shown: its controls take the main ones' values.
  void shown();
  /// The Fm normalization measurement, on a fluorescence standard under the
  /// head: a pulse with the factor 1, then F / Fm' of AOI 1 as the factor;
  /// the record set is emptied afterwards. Unsaved records are dropped only
  /// where the user agreed (a peer holding the program: never, the
  /// measurement is refused). A measurement that gives no factor the
  /// dialog would take (no record, or F / Fm' outside its limits: a leaf
  /// under the head) keeps the factor as it was and says why.
  void measureAdjFactorClick();
  /// The normalization is waiting for its record.
  bool measuring() const { return measuring_; }

 private:
  void showValues();
  void finishNormalization(const RecordOutcome& outcome);

  ProgramContext& run_;
  MeasureControls& measure_;
  RecordRoad& road_;
  bool measuring_ = false;
  bool keptNoDialog_ = false;
  double keptFactor_ = 0;
};

}  // namespace zovo
