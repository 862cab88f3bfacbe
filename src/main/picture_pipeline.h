// The live picture: the capture tick that feeds every AOI's mean into its
// live series and wakes the picture thread, and the refresh that draws the
// shown image with its AOI overlays into the main image box and watches the
// camera's error code.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instrument/frame_sink.h"
#include "main/extended_displays.h"
#include "main/main_controls.h"
#include "model/frames.h"
#include "model/image_kinds.h"
#include "model/par_sensor.h"
#include "model/video_record_set.h"
#include "model/zoom_rec.h"
#include "platform/clock.h"
#include "platform/named_sync.h"

namespace zovo {

class LiveSeries;
class TVovozuzi;
class TDCAMCamera;

/// What the live picture needs of the camera object. Main thread.
class PictureCamera {
 public:
  virtual ~PictureCamera() = default;
  /// The current image of a kind; false when the camera handed none out
  /// (no acquisition thread, or an overlay thread).
  virtual bool currentFrame(Frametyp ft, FrameBuffer& frame) = 0;
  /// The camera's error code (0: none; -28 image transfer, -18 camera lost).
  virtual int error() = 0;
  /// The camera asks to be started again (its status stream lost step).
  virtual bool restartRequested() = 0;
  /// The camera went away and stayed away longer than its reconnection
  /// waits (a camera that comes back within it is restored by itself).
  virtual bool gone() { return false; }
  /// The live acquisition (the fluorescence thread) ended by itself: its
  /// start found the camera away, or failed.
  virtual bool ended() { return false; }
  virtual void run(TCameraMode mode) = 0;
  virtual int lostFrames() = 0;
  /// Cameras that can bin take the window of the "Binning" choice.
  virtual bool canBin() = 0;
  virtual void setWindow(int x, int y, bool binning) = 0;
  virtual void clearFrames() = 0;
};

/// The light as the window's light controls have it, in the terms of the PAR
/// sensor's calc: the measuring-light intensity, the actinic step (or, with
/// the actinic light off, the negated frequency index) and the ML state.
LightSettings lightSettingsOf(const MainControls& controls);

/// The camera object behind PictureCamera.
std::unique_ptr<PictureCamera> makePictureCamera(TDCAMCamera& camera);

/// What the refresh asks of the parts of the window that other parts of the
/// program build. The program implements it where it wires its parts.
class PictureViews {
 public:
  /// The external push button: a press is pending / poll it now.
  virtual bool pushButtonPending() = 0;
  virtual void pollPushButton() = 0;
  /// The Kinetics page is shown and AOI 1's live series records: redraw its
  /// chart (unless the user holds it).
  virtual void redrawKinetics() = 0;
  /// The Report page is shown: rebuild the grid when the record count and
  /// its rows differ.
  virtual void refreshReportGrid() = 0;
  /// The record shown while Measure is off (the record bar), from 1.
  virtual int shownRecord() = 0;
  /// The PS limit of the Settings page (the "PS/50" AOI values).
  virtual double psLimit() = 0;

 protected:
  ~PictureViews() = default;
};

/// What the refresh and the tick work on. Everything outlives the pipeline.
struct PictureDeps {
  MainControls& controls;
  TVideoRptSet& recordSet;
  LiveSeries& liveSeries;
  TzoomRec& zoom;
  FrameBox& screen;   ///< `Fscreen`, the visible image box
  FrameBox& vscreen;  ///< `Vscreen`, the hidden 8-bit box
  Clock& clock;
  PictureViews& views;
  /// A modal warning ("Image Transfer Error").
  std::function<void(const std::string&)> modalWarning;
  /// The lost-camera notice of the start-up part.
  std::function<void()> lostCamera;
  /// The live acquisition ended by itself while the capture ticks: the
  /// camera's watch starts it again once the camera is there.
  std::function<void()> liveEnded;
};

/// Main thread, except where a member says otherwise.
class PicturePipeline {
 public:
  static constexpr int kCaptureInterval = 500;

  explicit PicturePipeline(PictureDeps deps);
  ~PicturePipeline();
  PicturePipeline(const PicturePipeline&) = delete;
  PicturePipeline& operator=(const PicturePipeline&) = delete;

  /// The camera object and the device (both may be null: no hardware).
  void setHardware(PictureCamera* camera, TVovozuzi* device);
  /// The colour bar under the image (255 x 1), which shows the box's palette.
  void setColourBar(FrameBox* bar) { colourBar_ = bar; }
  PictureViews& views() { return d_.views; }
  /// The capture timer (500 ms, stopped at start).
  TimerState& captureTimer() { return captureTimer_; }
  /// "newFrame": set by the tick, awaited by the picture thread.
  Event& newFrameEvent() const { return *newFrame_; }

  /// Sets the camera window from the "Binning" choice (when it can bin),
  /// runs the camera in diffSnap and starts the capture timer.
  void enableCapture();
  /// Stops the capture timer and the camera (run mode None).
  void disableCapture();
  /// The "Binning" choice changed (the camera restarts with the new window).
  void binningBoxChange();
  /// The capture timer's tick: the lost-frame count, a live acquisition
  /// that ended by itself handed to the watch, then captureButtonClick.
  void captureTimerTimer();
  /// One capture tick: the AOI means into the live series (while AOI 1's
  /// series records), the tick count, "newFrame".
  void captureButtonClick();
  /// The hidden "stop" button: disableCapture and the tick count to 0.
  void diffBildStopButtonClick();
  /// Ends the recording of every AOI's live series.
  void stopLiveSeries();
  /// Redraws the picture (see the algorithm in the implementation).
  void updatePicture();
  /// The display choice changed: the palette of the box and the colour bar,
  /// the box's size and depth ("Display" falls back to "Color" while
  /// measuring, since the colour weighting needs a record's Fm).
  void lutClick();

  /// The expanded-colour limits (0..255): 255 minus the Analysis page's
  /// "Low" and "High" positions (200 and 60 at start).
  int LowLUTLimit = 55, HighLUTLimit = 195;

  /// The "Binning" choice ("All Area" at start; the window keeps it hidden).
  Choice& binningBox() { return binning_; }
  /// The picture-display gate: the picture thread skips the refresh while it
  /// is closed (an AOI or zoom rectangle being drawn). Any thread.
  std::atomic<bool>& displayGate() { return gate_; }
  /// Drawing in progress: the refresh does nothing.
  bool drawing = false;
  /// The image view paints the AOI outlines and labels itself (over the
  /// picture, at screen resolution): the refresh draws only filled AOIs.
  bool screenOverlay = false;
  /// The first tick after a pulse averages the Fm' image.
  bool new_Fs = false;
  /// The shown image that the refresh draws (the record browser fills it
  /// while Measure is off).
  Bildfeld& shownImage() { return *shown_; }
  FrameBuffer& shownImageBuffer() { return shown_; }
  int captureTicks() const { return ticks_; }
  /// What "Extended Settings" shows of the shown image (the refresh draws it).
  ExtendedDisplays& extendedDisplays() { return extended_; }
  /// The value of each AOI that the last refresh showed; NaN where it has
  /// none.
  const std::vector<double>& aoiValues() const { return aoiValues_; }
  /// The text of each AOI's label beside its number: the value relative to
  /// full scale, or, where the AOI has no value, why in a few words ("Fm'
  /// saturated"; "---" where no reason is known).
  const std::vector<std::string>& aoiLabels() const { return aoiLabels_; }
  /// The text of the "Mean:" and "Max.:" fields for an image with no pixel
  /// above 0 and below full scale.
  static constexpr const char* kNoImageValue = "---";
  /// No picture of the shown kind is drawn (the black box, the live video's
  /// NIR picture): the figures of the last one go. "Mean:" and "Max.:" show
  /// kNoImageValue, the AOIs their numbers without a value.
  void clearFigures();

 private:
  bool blankTest() const;
  void showPar();
  /// "Inh." while measuring with records: the live Y(II) image becomes the
  /// inhibition image against the last record's reference yield.
  void liveInhibition();
  void drawShown();
  void colourOverlay();
  void aoiOverlays();
  double aoiValue(int i, int sel, int shownRecord, bool zoomedIn);
  /// The label text of AOI i showing `value` of the image kind `sel`.
  std::string aoiLabel(int i, int sel, int shownRecord, double value) const;
  /// The outline of AOI i drawn as drawOnDIB draws it unfilled, from the
  /// outline remembered for it; false when none can be used.
  bool drawCachedOutline(int i, Dib8& dib);
  void cameraState();

  PictureDeps d_;
  ExtendedDisplays extended_;
  PictureCamera* camera_ = nullptr;
  FrameBox* colourBar_ = nullptr;
  TVovozuzi* device_ = nullptr;
  TimerState captureTimer_{kCaptureInterval};
  Choice binning_;
  std::shared_ptr<Event> newFrame_;
  std::shared_ptr<HolderMutex> updateMutex_;
  std::atomic<bool> gate_{true};
  FrameBuffer shown_, liveAoi_;
  Dib8 overlayBefore_;  // the bitmap before the AOIs were drawn (24-bit mode)
  std::vector<double> aoiValues_;
  std::vector<std::string> aoiLabels_;
  // Unfilled AOI outlines as runs of pen pixels, one entry per AOI, rebuilt
  // when the AOI's shape or the bitmap size changes: the live refresh draws
  // the same outlines frame after frame.
  struct OutlineRun {
    uint32_t offset;
    uint32_t length;
  };
  struct CachedOutline {
    std::string shape;
    std::vector<int32_t> points;
    int width = 0, height = 0;
    bool usable = false;
    std::vector<OutlineRun> runs;
  };
  std::vector<CachedOutline> outlines_;
  Dib8 outlineScratch_;
  std::vector<int32_t> pointsScratch_;
  int ticks_ = 0;
  bool transferErrorOnce_ = true;
};

}  // namespace zovo
