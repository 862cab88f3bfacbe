// The image views of the main window: the record browser over the stored
// parameter images (with its "Go" animation), the analysis page's range band,
// the digital zoom, rotation and mirroring, the NIR live-video mode, the
// ruler and the scale bar, the window's size rule, the keyboard short cuts,
// the help contexts and hints, and the hidden service toggles. Qt-free: the
// window binds its widgets to the controls here and hands in the keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/frame_sink.h"
#include "main/controls.h"
#include "model/chart_store.h"
#include "model/frames.h"

namespace zovo {

class AoiEditor;
class MainCharts;
class MeasurementControl;
class ProgramContext;
class PulseFrameView;
class RecordRoad;
class VideoMode;

/// The window's size after the size rule: at least 801 x 707 (or the
/// larger `minimum` the window's controls need), and the image area (the
/// window less what lies beside and above or below the image: 161 by 227
/// pixels in the classic layout) keeps the camera's aspect.
struct WindowSize {
  int width = 0, height = 0;
};
inline constexpr WindowSize kSmallestWindow{801, 707};
WindowSize formResize(int width, int height, int cameraWidth, int cameraHeight, int besideImage = 161,
                      int aboveAndBelowImage = 227, WindowSize minimum = kSmallestWindow);

/// The elliptic clip of the image panel of the RGB and Ruvik heads:
/// (-13, -93)-(653, 573) scaled by panel width / camera width, rounded.
struct ClipRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
ClipRect ellipticClip(int panelWidth, int cameraWidth);

/// The help context of a help button ("Help1" .. "Help11", "AnalysisHelp",
/// "AbsHelp"); 0 for a name that has none. Help10 and the absorptivity
/// group's help depend on the caption of the absorptivity button.
int helpContext(const std::string& button, bool absButtonReadsMeasureAbs);

/// The help key of a hint: empty for an empty hint; else the control's name
/// and its help keyword ("EasyVarAnz" alone for that keyword); an unnamed
/// control takes the name of the component it belongs to, but only for the
/// components that have help texts of their own.
std::string helpKeyOf(const std::string& hint, const std::string& controlName, const std::string& helpKeyword,
                      const std::string& ownerName);

/// The length of the scale bar in image pixels for the head and image
/// correction (see the implementation); the text the scale dialog starts with.
int scaleBarLength(int head, int imageCorrection);
std::string scaleBarText(int head);

/// Keys as the main window hands them in: the key's letter ('A' .. 'Z') or
/// digit ('0' .. '9'), or one of the codes below.
enum ViewKey : int { kKeyUp = 0x1000, kKeyDown, kKeyF1 };
struct KeyModifiers {
  bool ctrl = false, alt = false, shift = false;
};

/// GUI thread. The run context and the parts it takes must outlive it.
class ImageViews {
 public:
  static constexpr int kAnimateSpeedMax = 2000;
  static constexpr int kZoomStep = 4;

  /// `measurement`: its controls (the pulse viewers' buttons, the damping,
  /// the battery) and the battery display; `road`: the records the keys ask
  /// for, and its hooks into the record browser; `charts`: the report grid,
  /// the kinetics and light-curve charts and the pages' comment; `editor`:
  /// the zoom choice and the AOI being drawn; `video`: the live video
  /// follows the zoom.
  ImageViews(ProgramContext& run, MeasurementControl& measurement, RecordRoad& road, MainCharts& charts,
             AoiEditor& editor, VideoMode& video);
  ~ImageViews();
  ImageViews(const ImageViews&) = delete;
  ImageViews& operator=(const ImageViews&) = delete;

  // ---- Record browser -----------------------------------------------------------
  /// `AnimateBar`: the record shown while Measure is off (minimum 1, maximum
  /// the record count).
  SpinValue animateBar{1, 1, 1};
  /// `AnimateSpeed` (100..2000): the animation waits max - position + 100 ms.
  SpinValue animateSpeed{1100, 100, kAnimateSpeedMax};
  /// "Go": the animation over the records.
  Toggle go;
  /// The record-number field and the date field.
  TextField recordNoField{"0"}, dateField;
  /// The animation's step timer (one record a tick).
  TimerState& animationTimer() { return animationTimer_; }
  /// Shows record `animateBar` as the chosen image kind (`AnimateBarChange`).
  void AnimateBarChange();
  /// `FrameselectClick`: the Image page, the shown record, the picture.
  void FrameselectClick();
  /// The delay of the animation after each record, in ms.
  int animationDelay() const { return kAnimateSpeedMax - animateSpeed.value() + 100; }

  /// "Yield Filter" and the filter's radius of the averaged yield image.
  Toggle yieldFilter;
  SpinValue filterNr{1, 1, 5};
  void YieldFilterClick();

  // ---- Analysis page (range band) ---------------------------------------------
  /// "Low" and "High" (0..255; 200 and 60 at start).
  SpinValue lowBar{200, 0, 255}, highBar{60, 0, 255};
  /// The limits shown as fractions of 1.
  TextField lowLabel, highLabel;
  /// Pixels in the band at the last `RangeBarChange` (`AreaPixel`).
  int areaPixels() const { return areaPixels_; }
  void RangeBarChange();
  /// The side pages "Capture" (0) and "Analysis" (1).
  Choice sidePage{{"Capture", "Analysis"}, 0};
  void PageControl1Change();
  /// The brightness bar and its label: shown for the Fm-weighted colour
  /// displays while a record set has an Fm frame.
  void checkBrightnessvisibility();
  /// The hidden colour-offset bar (0..100) and its field, 180 - position
  /// (`FarbBarChange`, applied at start).
  SpinValue farbBar{0, 0, 100};
  TextField farbOffset;
  void FarbBarChange();

  // ---- Zoom (the choice, "Define" and "Reset" are the AOI editor's) ----------
  Action centerZoom;
  /// Centres the zoom window on the image, keeping its size.
  void centerZoomButtonClick();
  /// Moves a zoomed window by (dx, dy) inside the 640 x 480 image; false when
  /// not zoomed.
  bool moveZoom(int dx, int dy);

  // ---- Overlays, rotation, mirroring ----------------------------------------------
  void resetOverlaysClick();
  Action resetOverlays;
  Toggle rotate;  ///< "Rotate 180°"
  Toggle mirror;  ///< "Mirror"
  void ImageRotationClick();
  void ImageMirroringClick();

  // ---- Page switches, ruler, scale ----------------------------------------------
  /// The main page changed: the Image page shows the chosen record, the
  /// Report page rebuilds its grid and shows the header's settings, the
  /// Settings page (measuring) the battery; then the other parts follow
  /// (ProgramEvents::pageChanged: the Weed page's GPS display, the
  /// absorptivity's adjust dialog); the comment fields take the header's
  /// comment.
  void ScreenPageChange();
  /// "Settings: " and the record header's settings text (Report page).
  TextField reportSettingsLabel;
  /// Options - "Ruler" (shown under the image while the Capture page is active).
  Toggle rulerItem{true};
  ControlState ruler;
  void RulerMClick();
  /// Options opens: "Ruler" enabled only on the Capture side page.
  void Options1Click();
  /// Options - "Scale": the scale bar on the image and its text.
  Action scaleItem;
  void Scale1Click();
  /// The scale dialog: edits the text; false for Cancel.
  std::function<bool(std::string& text)> scaleDialog;

  // ---- Context help key -------------------------------------------------------------
  /// The key under which the context help looks up its text, and the last
  /// hint text; kept current by the hint event.
  const std::string& helpKey() const { return helpKey_; }
  const std::string& lastHint() const { return lastHint_; }
  /// 1 while the main window itself opens the context help dialog.
  int helpDialogTag = 0;
  /// A hint is shown: the hinted control's name, its help keyword and the
  /// name of the component it belongs to.
  void ApplicationEvents1ShowHint(const std::string& hint, const std::string& controlName,
                                  const std::string& helpKeyword, const std::string& ownerName);
  /// A modal window opens: unless the main window opens the help dialog, the
  /// help key of the control hinted before it is forgotten.
  void ApplicationEvents1ModalBegin();

  // ---- Keys ---------------------------------------------------------------------------
  /// `FormKeyDown`: true when the key was consumed.
  bool FormKeyDown(int key, KeyModifiers mods);
  /// `FormKeyPress`: "+" / "-" on a circle AOI being drawn.
  bool FormKeyPress(char key);
  /// F1 may open the context help now (no saturation pulse runs).
  bool helpAllowed() const;

  // ---- Pulse viewers ------------------------------------------------------------------
  /// The pulse frame window's content.
  PulseFrameView& pulseFrames() { return *pulseFrames_; }
  /// "Show Pulse": the frames of the last pulse, the AOI means and the
  /// device's saturation curve in the pulse frame window (at least one record).
  void DebugSPButtonClick();
  /// The pulse frame window's offset changed: its screens follow.
  void refreshPulseFrames();
  /// The hidden buttons of the Capture page ("Button10", "Button11",
  /// "Button18"): the raw view of the pulse from frame N = 1, 19 and 37 on.
  void showFrameFeld(int N);
  Action button10, button11, button18;
  /// The pulse frame window, shown modally (the window sets it).
  std::function<void()> showPulseWindow;
  /// "show e-SPs": the e-SP chart window (at least one record).
  void eSPgraphButtonClick();
  /// The e-SP chart window: its AOI (1 .. AOI count), "Autoscale" and chart.
  SpinValue eSPAoi{1, 1, 1};
  Toggle eSPAutoscale;
  WinRChart eSPChart;
  void redrawESPChart();
  std::function<void()> showESPWindow;

  // ---- Hidden toggles and hooks -----------------------------------------------------
  /// A double click on "PAR:" (or the 3-D page's "File:"): the image choice
  /// is enabled or disabled.
  void parLabelDblClick();
  /// The Kinetics and Light Curve panels are hidden ("Reset" of the AOIs).
  std::function<void()> hideChartPanels;

 private:
  void showRecord(int k);
  void yieldImage(int sel, int k, Bildfeld& dst);
  Bildfeld& work(int i);
  void animationStep();
  void goClick();
  bool measuring() const;

  ProgramContext& run_;
  MeasurementControl& measurement_;
  RecordRoad& road_;
  MainCharts& charts_;
  AoiEditor& editor_;
  VideoMode& video_;
  TimerState animationTimer_{0};
  int animationRecord_ = 0;
  int64_t animationNoted_ = 0;
  int areaPixels_ = 0;
  std::string helpKey_, lastHint_;
  int zoomListener_ = 0;
  FrameBuffer work_[6];
  std::unique_ptr<PulseFrameView> pulseFrames_;
};

}  // namespace zovo
