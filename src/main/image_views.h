// The image views of the main window: the digital zoom, rotation and
// mirroring, the overlays' reset, the scale bar, the window's size rule and
// the image panel's clip, the pulse viewers (the pulse frame window and the
// e-SP chart) and the hidden service toggles. Qt-free: the window binds its
// widgets to the controls here. The record browser is record_browser.h, the
// video mode video_mode.h, the keys and help window_keys.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/controls.h"
#include "model/chart_store.h"

namespace zovo {

class AoiEditor;
class MainCharts;
class ProgramContext;
class PulseFrameView;
class VideoMode;
struct MeasureControls;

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

/// The length of the scale bar in image pixels for the head and image
/// correction (see the implementation); the text the scale dialog starts with.
int scaleBarLength(int head, int imageCorrection);
std::string scaleBarText(int head);

/// GUI thread. The run context and the parts it takes must outlive it.
class ImageViews {
 public:
  /// `measure`: the pulse viewers' buttons and the image correction of
  /// the scale bar; `charts`: the kinetics chart the overlays' reset clears
  /// and the chart panels it hides; `editor`: the zoom choice and the AOI
  /// drawing the reset ends (its "Reset" waits while an AOI is drawn); `video`:
  /// the live video follows the zoom.
  ImageViews(ProgramContext& run, MeasureControls& measure, MainCharts& charts, AoiEditor& editor,
             VideoMode& video);
  ~ImageViews();
  ImageViews(const ImageViews&) = delete;
  ImageViews& operator=(const ImageViews&) = delete;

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

  // ---- Scale ------------------------------------------------------------------------
  /// Options - "Scale": the scale bar on the image and its text.
  Action scaleItem;
  void Scale1Click();
  /// The scale dialog: edits the text; false for Cancel.
  std::function<bool(std::string& text)> scaleDialog;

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

 private:
  bool measuring() const;

  ProgramContext& run_;
  MeasureControls& measure_;
  MainCharts& charts_;
  AoiEditor& editor_;
  VideoMode& video_;
  int zoomListener_ = 0;
  std::unique_ptr<PulseFrameView> pulseFrames_;
};

}  // namespace zovo
