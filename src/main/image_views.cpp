// The image views of the main window.
#include "main/image_views.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/darov_sat_curve.h"
#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/image_display.h"
#include "instrument/param_images.h"
#include "main/aoi_editor.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/picture_thread.h"
#include "main/program_context.h"
#include "main/pulse_frames.h"
#include "main/record_road.h"
#include "main/video_mode.h"
#include "model/parameter_kinds.h"
#include "model/working_frame.h"
#include "remote/ebrin.h"
#include "platform/dib_canvas.h"

namespace zovo {

namespace {

bool highSensHead(TDarovHeadTyp h) { return h == RODUD || h == RGBhead || h == Ruvik; }

std::string fraction3(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v / 255.0);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- free helpers

WindowSize formResize(int width, int height, int cameraWidth, int cameraHeight, int besideImage,
                      int aboveAndBelowImage, WindowSize minimum) {
  const int minWidth = std::max(minimum.width, kSmallestWindow.width);
  const int minHeight = std::max(minimum.height, kSmallestWindow.height);
  WindowSize s{std::max(width, minWidth), std::max(height, minHeight)};
  if (cameraWidth <= 0 || cameraHeight <= 0) return s;
  const int bx = besideImage, by = aboveAndBelowImage;
  if (s.width <= bx || s.height <= by) return s;
  const int64_t byHeight = int64_t(s.height - by) * cameraWidth / cameraHeight;
  const int64_t byWidth = int64_t(s.width - bx) * cameraHeight / cameraWidth;
  if (byHeight < s.width - bx)
    s.width = int(std::max<int64_t>(byHeight + bx, minWidth));
  else if (byWidth < s.height - by)
    s.height = int(std::max<int64_t>(byWidth + by, minHeight));
  return s;
}

ClipRect ellipticClip(int panelWidth, int cameraWidth) {
  const double f = cameraWidth > 0 ? double(panelWidth) / cameraWidth : 1.0;
  const auto r = [f](int v) { return int(std::nearbyint(v * f)); };
  return {r(-13), r(-93), r(653), r(573)};
}

int helpContext(const std::string& button, bool absButtonReadsMeasureAbs) {
  static const std::pair<const char*, int> kContexts[] = {
      {"Help1", 1009}, {"Help2", 1002}, {"Help3", 1007}, {"Help4", 1010}, {"Help5", 1008},
      {"Help6", 1011}, {"Help7", 1014}, {"Help8", 1015}, {"Help9", 1016}, {"Help11", 1019},
      {"AnalysisHelp", 1017},
  };
  if (button == "Help10" || button == "AbsHelp") return absButtonReadsMeasureAbs ? 1013 : 1018;
  for (const auto& [name, ctx] : kContexts)
    if (button == name) return ctx;
  return 0;
}

std::string helpKeyOf(const std::string& hint, const std::string& controlName, const std::string& helpKeyword,
                      const std::string& ownerName) {
  if (hint.empty()) return {};
  if (helpKeyword == "EasyVarAnz") return helpKeyword;
  std::string key = controlName.empty() ? std::string() : controlName + helpKeyword;
  if (key.empty()) {
    for (const char* owner : {"QC_X_scal", "LC_X_scal", "ReportDBAdvNavigator", "RGNavigatorX1"})
      if (ownerName == owner) return ownerName;
  }
  return key;
}

int scaleBarLength(int head, int imageCorrection) {
  if (head == VEDA) return 71;
  // Image correction "Min. Area" (1) and "Max. Area" (3) have their lengths;
  // "Off" and "Actual Area" take the actual area's, between the two.
  switch (imageCorrection) {
    case 1: return 145;
    case 3: return 94;
    default: return 120;
  }
}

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

ImageViews::ImageViews(ProgramContext& run, MeasurementControl& measurement, RecordRoad& road, MainCharts& charts,
                       AoiEditor& editor, VideoMode& video)
    : run_(run),
      measurement_(measurement),
      road_(road),
      charts_(charts),
      editor_(editor),
      video_(video),
      pulseFrames_(std::make_unique<PulseFrameView>()) {
  MeasureControls& mc = measurement_.controls();
  mc.showPulse.onClick = [this] { DebugSPButtonClick(); };
  mc.showESPs.onClick = [this] { eSPgraphButtonClick(); };
  pulseFrames_->offsetChanged = [this] { refreshPulseFrames(); };
  eSPAoi.onChange = [this] { redrawESPChart(); };
  eSPAutoscale.onClick = [this] { redrawESPChart(); };
  MainControls& c = run_.controls();
  animateBar.onChange = [this] { AnimateBarChange(); };
  go.onClick = [this] { goClick(); };
  go.setEnabled(false);
  animationTimer_.onTimer = [this] { animationStep(); };
  yieldFilter.onClick = [this] { YieldFilterClick(); };
  filterNr.onChange = [this] { YieldFilterClick(); };
  lowBar.onChange = [this] { RangeBarChange(); };
  highBar.onChange = [this] { RangeBarChange(); };
  sidePage.onChange = [this] { PageControl1Change(); };
  centerZoom.onClick = [this] { centerZoomButtonClick(); };
  resetOverlays.onClick = [this] { resetOverlaysClick(); };
  rotate.onClick = [this] { ImageRotationClick(); };
  mirror.onClick = [this] { ImageMirroringClick(); };
  rulerItem.onClick = [this] { RulerMClick(); };
  scaleItem.onClick = [this] { Scale1Click(); };
  c.imageType.onChange = [this] { FrameselectClick(); };
  c.screenPage.onChange = [this] { ScreenPageChange(); };
  c.showAoi.onClick = [this] { run_.updatePicture(); };
  c.filledAoi.onClick = [this] { run_.updatePicture(); };
  farbBar.setVisible(false);
  farbOffset.setVisible(false);
  farbBar.onChange = [this] { FarbBarChange(); };
  FarbBarChange();
  // The raw views of the pulse: buttons of the Capture page kept hidden.
  for (auto [button, n] : {std::pair{&button10, 1}, std::pair{&button11, 19}, std::pair{&button18, 37}}) {
    button->setVisible(false);
    button->onClick = [this, n = n] { showFrameFeld(n); };
  }
  lowLabel.setText(fraction3(255 - lowBar.value()));
  highLabel.setText(fraction3(255 - highBar.value()));

  // The record road moves the bar and redraws the shown record.
  RecordRoadHooks& roadHooks = road_.hooks();
  roadHooks.animationBar = [this](int maximum, std::optional<int> position) {
    animateBar.setLimits(1, std::max(1, maximum));
    go.setEnabled(!measuring() && run_.recordSet().Anzahl() > 1);
    if (position) animateBar.setValue(*position);
  };
  roadHooks.redrawShownRecord = [this] { AnimateBarChange(); };
  roadHooks.brightnessVisibility = [this] { checkBrightnessvisibility(); };
  PictureHooks& pic = run_.picture().hooks();
  pic.shownRecord = [this] { return animateBar.value(); };

  editor_.hooks.animationPosition = [this] {
    if (!measuring()) AnimateBarChange();
  };
  // The AOI group's "Reset" waits while the image is zoomed in; the live
  // video follows the zoom.
  const int zoomId = editor_.zoomChoice.addListener([this] {
    resetOverlays.setEnabled(editor_.zoomChoice.index() == 0);
    video_.followZoom();
  });
  zoomListener_ = zoomId;

  // Measuring shows the live image: no animation, no record browsing, no
  // scale bar dialog; Measure off (and a start without it) browses the
  // records from the first.
  run_.events().measureChanged.add([this](bool on) {
    if (!on) return;
    go.setChecked(false);
    go.setEnabled(false);
    // Back at the first record without drawing it over the live image.
    auto redraw = std::exchange(animateBar.onChange, nullptr);
    animateBar.setValue(1);
    animateBar.onChange = std::move(redraw);
    animateBar.setEnabled(false);
    dateField.setText("");
    scaleItem.setEnabled(false);
  });
  run_.events().offlineControls.add([this] {
    go.setEnabled(run_.recordSet().Anzahl() > 1);
    animateBar.setLimits(1, std::max(1, run_.recordSet().Anzahl()));
    animateBar.setValue(1);
    animateBar.setEnabled(true);
    scaleItem.setEnabled(true);
  });
  // "Default Settings": the yield filter's radius.
  run_.events().defaultSettings.add([this] { filterNr.setValue(3); });
  run_.events().closing.add([this] {
    go.setChecked(false);
    animationTimer_.setEnabled(false);
  });
}

ImageViews::~ImageViews() {
  MeasureControls& mc = measurement_.controls();
  mc.showPulse.onClick = nullptr;
  mc.showESPs.onClick = nullptr;
  RecordRoadHooks& road = road_.hooks();
  road.animationBar = nullptr;
  road.redrawShownRecord = nullptr;
  road.brightnessVisibility = nullptr;
  run_.picture().hooks().shownRecord = nullptr;
  AoiEditor& editor = editor_;
  editor.hooks.animationPosition = nullptr;
  editor.zoomChoice.removeListener(zoomListener_);
}

bool ImageViews::measuring() const { return run_.controls().measure.checked(); }

Bildfeld& ImageViews::work(int i) {
  FrameBuffer& f = work_[size_t(i)];
  if (!f) f = newFrame();
  return *f;
}

// ---------------------------------------------------------------- record browser

void ImageViews::FrameselectClick() {
  MainControls& c = run_.controls();
  // The page change comes back here once the Image page is active.
  if (c.screenPage.index() != int(ScreenPage::Image) && c.screenPage.onChange) {
    c.screenPage.setIndex(int(ScreenPage::Image));
    return;
  }
  c.screenPage.setIndex(int(ScreenPage::Image));
  if (!measuring()) {
    animateBar.setLimits(1, std::max(1, run_.recordSet().Anzahl()));
    go.setEnabled(run_.recordSet().Anzahl() > 1);
    AnimateBarChange();
    if (sidePage.index() != 0)
      sidePage.setIndex(0);
    else
      PageControl1Change();
  }
  run_.updatePicture();
}

void ImageViews::AnimateBarChange() { showRecord(animateBar.value()); }

void ImageViews::yieldImage(int sel, int k, Bildfeld& dst) {
  TVideoRptSet& rs = run_.recordSet();
  const TVideoHeader& h = run_.recordHeader();
  const TVideoFldat* r = rs.record(k);
  const Bildfeld* mask = h.FmFrame.get();
  const Bildfeld* F = nullptr;
  const Bildfeld* Fm = nullptr;
  if (sel == kImageFvFm) {
    F = h.FoFrame.get();
    Fm = h.FmFrame.get();
  } else if (r && r->data.FoStrFrame && r->data.FmStrFrame) {
    copyWorkingFrame(r->data.FoStrFrame.get(), &work(1));
    copyWorkingFrame(r->data.FmStrFrame.get(), &work(2));
    F = &work(1);
    Fm = &work(2);
  }
  if (yieldFilter.checked())
    calcYieldImageAveraged(mask, F, filterNr.value(), &dst, Fm);
  else
    calcYieldImage(mask, F, Fm, &dst);
}

void ImageViews::showRecord(int k) {
  MainControls& c = run_.controls();
  TVideoRptSet& rs = run_.recordSet();
  const int count = std::max(rs.Anzahl(), 0);
  const int sel = c.imageType.index();
  recordNoField.setText(std::to_string(count > 0 ? k : 0));
  const ParameterKind* kind = imageKindAt(sel);
  const bool fromHeader = kind && kind->source == KindSource::Remission;
  if (!fromHeader && k > count) return;
  k = std::max(k, 1);
  const TVideoFldat* r = count >= k ? rs.record(k) : nullptr;
  if (r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2d - ", k);
    dateField.setText(buf + r->Date + " " + r->Time);
    c.parField.setText(std::to_string(r->data.PAR));
  }
  const TVideoHeader& h = run_.recordHeader();
  Bildfeld& shown = run_.picture().shownImage();
  const auto fromWorking = [&](const SharedWorkingFrame& f) { copyWorkingFrame(f.get(), &shown); };
  const auto fromFrame = [&](const FrameBuffer& f) {
    if (f)
      copyFrame(f.get(), &shown);
    else
      shown.fill(0);
  };
  const double psLimit = measurement_.controls().psLimit.value();
  switch (sel) {
    case kImageFt: shown.fill(0); break;
    case kImageFo: fromFrame(h.FoFrame); break;
    case kImageFm: fromFrame(h.FmFrame); break;
    case kImageNIR: fromFrame(h.IRFrame); break;
    case kImageRed: fromFrame(h.RedFrame); break;
    case kImageF:
      if (r) fromWorking(r->data.FoStrFrame);
      break;
    case kImageFmStrich:
      if (r) fromWorking(r->data.FmStrFrame);
      break;
    case kImageFvFm:
    case kImageYII: yieldImage(sel, k, shown); break;
    case kImageAbs: calcAbsorptivityImage(h.RedFrame.get(), h.IRFrame.get(), &shown); break;
    case kImagePS:
      yieldImage(kImageYII, k, work(0));
      calcAbsorptivityImage(h.RedFrame.get(), h.IRFrame.get(), &work(3));
      calcETRImage(r ? r->data.PAR : 0, &work(0), &work(3), &shown, psLimit);
      break;
    case kImageNPQ:
      if (r) {
        copyWorkingFrame(r->data.FmStrFrame.get(), &work(2));
        calcNPQImage(h.FmFrame.get(), &work(2), &shown);
      }
      break;
    case kImageYNPQ:
    case kImageYNO:
    case kImageqN:
    case kImageqP:
    case kImageqL:
      if (r) {
        copyWorkingFrame(r->data.FoStrFrame.get(), &work(1));
        copyWorkingFrame(r->data.FmStrFrame.get(), &work(2));
        calcNPQImage(h.FmFrame.get(), &work(2), &work(3));
        QuenchingInputs in{h.FoFrame.get(), h.FmFrame.get(), &work(1), &work(2), &work(3)};
        QuenchingOutputs out;
        Bildfeld& yno = work(4);
        out.YNO = &yno;
        if (sel == kImageqN) out.qN = &shown;
        if (sel == kImageqP) out.qP = &shown;
        if (sel == kImageqL) out.qL = &shown;
        if (sel == kImageYNO) out.YNO = &shown;
        calcQuenchingImages(in, out);
        if (sel == kImageYNPQ) {
          yieldImage(kImageYII, k, work(0));
          calcYNPQImage(&work(0), &yno, &shown);
        }
      }
      break;
    case kImageInh:
      if (r) {
        yieldImage(kImageYII, k, work(0));
        calcInhibitionImage(&work(0), &shown, rs.Y_ref(*r));
      }
      break;
    default: break;
  }
  run_.updatePicture();
}

void ImageViews::YieldFilterClick() {
  run_.recordSet().setYieldFilter(yieldFilter.checked(), filterNr.value());
  charts_.updateQuenchChart({}, false);
  charts_.updateLightCharts();
  if (!measuring()) AnimateBarChange();
}

// The animation shows one record a tick of its timer: the window's event loop
// runs between records, and "Go" or closing the window cannot run inside it.
void ImageViews::goClick() {
  if (go.checked() && go.enabled() && !measuring() && run_.recordSet().Anzahl() > 1) {
    animationRecord_ = 0;
    animationStep();
  } else {
    animationTimer_.setEnabled(false);
    if (go.checked() && !go.enabled()) go.setChecked(false);
  }
}

void ImageViews::animationStep() {
  const int count = run_.recordSet().Anzahl();
  if (!go.checked() || measuring() || count < 1) {
    animationTimer_.setEnabled(false);
    return;
  }
  animationRecord_ = animationRecord_ >= count ? 1 : animationRecord_ + 1;
  animationNoted_ = run_.clock().monotonicMs();
  if (animateBar.value() == animationRecord_)
    AnimateBarChange();
  else
    animateBar.setValue(animationRecord_);
  // The wait counts from before the record was drawn.
  const int64_t spent = run_.clock().monotonicMs() - animationNoted_;
  animationTimer_.setInterval(int(std::max<int64_t>(0, animationDelay() - spent)));
  animationTimer_.setEnabled(true);
}

// ---------------------------------------------------------------- analysis

void ImageViews::RangeBarChange() {
  const int low = lowBar.value(), high = highBar.value();
  Palette32 pal{};
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = uint32_t(i) * 0x010101u;
  if (low >= high)
    for (int i = 255 - low; i <= 255 - high; ++i) pal[size_t(i)] = 0xFF0000u;
  PicturePipeline& picture = run_.picture();
  // The band is counted as the view shows the pixels: shifted and clamped.
  areaPixels_ = int(countPixelsInBand(&picture.shownImage(), 255 - low, 255 - high));
  AoiEditor& editor = editor_;
  editor.areaPixelField.setText(std::to_string(areaPixels_));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%9.3f", areaPixels_ * editor.Carea);
  editor.areaField.setText(buf);
  FrameBox& bar = run_.colourBar();
  bar.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
  bar.invalidate();
  FrameBox& screen = run_.screen();
  screen.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
  screen.setBitCount(8);
  screen.invalidate();
  picture.LowLUTLimit = 255 - low;
  picture.HighLUTLimit = 255 - high;
  lowLabel.setText(fraction3(255 - low));
  highLabel.setText(fraction3(255 - high));
  run_.updatePicture();
}

void ImageViews::PageControl1Change() {
  if (sidePage.index() == 1) {
    ruler.setVisible(false);
    run_.updatePicture();
    RangeBarChange();
  } else {
    run_.picture().lutClick();
    ruler.setVisible(rulerItem.checked());
  }
}

void ImageViews::checkBrightnessvisibility() {
  MainControls& c = run_.controls();
  const int d = c.display.index();
  const TVideoHeader& h = run_.recordHeader();
  const bool fm = h.FmFrame && !isEmptyFrame(h.FmFrame.get());
  c.brightness.setVisible((d == kDisplayExpanded || d == kDisplayFmScaled) && fm);
}

void ImageViews::FarbBarChange() { farbOffset.setText(std::to_string(180 - farbBar.value())); }

// ---------------------------------------------------------------- zoom

void ImageViews::centerZoomButtonClick() {
  TzoomRec& z = run_.zoom();
  const int w = int(z.Fwidth), h = int(z.Fheight);
  if (!z.zoomed || w <= 0 || h <= 0) return;
  moveZoom((kImageWidth - w) / 2 - z.FstartX, (kImageHeight - h) / 2 - z.FstartY);
}

bool ImageViews::moveZoom(int dx, int dy) {
  TzoomRec& z = run_.zoom();
  if (!z.zoomed) return false;
  const int w = int(z.Fwidth), h = int(z.Fheight);
  const int x = std::clamp(z.FstartX + dx, 0, std::max(0, kImageWidth - w));
  const int y = std::clamp(z.FstartY + dy, 0, std::max(0, kImageHeight - h));
  if (x != z.FstartX || y != z.FstartY) z.moveto(x, y);
  video_.followZoom();
  if (!measuring()) run_.updatePicture();
  return true;
}

// ---------------------------------------------------------------- overlays, orientation

void ImageViews::resetOverlaysClick() {
  AoiEditor& editor = editor_;
  if (hideChartPanels) hideChartPanels();
  editor.disarm();
  LiveSeries& series = run_.liveSeries();
  for (int i = 1; i <= LiveSeries::kAoiNumbers; ++i) series.Ft(i).clearData();
  run_.recordSet().clearRanges();
  if (!measuring()) run_.updatePicture();
  charts_.updateQuenchChart({}, true);
}

void ImageViews::ImageRotationClick() {
  if (TDCAMCamera* cam = run_.camera()) cam->rotate = rotate.checked();
}

void ImageViews::ImageMirroringClick() {
  if (TDCAMCamera* cam = run_.camera()) cam->mirror = mirror.checked();
}

// ---------------------------------------------------------------- pages, ruler, scale

void ImageViews::ScreenPageChange() {
  MainControls& c = run_.controls();
  const TVideoHeader& h = run_.recordHeader();
  switch (ScreenPage(c.screenPage.index())) {
    case ScreenPage::Image: FrameselectClick(); break;
    case ScreenPage::Report:
      charts_.updateReportGrid(false);
      reportSettingsLabel.setText("Settings: " + h.get_Settings());
      break;
    case ScreenPage::Settings:
      if (measuring()) {
        measurement_.updateBattery();
        if (c.runtimeLabel.visible() && run_.device()) c.runtimeLabel.setText(run_.device()->getRuntime());
      }
      break;
    default: break;
  }
  run_.events().pageChanged(c.screenPage.index());
  // The comment edits of the Kinetics, Light Curve and Report pages show one
  // text, which follows the header's comment.
  TextField& comment = charts_.rptComment;
  if (comment.text() != h.get_Comment()) comment.setText(h.get_Comment());
}

void ImageViews::RulerMClick() { ruler.setVisible(rulerItem.checked() && sidePage.index() == 0); }

void ImageViews::Options1Click() { rulerItem.setEnabled(sidePage.index() == 0); }

void ImageViews::Scale1Click() {
  const TVovozuzi* d = run_.device();
  const int head = d ? d->getHead() : TRILB;
  const int L = scaleBarLength(head, measurement_.controls().imageCorrGroup.index());
  std::string text = scaleBarText(head);
  FrameBox& screen = run_.screen();
  screen.withBitmap([&](Dib8& dib) {
    Dib8Canvas canvas(dib);
    canvas.penWidth = 3;
    canvas.penColor = clWhite;
    canvas.brushColor = clBlack;
    canvas.rectangle(250, 442, L + 270, 458);
    canvas.line(260, 450, L + 260, 450);
  });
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

// ---------------------------------------------------------------- context help

void ImageViews::ApplicationEvents1ShowHint(const std::string& hint, const std::string& controlName,
                                            const std::string& helpKeyword, const std::string& ownerName) {
  lastHint_ = hint;
  helpKey_ = helpKeyOf(hint, controlName, helpKeyword, ownerName);
}

void ImageViews::ApplicationEvents1ModalBegin() {
  if (helpDialogTag == 0) helpKey_.clear();
  helpDialogTag = 0;
}

// ---------------------------------------------------------------- keys

bool ImageViews::helpAllowed() const {
  const TVovozuzi* d = run_.device();
  return !(d && d->SP_aktiv);
}

bool ImageViews::FormKeyDown(int key, KeyModifiers mods) {
  MainControls& c = run_.controls();
  // 1. A zoomed image moves with D, L, R and U, whatever else is held.
  if (run_.zoom().zoomed) {
    switch (key) {
      case 'D': return moveZoom(0, kZoomStep);
      case 'L': return moveZoom(-kZoomStep, 0);
      case 'R': return moveZoom(kZoomStep, 0);
      case 'U': return moveZoom(0, -kZoomStep);
      default: break;
    }
  }
  if (!mods.ctrl || mods.alt) return false;
  // 2. Image kinds, pages and the yield filter.
  const int digitKind = key >= '0' && key <= '9' ? imageChoiceOfDigit(key - '0') : -1;
  if (digitKind >= 0) {
    c.imageType.setIndex(digitKind);
    return true;
  }
  const auto page = [&](ScreenPage p) {
    c.screenPage.setIndex(int(p));
    return true;
  };
  switch (key) {
    case 'I': return page(ScreenPage::Image);
    case 'K': return page(ScreenPage::Kinetics);
    case 'L': return page(ScreenPage::LightCurve);
    case 'R': return page(ScreenPage::Report);
    case 'S': return page(ScreenPage::Settings);
    case 'W': yieldFilter.setChecked(!yieldFilter.checked()); return true;
    default: break;
  }
  // 3. Measuring actions, only while measuring.
  if (!measuring()) return false;
  MeasureControls& m = measurement_.controls();
  const TVovozuzi* dev = run_.device();
  const TDarovHeadTyp head = dev ? dev->getHead() : noHead;
  switch (key) {
    case 'C':
    case 'G':
      if (head != VOROZ_RIZOV) return false;
      c.gain.setValue(key == 'C' ? 4 : 10);
      c.mlIntens.setValue(key == 'C' ? 3 : 20);
      return true;
    case 'A': c.alButton.setChecked(!c.alButton.checked()); return true;
    case 'B':
    case 'N': c.measureAbs.click(); return true;
    case 'D':
      if (m.damping.value() == 3)
        m.damping.setValue(1);
      else if (m.damping.value() == 1)
        m.damping.setValue(3);
      return true;
    case 'F': {
      MainControls::HighSens& hs = c.highSens;
      if (!highSensHead(head) || !hs.spMl20.checked()) return false;
      if (hs.mlIntensM2.value() == c.service.pulse.value()) {
        c.gain.setValue(hs.gainLowM.value());
        c.service.pulse.setValue(hs.mlIntensM.value());
        m.damping.setValue(5);
      } else {
        c.gain.setValue(hs.gainHighM.value());
        c.service.pulse.setValue(hs.mlIntensM2.value());
        m.damping.setValue(4);
      }
      return true;
    }
    case 'M': road_.request(RecordKind::FoFm); return true;
    case 'Q': c.frequency.setIndex(c.frequency.text() == "8" ? 3 : 0); return true;
    case 'V': c.videoMode.setIndex(1); return true;
    case 'Y': road_.request(RecordKind::Pulse); return true;
    default: return false;
  }
}

bool ImageViews::FormKeyPress(char key) {
  if (key != '+' && key != '-') return false;
  AoiEditor& editor = editor_;
  if (editor.AOIdone || !dynamic_cast<TBCir*>(editor.CurrentAOI)) return false;
  editor.circleSize(key == '+');
  return true;
}

// ---------------------------------------------------------------- pulse viewers

void ImageViews::refreshPulseFrames() {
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
    std::lock_guard lock(state.slotsMutex);
    set.filled = state.slots.filled;
  }
  TVideoRptSet& rs = run_.recordSet();
  pulseFrames_->showPulseFrames(set, pulseFrames_->offset(), rs.Rangecount() > 0 ? &rs.Bereich(0) : nullptr);
}

void ImageViews::DebugSPButtonClick() {
  if (run_.recordSet().Anzahl() < 1) return;
  refreshPulseFrames();
  const TVovozuzi* dev = run_.device();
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
  eSPAoi.setLimits(1, std::max(1, run_.recordSet().Rangecount()));
  redrawESPChart();
  if (showESPWindow) showESPWindow();
}

void ImageViews::redrawESPChart() {
  TVovozuzi* dev = run_.device();
  TSatCurveList* list = dev ? dev->MTSatcurveList.get() : nullptr;
  if (list) list->CurrentIndex = eSPAoi.value() - 1;
  calc_eSPgraf(eSPChart, list, dev ? dev->eSP_PAR() : 0);
  if (!eSPAutoscale.checked()) return;
  // Autoscale: the y range up to the highest item, with a margin.
  double top = 0;
  for (const ChartItem& it : eSPChart.items()) top = std::max({top, it.y1, it.y2});
  if (top > 0) {
    eSPChart.SetRangeHiY(top * 1.1);
    eSPChart.Show();
  }
}

// ---------------------------------------------------------------- hidden toggles

void ImageViews::parLabelDblClick() {
  MainControls& c = run_.controls();
  c.imageType.setEnabled(!c.imageType.enabled());
}

}  // namespace zovo
