// The live picture.
#include "main/picture_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/camera_models.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "instrument/param_images.h"
#include "main/live_series.h"
#include "model/aoi.h"
#include "model/date_hex.h"
#include "model/par_sensor.h"
#include "model/parameter_kinds.h"
#include "model/pixel_loops.h"
#include "platform/dib_canvas.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

class CameraPicture final : public PictureCamera {
 public:
  explicit CameraPicture(TDCAMCamera& c) : c_(c) {}
  bool currentFrame(Frametyp ft, FrameBuffer& frame) override {
    const TVideoThread* t = c_.thread();
    if (!t || t->typ() == TThreadTyp::OverlayThread) return false;
    c_.currentFrame(ft, frame);
    return frame != nullptr;
  }
  int error() override { return c_.Error(); }
  bool restartRequested() override { return c_.synclost; }
  bool gone() override { return c_.cameraGivenUp(); }
  bool ended() override {
    const TVideoThread* t = c_.thread();
    return c_.OK() && t && t->typ() == TThreadTyp::SnapThread && !Acquisition::delivering(c_);
  }
  void run(TCameraMode mode) override { c_.run(mode); }
  int lostFrames() override { return c_.lostFrames; }
  bool canBin() override { return c_.FcanBinning && dynamic_cast<TICX_285_Camera*>(&c_) != nullptr; }
  void setWindow(int x, int y, bool binning) override {
    if (auto* b = dynamic_cast<TICX_285_Camera*>(&c_)) b->setBinning(x, y, binning);
  }
  void clearFrames() override { c_.clearAllFrames(); }

 private:
  TDCAMCamera& c_;
};

// The "Binning" choice and the window each item sets.
struct BinningWindow {
  const char* text;
  int x, y;
  bool binning;
};
constexpr BinningWindow kBinning[] = {
    {"All Area", 0, 0, true},           {"Center Quarter", 160, 120, false}, {"Upper Left Quarter", 0, 0, false},
    {"Lower Left Quarter", 0, 240, false}, {"Lower Right Quarter", 320, 240, false},
    {"Upper Right Quarter", 320, 0, false},
};

// The image kinds whose colours are weighted with Fm in the false-colour
// display.
bool weightedKind(int sel) {
  const ParameterKind* kind = imageKindAt(sel);
  return kind && kind->weighted;
}

// The kinds shown from the set's remission frames.
bool remissionKind(int sel) {
  const ParameterKind* kind = imageKindAt(sel);
  return kind && kind->source == KindSource::Remission;
}

uint8_t level(int value, int shift) { return uint8_t(std::min(value >> shift, 255)); }

// One row of the shown image into the box: the value clipped to full scale
// and its display level, and the sum, count and maximum of the values inside
// (0, full scale). Branch-free loops that the compiler vectorises; built for
// AVX2 too. The statistics stay in 16-bit lanes (a value counts when v - 1,
// wrapped, lies below full scale - 1) and only the sum is widened.
ZOVO_PIXEL_LOOP void drawRow(const uint16_t* __restrict in,
                                                                uint16_t* __restrict frow,
                                                                uint8_t* __restrict brow, int w, uint16_t limit,
                                                                int sh, uint32_t& sum, uint32_t& count,
                                                                uint32_t& maximum) {
  uint32_t s = 0, n = 0;
  uint16_t m = 0;
  const uint16_t below = uint16_t(limit - 1);
  // Blocks of a few hundred pixels keep the second loop's reads in the cache
  // (one loop of mixed widths is not vectorised) and the block's count fits
  // 16 bits.
  constexpr int kBlock = 256;
  for (int b = 0; b < w; b += kBlock) {
    const int e = std::min(w, b + kBlock);
    for (int x = b; x < e; ++x) {
      const uint16_t v = std::min(in[x], limit);
      frow[x] = v;
      brow[x] = uint8_t(std::min<uint16_t>(uint16_t(v >> sh), 255));
    }
    uint16_t blockCount = 0;
    for (int x = b; x < e; ++x) {
      const uint16_t v = frow[x];
      const uint16_t mask = uint16_t(-uint16_t(uint16_t(v - 1) < below));
      const uint16_t counted = v & mask;
      m = std::max(m, counted);
      blockCount = uint16_t(blockCount + (mask & 1));
      s += counted;
    }
    n += blockCount;
  }
  sum = s;
  count = n;
  maximum = m;
}

}  // namespace

LightSettings lightSettingsOf(const MainControls& c) {
  LightSettings s;
  s.ML = c.mlIntens.value();
  s.AL = c.alButton.checked() ? c.alIntens.value() : -std::max(0, c.frequency.index());
  s.ML_aktiv = c.mlButton.checked();
  return s;
}

std::unique_ptr<PictureCamera> makePictureCamera(TDCAMCamera& camera) { return std::make_unique<CameraPicture>(camera); }

PicturePipeline::PicturePipeline(PictureDeps deps)
    : d_(std::move(deps)),
      newFrame_(namedEvent("newFrame", true, true)),
      updateMutex_(namedMutex(kUpdatePictureName)),
      shown_(newFrame()),
      liveAoi_(newFrame()) {
  std::vector<std::string> items;
  for (const auto& b : kBinning) items.emplace_back(b.text);
  binning_.setItems(std::move(items));
  binning_.setIndex(0);
  binning_.setVisible(false);
  binning_.onChange = [this] { binningBoxChange(); };
  d_.controls.display.onChange = [this] { lutClick(); };
  captureTimer_.onTimer = [this] { captureTimerTimer(); };
}

PicturePipeline::~PicturePipeline() = default;

void PicturePipeline::setHardware(PictureCamera* camera, TVovozuzi* device) {
  camera_ = camera;
  device_ = device;
}

// ---------------------------------------------------------------- capture

void PicturePipeline::enableCapture() {
  // The capture ticks also where the system refuses the acquisition its
  // thread: they hand the live picture that did not start to the camera's
  // watch, which starts it again.
  captureTimer_.setEnabled(true);
  if (camera_) {
    if (camera_->canBin()) {
      const int i = std::max(0, binning_.index());
      camera_->setWindow(kBinning[i].x, kBinning[i].y, kBinning[i].binning);
    }
    camera_->run(TCameraMode::diffSnap);
  }
}

void PicturePipeline::disableCapture() {
  captureTimer_.setEnabled(false);
  if (camera_) camera_->run(TCameraMode::None);
}

void PicturePipeline::binningBoxChange() {
  disableCapture();
  enableCapture();
  if (camera_) camera_->clearFrames();
}

void PicturePipeline::captureTimerTimer() {
  if (camera_) d_.controls.lostFrameField.setText(std::to_string(camera_->lostFrames()));
  if (camera_ && d_.liveEnded && camera_->ended()) d_.liveEnded();
  captureButtonClick();
}

void PicturePipeline::captureButtonClick() {
  TVideoRptSet& rs = d_.recordSet;
  if (rs.Rangecount() >= 1 && d_.liveSeries.Ft(1).isRunning()) {
    Frametyp ft = Frametyp::diff;
    if (new_Fs) {
      new_Fs = false;
      ft = Frametyp::Fs;
    }
    // Only a frame the camera gave is a reading: without one (the camera
    // stopped or lost) the series waits instead of recording a 0.
    if (camera_ && camera_->currentFrame(ft, liveAoi_)) {
      const TDateTime now = nowDateTime(d_.clock);
      const int n = std::min(rs.Rangecount(), LiveSeries::kAoiNumbers);
      for (int i = 0; i < n; ++i) {
        const double mean = rs.Bereich(i).getBildfeldMean(liveAoi_.get());
        d_.liveSeries.Ft(i + 1).appendAtTime(nearest(mean * 2 + 2048), now);
      }
    }
  }
  ++ticks_;
  d_.controls.tickCountField.setText(std::to_string(ticks_));
  newFrame_->set();
}

void PicturePipeline::diffBildStopButtonClick() {
  disableCapture();
  ticks_ = 0;
  d_.controls.tickCountField.setText("0");
}

void PicturePipeline::stopLiveSeries() {
  const int n = std::min(d_.recordSet.Rangecount(), LiveSeries::kAoiNumbers);
  for (int i = 0; i < n; ++i) d_.liveSeries.Ft(i + 1).stop();
}

// ---------------------------------------------------------------- refresh

bool PicturePipeline::blankTest() const {
  const int sel = d_.controls.imageType.index();
  const bool remission = remissionKind(sel);
  const bool records = d_.recordSet.Anzahl() >= 1;
  return !(remission || d_.controls.measure.checked() || (records && sel != kImageFt));
}

void PicturePipeline::showPar() {
  if (!d_.views.pushButtonPending()) d_.views.pollPushButton();
  TPAR_Sensor* sensor = PARSensor();
  if (!sensor) return;
  int32_t par = 0;
  if (sensor->aktiv()) {
    par = sensor->messen();
  } else {
    const LightSettings s = lightSettingsOf(d_.controls);
    par = sensor->calc(s.ML, s.AL, s.ML_aktiv);
  }
  d_.controls.parField.setText(std::to_string(par));
  if (device_) device_->setPAR(par);
}

void PicturePipeline::updatePicture() {
  MainControls& c = d_.controls;
  // 1. Nothing to show: a black box.
  if (blankTest()) {
    d_.screen.withPlanes([](FrameBox::Planes& p) {
      const size_t n = size_t(p.bitmap.width()) * size_t(p.bitmap.height());
      std::fill_n(p.frame.begin(), n, uint16_t{0});
      p.bitmap.fill(0);
      std::fill(p.colours.begin(), p.colours.end(), 0u);
    });
    clearFigures();
    d_.screen.invalidate();
    return;
  }
  // 2. An AOI or the zoom window is being drawn.
  if (drawing) return;
  // 3. Every caller runs on the main thread; the mutex is re-entered by it.
  TimedHolderGuard lock(*updateMutex_, HolderMutex::kInfinite);

  const bool measuring = c.measure.checked();
  // 4. The external push button and the PAR display.
  if (measuring) showPar();

  // 5. By the active page.
  switch (ScreenPage(c.screenPage.index())) {
    case ScreenPage::Kinetics:
      if (d_.liveSeries.Ft(1).isRunning()) d_.views.redrawKinetics();
      break;
    case ScreenPage::Report:
      d_.views.refreshReportGrid();
      break;
    case ScreenPage::Image: {
      const int sel = c.imageType.index();
      // 6. The live image of the chosen kind.
      if (measuring) {
        const ParameterKind* kind = imageKindAt(std::max(0, sel));
        const Frametyp ft = c.imageType.enabled() && kind ? *kind->frame : Frametyp::back;
        if (!camera_ || !camera_->currentFrame(ft, shown_)) return;
        TVideoHeader* h = d_.recordSet.videoHeader();
        if (sel == kImageNIR && h && h->IRFrame) copyFrame(h->IRFrame.get(), shown_.get());
        if (sel == kImageRed && h && h->RedFrame) copyFrame(h->RedFrame.get(), shown_.get());
        if (sel == kImageInh && d_.recordSet.Anzahl() >= 1) liveInhibition();
      }
      // 7. The extended settings' displays.
      extended_.show(*shown_, d_.zoom);
      // 8. The zoom window of the shown image, clipped to full scale.
      drawShown();
      // 9. False colours weighted with Fm.
      if (!measuring && (c.display.index() == kDisplayExpanded || c.display.index() == kDisplayFmScaled))
        colourOverlay();
      // 10. AOI means are taken in image coordinates.
      if (d_.zoom.zoomed) d_.vscreen.drawFrame(shown_.get());
      // 11. AOI values and overlays.
      if (d_.recordSet.Rangecount() > 0 && c.showAoi.checked()) aoiOverlays();
      // 12. The camera's state.
      cameraState();
      break;
    }
    default: break;
  }
  // 13. A camera that lost step with its status stream starts again.
  if (camera_ && camera_->restartRequested()) {
    camera_->run(TCameraMode::None);
    camera_->run(TCameraMode::diffSnap);
  }
}

void PicturePipeline::clearFigures() {
  d_.controls.meanField.setText(kNoImageValue);
  d_.controls.maxField.setText(kNoImageValue);
  aoiValues_.clear();
  aoiLabels_.clear();
}

void PicturePipeline::liveInhibition() {
  TVideoRptSet& rs = d_.recordSet;
  const int last = rs.Anzahl();
  TVideoFldat* r = rs.record(last);
  if (!r) return;
  // The reference AOI's Y(II) of the last record over the AOIs as they are.
  rs.calcRangeSet(*r, last);
  calcInhibitionImage(shown_.get(), shown_.get(), rs.Y_ref(*r));
}

void PicturePipeline::drawShown() {
  const Bildfeld& src = *shown_;
  const TzoomRec& z = d_.zoom;
  const uint16_t fs = uint16_t(std::clamp(fullScale(), 0, 65535));
  const int shift = displayShift();
  int64_t sum = 0, count = 0;
  uint16_t maxV = 0;
  d_.screen.withPlanes([&, fs, shift](FrameBox::Planes& p) {
    const int w = std::min(p.bitmap.width(), int(z.Fwidth));
    const int h = std::min(p.bitmap.height(), int(z.Fheight));
    const int bw = p.bitmap.width();
    size_t s = size_t(std::max(0, z.ZoomOffset()));
    const uint16_t limit = fs;  // locals: the loops below must not reload them
    const int sh = shift;
    for (int y = 0; y < h && s + size_t(w) <= kImagePixels; ++y, s += kImageWidth) {
      uint16_t* __restrict frow = p.frame.data() + size_t(y) * size_t(bw);
      uint8_t* __restrict brow = p.bitmap.scanLine(y);
      const uint16_t* __restrict in = src.data() + s;
      uint32_t rowSum = 0, rowCount = 0, rowMax = 0;
      drawRow(in, frow, brow, w, limit, sh, rowSum, rowCount, rowMax);
      sum += rowSum;
      count += rowCount;
      maxV = std::max(maxV, uint16_t(rowMax));
    }
  });
  // An image without a pixel inside the range has no mean and no maximum.
  if (count == 0) {
    d_.controls.meanField.setText(kNoImageValue);
    d_.controls.maxField.setText(kNoImageValue);
    return;
  }
  d_.controls.meanField.setText(relValueStr(double(sum) / double(count)));
  d_.controls.maxField.setText(relValueStr(maxV));
}

void PicturePipeline::colourOverlay() {
  const MainControls& c = d_.controls;
  const int sel = c.imageType.index();
  const TVideoHeader* h = d_.recordSet.videoHeader();
  const Bildfeld* fm = h && h->FmFrame && !isEmptyFrame(h->FmFrame.get()) ? h->FmFrame.get() : nullptr;
  const bool weighting = fm && weightedKind(sel);
  const double weight = c.brightness.value() / 50.0 / fullScale();
  const int shift = displayShift();
  const TzoomRec& z = d_.zoom;
  const Bildfeld& src = *shown_;
  // The index image first (the AOI means of a colour display use it).
  d_.vscreen.withPlanes([&](FrameBox::Planes& v) {
    d_.screen.withPlanes([&](FrameBox::Planes& p) {
      const auto& pal = p.bitmap.palette();
      const int w = std::min(p.bitmap.width(), int(z.Fwidth));
      const int h2 = std::min(p.bitmap.height(), int(z.Fheight));
      size_t s = size_t(std::max(0, z.ZoomOffset()));
      for (int y = 0; y < h2 && s + size_t(w) <= kImagePixels; ++y, s += kImageWidth) {
        uint32_t* out = p.colours.data() + size_t(y) * size_t(p.bitmap.width());
        for (int x = 0; x < w; ++x) {
          const size_t i = s + size_t(x);
          const uint8_t idx = level(src[i], shift);
          if (y < v.bitmap.height() && x < v.bitmap.width()) {
            v.bitmap.scanLine(y)[x] = idx;
            v.frame[size_t(x) + size_t(y) * size_t(v.bitmap.width())] = src[i];
          }
          double r = pal[idx].red, g = pal[idx].green, b = pal[idx].blue;
          const double f = weighting ? weight * (*fm)[i] : 1.0;
          r = std::nearbyint(r * f), g = std::nearbyint(g * f), b = std::nearbyint(b * f);
          // The strongest channel is brought back to 255 in the order red,
          // green, blue; the hue stays.
          if (r > 255) g = std::nearbyint(g * 255 / r), b = std::nearbyint(b * 255 / r), r = 255;
          if (g > 255) r = std::nearbyint(r * 255 / g), b = std::nearbyint(b * 255 / g), g = 255;
          if (b > 255) r = std::nearbyint(r * 255 / b), g = std::nearbyint(g * 255 / b), b = 255;
          out[x] = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        }
      }
    });
  });
}

double PicturePipeline::aoiValue(int i, int sel, int rec, bool zoomedIn) {
  TVideoRptSet& rs = d_.recordSet;
  const TBereich& B = rs.Bereich(i);
  double dibMean = 0;
  const auto bitmapMean = [&] {
    FrameBox& box = zoomedIn ? d_.vscreen : d_.screen;
    box.withBitmap([&](const Dib8& dib) { dibMean = B.getDIBMean(dib); });
    return dibMean;
  };
  if (d_.controls.measure.checked() && rs.Anzahl() == 0) return bitmapMean();
  if (rs.Anzahl() == 0) return bitmapMean();
  const TVideoHeader* h = rs.videoHeader();
  const TVideoFldat* r = rs.record(rec);
  const double fs = fullScale();
  // The kind's value in the image's units; the kinds without a value of
  // their own show the picture's mean.
  const ParameterKind* kind = imageKindAt(sel);
  if (!kind || kind->aoi == AoiScale::Picture) return bitmapMean();
  const auto scaled = [&](double v) {
    switch (kind->aoi) {
      case AoiScale::Signal: return signalToMean(v);
      case AoiScale::FullScale: return v * fs;
      case AoiScale::PsLimit: {
        const double limit = d_.views.psLimit();
        return v * fs / limit;
      }
      case AoiScale::Picture: break;
    }
    return v;
  };
  if (kind->headerValue) return h ? scaled((h->*kind->headerValue)(i)) : 0;
  return scaled(r ? (r->data.*kind->field)[size_t(i)] : 0.0);
}

std::string PicturePipeline::aoiLabel(int i, int sel, int rec, double value) const {
  if (!std::isnan(value)) return relValueStr(value);
  // Why the value is not there: the shown record's reason, or the first
  // record's for the set's own values (Fo, Fm, Fv/Fm), which it made.
  const TVideoRptSet& rs = d_.recordSet;
  const ParameterKind* kind = imageKindAt(sel);
  const TVideoFldat* r = rs.record(kind && kind->headerValue ? 1 : rec);
  const std::string_view why = r && i >= 0 && i < kRecordAoiSlots ? aoiGapLabel(r->data.gap[size_t(i)]) : "";
  return why.empty() ? std::string(kNoImageValue) : std::string(why);
}

void PicturePipeline::aoiOverlays() {
  MainControls& c = d_.controls;
  TVideoRptSet& rs = d_.recordSet;
  TzoomRec& z = d_.zoom;
  const int sel = c.imageType.index();
  const bool zoomedIn = z.zoomed;
  const bool measuring = c.measure.checked();
  int rec = rs.Anzahl();
  if (rs.Anzahl() > 0) {
    if (!measuring) rec = std::clamp(d_.views.shownRecord(), 1, rs.Anzahl());
    if (!c.meanOverAoi.checked()) {
      const ParameterKind* kind = imageKindAt(sel);
      const bool fromFirst = kind && kind->source == KindSource::DarkAdapted;
      rs.recalcMaskedRangeSet(fromFirst ? 1 : rec, currentRangeMask());
    }
  }
  const int n = rs.Rangecount();
  std::vector<double>& values = aoiValues_;
  values.resize(size_t(n));
  for (int i = 0; i < n; ++i) values[size_t(i)] = aoiValue(i, sel, rec, zoomedIn);
  aoiLabels_.resize(size_t(n));
  for (int i = 0; i < n; ++i) aoiLabels_[size_t(i)] = aoiLabel(i, sel, rec, values[size_t(i)]);

  const bool filled = !zoomedIn && c.filledAoi.checked() &&
                      (c.display.index() == kDisplayBW || c.display.index() == kDisplayColor);
  const bool onScreen = screenOverlay;
  // The labels go into the picture unless the image view draws them over it.
  const bool labels = !zoomedIn && !onScreen;
  d_.screen.withPlanes([&](FrameBox::Planes& p) {
    const bool colours = p.bitCount == 24;
    // At 24 bits the AOIs are drawn on the index bitmap and every pixel they
    // changed is coloured from the palette.
    if (colours) overlayBefore_ = p.bitmap;
    Dib8Canvas canvas(p.bitmap);
    for (int i = 0; i < n; ++i) {
      TBereich& B = rs.Bereich(i);
      if (zoomedIn) B.move(-z.FstartX, -z.FstartY);
      if (filled)
        B.drawOnDIB(p.bitmap, values[size_t(i)], true);
      else if (!onScreen && (zoomedIn || !drawCachedOutline(i, p.bitmap)))
        B.drawOnDIB(p.bitmap, values[size_t(i)], false);
      if (labels) B.drawLabel(canvas, 1.0, aoiLabels_[size_t(i)]);
      if (zoomedIn) B.move(z.FstartX, z.FstartY);
    }
    if (colours) {
      const auto& pal = p.bitmap.palette();
      const size_t m = std::min(p.colours.size(), size_t(p.bitmap.width()) * size_t(p.bitmap.height()));
      const uint8_t* now = p.bitmap.bits();
      const uint8_t* before = overlayBefore_.bits();
      for (size_t k = 0; k < m; ++k)
        if (now[k] != before[k]) {
          const RgbQuad& q = pal[now[k]];
          p.colours[k] = (uint32_t(q.red) << 16) | (uint32_t(q.green) << 8) | q.blue;
        }
    }
  });
}

bool PicturePipeline::drawCachedOutline(int i, Dib8& dib) {
  TBereich& B = d_.recordSet.Bereich(i);
  if (outlines_.size() < size_t(i) + 1) outlines_.resize(size_t(i) + 1);
  CachedOutline& c = outlines_[size_t(i)];
  std::vector<int32_t>& pts = pointsScratch_;
  pts.clear();
  for (int32_t k = 1; k <= B.PointAnz(); ++k) pts.push_back(B.getPointX(k)), pts.push_back(B.getPointY(k));
  pts.push_back(int32_t(B.Maxwidth)), pts.push_back(int32_t(B.MaxHeight));
  const int w = dib.width(), h = dib.height();
  if (c.shape != B.className() || c.points != pts || c.width != w || c.height != h) {
    c.shape = std::string(B.className());
    c.points = pts;
    c.width = w, c.height = h;
    c.runs.clear();
    c.usable = true;
    // Drawn on a black bitmap whose only other colour is white, the pen's:
    // every pixel the outline sets becomes 1.
    Dib8& scratch = outlineScratch_;
    if (scratch.width() != w || scratch.height() != h) scratch.setSize(w, h);
    scratch.palette().fill(RgbQuad{});
    scratch.palette()[1] = RgbQuad{255, 255, 255, 0};
    B.drawOnDIB(scratch, 0.0, false);
    uint8_t* bits = scratch.bits();
    const size_t n = size_t(w) * size_t(h);
    for (size_t k = 0; k < n;) {
      if (bits[k] == 0) {
        ++k;
        continue;
      }
      const size_t from = k;
      for (; k < n && bits[k] != 0; ++k) {
        if (bits[k] != 1) c.usable = false;
        bits[k] = 0;
      }
      c.runs.push_back(OutlineRun{uint32_t(from), uint32_t(k - from)});
    }
  }
  if (!c.usable) return false;
  Dib8Canvas canvas(dib);
  const uint8_t pen = canvas.indexOf(clWhite);
  uint8_t* bits = dib.bits();
  for (const OutlineRun& r : c.runs) std::memset(bits + r.offset, pen, r.length);
  return true;
}

void PicturePipeline::lutClick() {
  MainControls& c = d_.controls;
  const int display = c.display.index();
  const bool colourDisplay = display == kDisplayExpanded || display == kDisplayFmScaled;
  if (c.measure.checked() && colourDisplay) {
    c.display.setIndex(kDisplayColor);  // its change runs this again
    return;
  }
  const bool fillable = display == kDisplayBW || display == kDisplayColor;
  if (!fillable) c.filledAoi.setChecked(false);
  c.filledAoi.setEnabled(fillable);

  Palette32 pal{};
  if (display == kDisplayBW) {
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = uint32_t(i) * 0x010101u;
  } else if (display == kDisplayExpanded) {
    const int lo = LowLUTLimit, hi = HighLUTLimit;
    const double s = lo < hi ? 255.0 / (hi - lo) : 1.0;
    for (int i = 0; i < 256; ++i) {
      uint32_t colour = 0;
      if (i > hi) {
        colour = 0xFFFFFF;
      } else if (i >= lo) {
        double r = 0, g = 0, b = 0;
        hlsToRgb(r, g, b, 0.9, 0.5, (i - lo) * 360.0 * s / 280.0 + 125.0);
        colour = (uint32_t(std::nearbyint(r * 255)) << 16) | (uint32_t(std::nearbyint(g * 255)) << 8) |
                 uint32_t(std::nearbyint(b * 255));
      }
      pal[size_t(i)] = colour;
    }
  } else {
    makeFalseColourPalette(10, pal);
  }
  d_.screen.setSize(int(d_.zoom.Fwidth), int(d_.zoom.Fheight));
  d_.screen.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
  d_.screen.setBitCount(!c.measure.checked() && colourDisplay ? 24 : 8);
  if (colourBar_) {
    colourBar_->withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
    colourBar_->invalidate();
  }
  if (!c.measure.checked()) updatePicture();
}

void PicturePipeline::cameraState() {
  if (camera_) {
    const int code = camera_->error();
    MainControls& c = d_.controls;
    c.errorField.setVisible(code != 0);
    if (code == -28 && transferErrorOnce_) {
      transferErrorOnce_ = false;
      if (d_.modalWarning) d_.modalWarning("Image Transfer Error");
    } else if (code == -18 || camera_->gone()) {
      if (d_.lostCamera) d_.lostCamera();
    } else if (code != 0) {
      c.errorField.setText("Error " + std::to_string(code));
    }
  }
  // The window paints the box when it is on screen.
  d_.screen.invalidate();
}

}  // namespace zovo
