// The image views of the main window.
#include "main/image_views.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/darov_sat_curve.h"
#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "main/aoi_editor.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/pulse_frames.h"
#include "main/video_mode.h"
#include "model/video_record_set.h"
#include "model/zoom_rec.h"
#include "platform/dib_canvas.h"

namespace zovo {

// ---------------------------------------------------------------- free helpers

WindowSize formResize(int width, int height, int cameraWidth, int cameraHeight, int besideImage,
                      int aboveAndBelowImage, WindowSize minimum) {
  // A caller's minimum can only raise the 801 x 707 floor, never lower it.
  const int minWidth = std::max(minimum.width, kSmallestWindow.width);
  const int minHeight = std::max(minimum.height, kSmallestWindow.height);
  WindowSize s{std::max(width, minWidth), std::max(height, minHeight)};
  // Without a known camera size, only the minimum applies.
  if (cameraWidth <= 0 || cameraHeight <= 0) return s;
  const int bx = besideImage, by = aboveAndBelowImage;
  // A window no larger than the margins has no image area to fit.
  if (s.width <= bx || s.height <= by) return s;
  // byHeight is the image width that suits the available height, and byWidth the image height that
  // suits the width; 64-bit math avoids overflow. For example, 1000 x 800 with a 640 x 480 camera
  // gives byHeight 573*640/480 = 764, which is below 839, so the width becomes 925.
  const int64_t byHeight = int64_t(s.height - by) * cameraWidth / cameraHeight;
  const int64_t byWidth = int64_t(s.width - bx) * cameraHeight / cameraWidth;
  if (byHeight < s.width - bx)
    s.width = int(std::max<int64_t>(byHeight + bx, minWidth));
  else if (byWidth < s.height - by)
    s.height = int(std::max<int64_t>(byWidth + by, minHeight));
  return s;
}

ClipRect ellipticClip(int panelWidth, int cameraWidth) {
  // A camera width of zero leaves the factor at 1. For example, a panel of 1280 and a camera of
  // 640 give (-26, -186)-(1306, 1146).
  const double f = cameraWidth > 0 ? double(panelWidth) / cameraWidth : 1.0;
  const auto r = [f](int v) { return int(std::nearbyint(v * f)); };
  return {r(-13), r(-93), r(653), r(573)};
}

int scaleBarLength(int head, int imageCorrection) {
  // VEDA has one length whatever the correction.
  if (head == VEDA) return 71;
  // Image correction "Min. Area" (1) and "Max. Area" (3) have their lengths;
  // "Off" and "Actual Area" take the actual area's, between the two.
  switch (imageCorrection) {
    case 1: return 145;
    case 3: return 94;
    default: return 120;
  }
}

// The texts carry a blank at each end, which pads them on the drawn bar.
std::string scaleBarText(int head) {
  switch (head) {
    case RODUD: return " 19 mm ";
    case RGBhead:
    case Ruvik: return " 0.1 mm ";
    case VEDA: return " 0.5 mm ";
    default: return " 5 mm ";
  }
}

// ---------------------------------------------------------------- ImageViews

ImageViews::ImageViews(ProgramContext& run, MeasureControls& measure, MainCharts& charts, AoiEditor& editor,
                       VideoMode& video)
    : run_(run),
      measure_(measure),
      charts_(charts),
      editor_(editor),
      video_(video),
      pulseFrames_(std::make_unique<PulseFrameView>()) {
  MeasureControls& mc = measure_;
  // The destructor unbinds these two measure buttons and the zoom listener again.
  mc.showPulse.onClick = [this] { DebugSPButtonClick(); };
  mc.showESPs.onClick = [this] { eSPgraphButtonClick(); };
  pulseFrames_->offsetChanged = [this] { refreshPulseFrames(); };
  eSPAoi.onChange = [this] { redrawESPChart(); };
  eSPAutoscale.onClick = [this] { redrawESPChart(); };
  MainControls& c = run_.controls();
  centerZoom.onClick = [this] { centerZoomButtonClick(); };
  resetOverlays.onClick = [this] { resetOverlaysClick(); };
  rotate.onClick = [this] { ImageRotationClick(); };
  mirror.onClick = [this] { ImageMirroringClick(); };
  scaleItem.onClick = [this] { Scale1Click(); };
  c.showAoi.onClick = [this] { run_.updatePicture(); };
  c.filledAoi.onClick = [this] { run_.updatePicture(); };
  // The raw views of the pulse: buttons of the Capture page kept hidden.
  for (auto [button, n] : {std::pair{&button10, 1}, std::pair{&button11, 19}, std::pair{&button18, 37}}) {
    button->setVisible(false);
    // The init-capture copies n, because before C++20 a structured binding cannot be captured
    // directly.
    button->onClick = [this, n = n] { showFrameFeld(n); };
  }

  // The AOI group's "Reset" (the Image page's and the RGB page's) follows
  // the editor's rule for it (AoiEditor::resetFree); the live video follows
  // the zoom.
  const int zoomId = editor_.zoomChoice.addListener([this] { video_.followZoom(); });
  // The id is kept so that the destructor can remove exactly this listener.
  zoomListener_ = zoomId;
  resetOverlays.setEnabled(editor_.resetFree());

  // Measuring shows the live image: no scale bar dialog.
  run_.events().measureChanged.add([this](bool on) {
    // Only switching Measure on disables the scale item; the offlineControls event enables it
    // again.
    if (!on) return;
    scaleItem.setEnabled(false);
  });
  run_.events().offlineControls.add([this] { scaleItem.setEnabled(true); });
}

// Clears the hooks this object set on the measure controls and the editor's zoom choice, so
// neither calls into it after destruction.
ImageViews::~ImageViews() {
  MeasureControls& mc = measure_;
  mc.showPulse.onClick = nullptr;
  mc.showESPs.onClick = nullptr;
  AoiEditor& editor = editor_;
  editor.zoomChoice.removeListener(zoomListener_);
}

bool ImageViews::measuring() const { return run_.controls().measure.checked(); }

// ---------------------------------------------------------------- zoom

void ImageViews::centerZoomButtonClick() {
  TzoomRec& z = run_.zoom();
  const int w = int(z.Fwidth), h = int(z.Fheight);
  // Nothing happens without a zoom or with an empty zoom size. For a width of 320, the target x is
  // (640-320)/2 = 160, so dx is 160 minus FstartX.
  if (!z.zoomed || w <= 0 || h <= 0) return;
  moveZoom((kImageWidth - w) / 2 - z.FstartX, (kImageHeight - h) / 2 - z.FstartY);
}

bool ImageViews::moveZoom(int dx, int dy) {
  TzoomRec& z = run_.zoom();
  if (!z.zoomed) return false;
  const int w = int(z.Fwidth), h = int(z.Fheight);
  // Clamping keeps the window inside the image. For example, w=320 with FstartX=300 and dx=100
  // gives 400, which is clamped to 320.
  const int x = std::clamp(z.FstartX + dx, 0, std::max(0, kImageWidth - w));
  const int y = std::clamp(z.FstartY + dy, 0, std::max(0, kImageHeight - h));
  // moveto runs only on a real change, but the video and the picture follow either way.
  if (x != z.FstartX || y != z.FstartY) z.moveto(x, y);
  video_.followZoom();
  // While measuring, the next live frame redraws, so only the offline picture is refreshed here.
  if (!measuring()) run_.updatePicture();
  return true;
}

// ---------------------------------------------------------------- overlays, orientation

void ImageViews::resetOverlaysClick() {
  AoiEditor& editor = editor_;
  // The chart panels are hidden, AOI drawing ends, every live series 1..kAoiNumbers and the set's
  // ranges are cleared, and then the picture and the quench chart are refreshed.
  charts_.chartPanels.setVisible(false);
  editor.disarm();
  LiveSeries& series = run_.liveSeries();
  for (int i = 1; i <= LiveSeries::kAoiNumbers; ++i) series.Ft(i).clearData();
  run_.recordSet().clearRanges();
  if (!measuring()) run_.updatePicture();
  charts_.updateQuenchChart({}, true);
}

void ImageViews::ImageRotationClick() {
  // Without a camera the toggle changes nothing.
  if (TDCAMCamera* cam = run_.camera()) cam->rotate = rotate.checked();
}

void ImageViews::ImageMirroringClick() {
  if (TDCAMCamera* cam = run_.camera()) cam->mirror = mirror.checked();
}

// ---------------------------------------------------------------- scale

void ImageViews::Scale1Click() {
  const TVovozuzi* d = run_.device();
  // Without a device, the standard head's values apply: a length by image correction and the text
  // " 5 mm ".
  const int head = d ? d->getHead() : TRILB;
  const int L = scaleBarLength(head, measure_.imageCorrGroup.index());
  std::string text = scaleBarText(head);
  FrameBox& screen = run_.screen();
  // Draws the bar's box from (250, 442) to (L+270, 458) and a 3-pixel line at y 450 from 260 to
  // L+260. L = 120, for example, gives a box ending at x 390.
  screen.withBitmap([&](Dib8& dib) {
    Dib8Canvas canvas(dib);
    canvas.penWidth = 3;
    canvas.penColor = clWhite;
    canvas.brushColor = clBlack;
    canvas.rectangle(250, 442, L + 270, 458);
    canvas.line(260, 450, L + 260, 450);
  });
  // An unbound dialog keeps the default text. Cancel only invalidates the screen, so no text is
  // drawn.
  if (scaleDialog && !scaleDialog(text)) {
    screen.invalidate();
    return;
  }
  screen.withBitmap([&](Dib8& dib) {
    Dib8Canvas canvas(dib);
    canvas.fontColor = clWhite;
    canvas.brushColor = clBlack;
    canvas.textOut(270, 460, text);
  });
  screen.invalidate();
}

// ---------------------------------------------------------------- pulse viewers

void ImageViews::refreshPulseFrames() {
  // Converts the screen's palette into 0xRRGGBB words for the pulse frame view.
  Palette32 pal{};
  run_.screen().withBitmap([&](const Dib8& dib) {
    const auto& p = dib.palette();
    for (size_t i = 0; i < pal.size(); ++i)
      pal[i] = (uint32_t(p[i].red) << 16) | (uint32_t(p[i].green) << 8) | p[i].blue;
  });
  pulseFrames_->copyPalette(pal);
  PulseFrameSet set;
  set.frames = run_.hardware().spFrames.feld(1);
  const AcquisitionState& st = run_.acquisition().state();
  set.status = st.SpStatusCopy;
  set.ids = st.SpIdCopy;
  set.quickSums = st.SpQsCopy;
  {
    // The frames the last pulse filled; the others hold nothing of it.
    AcquisitionState& state = run_.acquisition().state();
    // The lock guards slots.filled against concurrent writes from acquisition.
    std::lock_guard lock(state.slotsMutex);
    set.filled = state.slots.filled;
  }
  TVideoRptSet& rs = run_.recordSet();
  // Passes the first range when the set has one, otherwise null.
  pulseFrames_->showPulseFrames(set, pulseFrames_->offset(), rs.Rangecount() > 0 ? &rs.Bereich(0) : nullptr);
}

void ImageViews::DebugSPButtonClick() {
  // With no record there is no pulse to show.
  if (run_.recordSet().Anzahl() < 1) return;
  refreshPulseFrames();
  const TVovozuzi* dev = run_.device();
  // Without a device, the chart gets no curve list and an eSP_PAR of 0.
  calc_eSPgraf(pulseFrames_->I1Chart, dev ? dev->MTSatcurveList.get() : nullptr, dev ? dev->eSP_PAR() : 0);
  if (showPulseWindow) showPulseWindow();
}

void ImageViews::showFrameFeld(int N) {
  pulseFrames_->showFrameFeld(run_.hardware().spFrames.feld(1), run_.acquisition().state().spFrameStatus(),
                              N);
  if (showPulseWindow) showPulseWindow();
}

void ImageViews::eSPgraphButtonClick() {
  if (run_.recordSet().Anzahl() < 1) return;
  refreshPulseFrames();
  // The AOI spin runs 1..range count, and stays at 1 when there are no ranges.
  eSPAoi.setLimits(1, std::max(1, run_.recordSet().Rangecount()));
  redrawESPChart();
  if (showESPWindow) showESPWindow();
}

void ImageViews::redrawESPChart() {
  TVovozuzi* dev = run_.device();
  TSatCurveList* list = dev ? dev->MTSatcurveList.get() : nullptr;
  // The spin is 1-based while CurrentIndex is 0-based.
  if (list) list->CurrentIndex = eSPAoi.value() - 1;
  calc_eSPgraf(eSPChart, list, dev ? dev->eSP_PAR() : 0);
  if (!eSPAutoscale.checked()) return;
  // Autoscale: the y range up to the highest item, with a margin.
  double top = 0;
  // For example, a highest y of 50 sets the top to 55. A top of zero or below leaves the range
  // calc_eSPgraf set.
  for (const ChartItem& it : eSPChart.items()) top = std::max({top, it.y1, it.y2});
  if (top > 0) {
    eSPChart.SetRangeHiY(top * 1.1);
    eSPChart.Show();
  }
}

// ---------------------------------------------------------------- hidden toggles

void ImageViews::parLabelDblClick() {
  MainControls& c = run_.controls();
  // Each double click flips the image choice between enabled and disabled.
  c.imageType.setEnabled(!c.imageType.enabled());
}

}  // namespace zovo
