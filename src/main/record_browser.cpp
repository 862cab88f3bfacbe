// The record browser of the main window.
#include "main/record_browser.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "instrument/image_display.h"
#include "instrument/param_images.h"
#include "main/aoi_editor.h"
#include "main/main_charts.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "model/parameter_kinds.h"
#include "model/working_frame.h"
#include "platform/dib_canvas.h"

namespace zovo {

namespace {

std::string fraction3(int v) {
  char buf[32];
  // Bar positions are turned into fractions of 255 with three decimals: bar 51 gives 255 - 51 =
  // 204 and "0.800".
  std::snprintf(buf, sizeof buf, "%.3f", v / 255.0);
  return buf;
}

}  // namespace

RecordBrowser::RecordBrowser(ProgramContext& run, MeasureControls& measure, MainCharts& charts, AoiEditor& editor)
    : run_(run), measure_(measure), charts_(charts), editor_(editor) {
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
  rulerItem.onClick = [this] { RulerMClick(); };
  c.imageType.onChange = [this] { FrameselectClick(); };
  farbBar.setVisible(false);
  farbOffset.setVisible(false);
  farbBar.onChange = [this] { FarbBarChange(); };
  // The offset field and the range labels are set once here because the handlers update them only
  // on a change.
  FarbBarChange();
  lowLabel.setText(fraction3(255 - lowBar.value()));
  highLabel.setText(fraction3(255 - highBar.value()));


  // Measuring shows the live image: no animation, no record browsing;
  // Measure off (and a start without it) browses the records from the
  // first.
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
  });
  run_.events().offlineControls.add([this] {
    // Animation needs at least two records. The upper limit is at least 1, so an empty set still
    // has the range 1..1.
    go.setEnabled(run_.recordSet().Anzahl() > 1);
    animateBar.setLimits(1, std::max(1, run_.recordSet().Anzahl()));
    animateBar.setEnabled(true);
    // The bar stands at the first record, and the window shows that record
    // (its number, date and image): what it showed while measuring was the
    // newest record and the live image, which the bar does not name.
    auto redraw = std::exchange(animateBar.onChange, nullptr);
    animateBar.setValue(1);
    animateBar.onChange = std::move(redraw);
    // AnimateBarChange is called directly because the silenced setValue did not run it.
    AnimateBarChange();
  });
  // The record number follows the set being measured: a new set starts at
  // none, each record taken is the newest.
  run_.events().recordSetStarted.add([this](const std::string&, const std::string&) {
    // A negative count shows as 0.
    recordNoField.setText(std::to_string(std::max(run_.recordSet().Anzahl(), 0)));
  });
  // The appended count is both the total and the newest record's number.
  run_.events().recordAppended.add([this](int32_t count) { recordNoField.setText(std::to_string(count)); });
  // "Default Settings": the yield filter's radius.
  run_.events().defaultSettings.add([this] { filterNr.setValue(3); });
  run_.events().closing.add([this] {
    go.setChecked(false);
    animationTimer_.setEnabled(false);
  });
}

RecordBrowser::~RecordBrowser() {
}

void RecordBrowser::followRecordCount(int maximum, std::optional<int> position) {
  animateBar.setLimits(1, std::max(1, maximum));
  // Go stays disabled while measuring or with fewer than two records. Without a position, the bar
  // keeps its value.
  go.setEnabled(!measuring() && run_.recordSet().Anzahl() > 1);
  if (position) animateBar.setValue(*position);
}

bool RecordBrowser::measuring() const { return run_.controls().measure.checked(); }

Bildfeld& RecordBrowser::work(int i) {
  FrameBuffer& f = work_[size_t(i)];
  // Scratch frames are created on first use and kept: 0 holds the yield, 1 and 2 copies of Fo' and
  // Fm', 3 absorptivity or NPQ, and 4 Y(NO).
  if (!f) f = newFrame();
  return *f;
}

// ---------------------------------------------------------------- record browser

void RecordBrowser::FrameselectClick() {
  MainControls& c = run_.controls();
  // The page change comes back here once the Image page is active.
  if (c.screenPage.index() != int(ScreenPage::Image) && c.screenPage.onChange) {
    c.screenPage.setIndex(int(ScreenPage::Image));
    return;
  }
  // Reached on the Image page, or when the page has no handler to call back, so the work is done
  // in this call.
  c.screenPage.setIndex(int(ScreenPage::Image));
  if (!measuring()) {
    animateBar.setLimits(1, std::max(1, run_.recordSet().Anzahl()));
    go.setEnabled(run_.recordSet().Anzahl() > 1);
    AnimateBarChange();
    // Moving to page 0 runs PageControl1Change through the page's handler; on page 0 already, it
    // is called directly so the LUT and ruler are still refreshed.
    if (sidePage.index() != 0)
      sidePage.setIndex(0);
    else
      PageControl1Change();
  }
  run_.updatePicture();
}

void RecordBrowser::AnimateBarChange() { showRecord(animateBar.value()); }

void RecordBrowser::yieldImage(Frametyp sel, int k, Bildfeld& dst) {
  TVideoRptSet& rs = run_.recordSet();
  const TVideoHeader& h = run_.recordHeader();
  const TVideoFldat* r = rs.record(k);
  // The mask is always the header's Fm frame. FvFm uses the header's Fo and Fm, while other kinds
  // copy record k's Fo' and Fm'. Without them, F and Fm are passed as null.
  const Bildfeld* mask = h.FmFrame.get();
  const Bildfeld* F = nullptr;
  const Bildfeld* Fm = nullptr;
  if (sel == Frametyp::FvFm) {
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

void RecordBrowser::showRecord(int k) {
  MainControls& c = run_.controls();
  TVideoRptSet& rs = run_.recordSet();
  const int count = std::max(rs.Anzahl(), 0);
  const int sel = c.imageType.index();
  // An empty set shows record number 0, whatever k is.
  recordNoField.setText(std::to_string(count > 0 ? k : 0));
  const ParameterKind* kind = imageKindAt(sel);
  const bool fromHeader = kind && kind->source == KindSource::Remission;
  // Header-based (remission) kinds are drawn even past the last record; other kinds stop and leave
  // the picture unchanged.
  if (!fromHeader && k > count) return;
  k = std::max(k, 1);
  // k below 1 becomes 1. r stays null when the set has fewer than k records, so the record-based
  // cases below skip their drawing.
  const TVideoFldat* r = count >= k ? rs.record(k) : nullptr;
  if (r) {
    char buf[64];
    // "%2d" pads to two places: record 7 gives " 7 - ", which is followed by the date and time.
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
  const double psLimit = measure_.psLimit.value();
  // The kind's row names the image it shows (its Frametyp); the formulas of
  // each stay with the arithmetic.
  if (!kind || !kind->frame) {
    run_.updatePicture();
    return;
  }
  const Frametyp shownKind = *kind->frame;
  switch (shownKind) {
    case Frametyp::diff: shown.fill(0); break;
    case Frametyp::Fo: fromFrame(h.FoFrame); break;
    case Frametyp::Fm: fromFrame(h.FmFrame); break;
    case Frametyp::IR: fromFrame(h.IRFrame); break;
    case Frametyp::Red: fromFrame(h.RedFrame); break;
    case Frametyp::FoStr:
      if (r) fromWorking(r->data.FoStrFrame);
      break;
    case Frametyp::Fs:
      if (r) fromWorking(r->data.FmStrFrame);
      break;
    case Frametyp::FvFm:
    case Frametyp::FYield: yieldImage(shownKind, k, shown); break;
    case Frametyp::Absorb: calcAbsorptivityImage(h.RedFrame.get(), h.IRFrame.get(), &shown); break;
    case Frametyp::PS:
      yieldImage(Frametyp::FYield, k, work(0));
      calcAbsorptivityImage(h.RedFrame.get(), h.IRFrame.get(), &work(3));
      // Without a record, the ETR image uses PAR 0.
      calcETRImage(r ? r->data.PAR : 0, &work(0), &work(3), &shown, psLimit);
      break;
    case Frametyp::NPQ:
      if (r) {
        copyWorkingFrame(r->data.FmStrFrame.get(), &work(2));
        calcNPQImage(h.FmFrame.get(), &work(2), &shown);
      }
      break;
    case Frametyp::FyNPQ:
    case Frametyp::FyNO:
    case Frametyp::qN:
    case Frametyp::qP:
    case Frametyp::qL:
      if (r) {
        copyWorkingFrame(r->data.FoStrFrame.get(), &work(1));
        copyWorkingFrame(r->data.FmStrFrame.get(), &work(2));
        calcNPQImage(h.FmFrame.get(), &work(2), &work(3));
        QuenchingInputs in{h.FoFrame.get(), h.FmFrame.get(), &work(1), &work(2), &work(3)};
        QuenchingOutputs out;
        Bildfeld& yno = work(4);
        // Y(NO) always has a target: work(4), unless FyNO is shown and takes shown. Only the shown
        // kind's output points at shown.
        out.YNO = &yno;
        if (shownKind == Frametyp::qN) out.qN = &shown;
        if (shownKind == Frametyp::qP) out.qP = &shown;
        if (shownKind == Frametyp::qL) out.qL = &shown;
        if (shownKind == Frametyp::FyNO) out.YNO = &shown;
        calcQuenchingImages(in, out);
        // Y(NPQ) needs the Y(NO) that calcQuenchingImages has just written, so it must follow that
        // call.
        if (shownKind == Frametyp::FyNPQ) {
          yieldImage(Frametyp::FYield, k, work(0));
          calcYNPQImage(&work(0), &yno, &shown);
        }
      }
      break;
    case Frametyp::Inhibition:
      if (r) {
        yieldImage(Frametyp::FYield, k, work(0));
        calcInhibitionImage(&work(0), &shown, rs.Y_ref(*r));
      }
      break;
    default: break;
  }
  run_.updatePicture();
}

void RecordBrowser::YieldFilterClick() {
  // The set's filter setting changes the chart data, so both charts are redrawn. The image is
  // redrawn only while browsing, because measuring shows the live image.
  run_.recordSet().setYieldFilter(yieldFilter.checked(), filterNr.value());
  charts_.updateQuenchChart({}, false);
  charts_.updateLightCharts();
  if (!measuring()) AnimateBarChange();
}

// The animation shows one record a tick of its timer: the window's event loop
// runs between records, and "Go" or closing the window cannot run inside it.
void RecordBrowser::goClick() {
  if (go.checked() && go.enabled() && !measuring() && run_.recordSet().Anzahl() > 1) {
    // Starting at 0 makes the first step show record 1.
    animationRecord_ = 0;
    animationStep();
  } else {
    animationTimer_.setEnabled(false);
    // A check on a disabled button is undone.
    if (go.checked() && !go.enabled()) go.setChecked(false);
  }
}

void RecordBrowser::animationStep() {
  const int count = run_.recordSet().Anzahl();
  // Unchecking Go, measuring or an empty set turns the timer off at the next tick, which ends the
  // loop.
  if (!go.checked() || measuring() || count < 1) {
    animationTimer_.setEnabled(false);
    return;
  }
  // The sequence wraps: with 5 records, 5 is followed by 1.
  animationRecord_ = animationRecord_ >= count ? 1 : animationRecord_ + 1;
  animationNoted_ = run_.clock().monotonicMs();
  // When the bar already stands at the record, the draw is called directly rather than through
  // setValue.
  if (animateBar.value() == animationRecord_)
    AnimateBarChange();
  else
    animateBar.setValue(animationRecord_);
  // The wait counts from before the record was drawn.
  const int64_t spent = run_.clock().monotonicMs() - animationNoted_;
  // Example: a delay of 200 ms with 70 ms spent drawing gives the next tick in 130 ms; drawing
  // that takes longer than the delay gives 0.
  animationTimer_.setInterval(int(std::max<int64_t>(0, animationDelay() - spent)));
  animationTimer_.setEnabled(true);
}

// ---------------------------------------------------------------- analysis

void RecordBrowser::RangeBarChange() {
  const int low = lowBar.value(), high = highBar.value();
  Palette32 pal{};
  // Entry i of the grey ramp is i * 0x010101, which sets all three 8-bit channels to i: 128 gives
  // 0x808080.
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = uint32_t(i) * 0x010101u;
  // The bars are inverted, so value v stands for level 255 - v. With low at or above high, levels
  // 255 - low .. 255 - high take one marking colour: low 200 and high 100 mark 55..155.
  if (low >= high)
    for (int i = 255 - low; i <= 255 - high; ++i) pal[size_t(i)] = 0xFF0000u;
  PicturePipeline& picture = run_.picture();
  // The band is counted as the view shows the pixels: shifted and clamped.
  areaPixels_ = int(countPixelsInBand(&picture.shownImage(), 255 - low, 255 - high));
  AoiEditor& editor = editor_;
  editor.areaPixelField.setText(std::to_string(areaPixels_));
  char buf[64];
  // The pixel count is multiplied by the editor's Carea.
  std::snprintf(buf, sizeof buf, "%9.3f", areaPixels_ * editor.Carea);
  editor.areaField.setText(buf);
  FrameBox& bar = run_.colourBar();
  bar.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
  bar.invalidate();
  FrameBox& screen = run_.screen();
  screen.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
  screen.setBitCount(8);
  screen.invalidate();
  // The picture pipeline keeps the same inverted limits for its LUT.
  picture.LowLUTLimit = 255 - low;
  picture.HighLUTLimit = 255 - high;
  lowLabel.setText(fraction3(255 - low));
  highLabel.setText(fraction3(255 - high));
  run_.updatePicture();
}

void RecordBrowser::PageControl1Change() {
  // On page 1 the picture is refreshed before RangeBarChange, so the band is counted on the image
  // just updated.
  if (sidePage.index() == 1) {
    ruler.setVisible(false);
    run_.updatePicture();
    RangeBarChange();
  } else {
    // Other pages restore the pipeline's LUT and show the ruler only when its menu item is
    // checked.
    run_.picture().lutClick();
    ruler.setVisible(rulerItem.checked());
  }
}

void RecordBrowser::checkBrightnessvisibility() {
  MainControls& c = run_.controls();
  const int d = c.display.index();
  const TVideoHeader& h = run_.recordHeader();
  const bool fm = h.FmFrame && !isEmptyFrame(h.FmFrame.get());
  // Brightness is offered only in the two display modes and only with a non-empty Fm frame in the
  // header.
  c.brightness.setVisible((d == kDisplayExpanded || d == kDisplayFmScaled) && fm);
}

// Example: bar 30 shows 150.
void RecordBrowser::FarbBarChange() { farbOffset.setText(std::to_string(180 - farbBar.value())); }

// ---------------------------------------------------------------- ruler

void RecordBrowser::RulerMClick() { ruler.setVisible(rulerItem.checked() && sidePage.index() == 0); }

// The ruler item can be toggled only on page 0, the only page where RulerMClick shows the ruler.
void RecordBrowser::Options1Click() { rulerItem.setEnabled(sidePage.index() == 0); }

}  // namespace zovo
