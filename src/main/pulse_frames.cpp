// The pulse frame window.
#include "main/pulse_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/aoi.h"
#include "model/frame_means.h"
#include "model/sat_curve.h"
#include "instrument/darov_sat_curve.h"
#include "platform/dib_canvas.h"

namespace zovo {

std::string statusFlagsText(uint8_t s) {
  std::string t;
  if (s & 0x80) t += "_T";
  if (s & 0x40) t += "ML";
  if (s & 0x01) t += "_Red";
  if (s & 0x02) t += "_AL";
  if (s & 0x04) t += "_IR";
  // When bit 4 or bit 5 is set, the two-bit field is appended as a number: status 0x20 gives
  // "_SP_2" and 0x30 gives "_SP_3".
  if (s & 0x30) t += "_SP_" + std::to_string((s >> 4) & 3);
  return t;
}

std::string pulseFrameLabel(uint32_t id, uint32_t quickSum, uint8_t status) {
  // A byte prints as at most two hexadecimal digits, so the 8-byte buffer always holds it with its
  // terminator.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", unsigned(status));
  const std::string text = statusFlagsText(status);
  // Example: id 7, quick sum 1234 and status 0x81 give text "_T_Red" and the label
  // "7_1234__T_Red_T_Red $81".
  return std::to_string(id) + "_" + std::to_string(quickSum) + "_" + text + text + " $" + hex;
}

void calc_eSPgraf(WinRChart& chart, const TSatCurveList* list, double eSP_PAR) {
  chart.SetRangeLoY(0);
  chart.SetRangeHiY(0.4);
  chart.clearIt();
  // A missing list, curve or fit ends early, but the cleared chart is still shown.
  TSatCurve* curve = list ? list->CurrentSatCurve() : nullptr;
  THyperbolicSat_FitObj* fit = curve ? curve->HypSatFitObj() : nullptr;
  if (!fit) {
    chart.Show();
    return;
  }
  const int m = curve->AnzMTPoints();
  // Sequence 1 takes MT point 0 for the x range and other sequences take the last one. A missing
  // point leaves maxPar at 0, so x then runs from 0 to 1000.
  const TSatCurvePoint* last = curve->GetMTPoint(curve->Sequence == 1 ? 0 : m - 1);
  const double maxPar = last ? last->PAR() : 0;
  chart.SetRangeLoX(0);
  // Example: maxPar 2350 gives floor(2.35) * 1000 + 1000 = 3000, and maxPar 2000 also gives 3000.
  chart.SetRangeHiX(std::floor(maxPar / 1000.0) * 1000.0 + 1000.0);
  // The fit's asymptote as the horizontal cross hair.
  const double reference = curve->HypRes.MTmax;
  chart.DrawDotted(chart.RangeLoX(), reference, chart.RangeHiX(), reference);
  // GetPoint indexes one list in which the nft Ft points follow the st ST points. With sequence 2,
  // down-sweep point k sits at st + nft + m + k, after the m MT points.
  const int st = curve->AnzSTPoints(), nft = curve->AnzFtPoints();
  for (int i = st; i < st + nft; ++i)
    if (const TSatCurvePoint* p = curve->GetPoint(i)) chart.MarkAt(p->PAR(), p->FPt(), 3);
  for (int k = 0; k < m; ++k) {
    if (const TSatCurvePoint* p = curve->GetMTPoint(k)) chart.MarkAt(p->PAR(), p->FPt(), 3);
    if (curve->Sequence == 2)
      if (const TSatCurvePoint* p = curve->GetPoint(st + nft + m + k)) chart.MarkAt(p->PAR(), p->FPt(), 17);
  }
  // The model of this curve's fit results.
  fit->Fmax = curve->HypRes.MTmax;
  fit->Xnull = curve->HypRes.I0;
  if (const auto* darov = dynamic_cast<const TDarovSatCurve*>(curve)) fit->Fnull = darov->HypFnull;
  const double lo = chart.RangeLoX(), hi = chart.RangeHiX();
  // The 51 samples, i = 0..50, are spaced evenly over the x range; with x from 0 to 3000 they fall
  // every 60.
  for (int i = 0; i <= 50; ++i) {
    const double x = lo + (hi - lo) * i / 50.0;
    const double y = fit->RecFkt(x);
    if (i == 0)
      chart.MoveTo(x, y);
    else
      chart.DrawTo(x, y);
  }
  // The vertical line at the pulse's PAR rises from 0 to the asymptote's height.
  chart.Line(eSP_PAR, 0, eSP_PAR, reference);
  chart.Show();
}

// work_ is the scratch frame that showFrameFeld overwrites. Every box is created here and kept, so
// the references that the find functions return stay valid.
PulseFrameView::PulseFrameView() : work_(newFrame()) {
  for (auto& f : frames_) f = std::make_unique<FrameBox>();
  for (auto& d : diffs_) d = std::make_unique<FrameBox>();
  I1Chart.SetTitle("PAR");
}

PulseFrameView::~PulseFrameView() = default;

int PulseFrameView::maxOffset() const {
  // Even, so that the pairs stay pairs.
  const int last = filled_ - kScreens;
  // Rounding up to even keeps the last frame in view. Example: filled 25 gives last 5, offset 6,
  // screens on frames 6..25 and index 24 shown. Filled 60 gives 40. Any filled count of 20 or less
  // gives 0.
  return std::clamp(last + (last & 1), 0, kMaxOffset);
}

void PulseFrameView::UpDown1Click(bool up) {
  if (up && offset_ > 0) offset_ -= 2;
  if (!up && offset_ < maxOffset()) offset_ += 2;
  // The final clamp covers a maximum that shrank or an offset that was out of range; 39 moved down
  // becomes 41 and is cut to 40.
  offset_ = std::clamp(offset_, 0, maxOffset());
  if (offsetChanged) offsetChanged();
}

void PulseFrameView::copyPalette(const Palette32& palette) {
  for (auto& f : frames_) f->withBitmap([&](Dib8& dib) { setDibPalette(dib, palette); });
  for (auto& d : diffs_) d->withBitmap([&](Dib8& dib) { setDibPalette(dib, palette); });
}

void PulseFrameView::invalidate() {
  for (auto& f : frames_) f->invalidate();
  for (auto& d : diffs_) d->invalidate();
}

void PulseFrameView::showPulseFrames(const PulseFrameSet& set, int offset, const TBereich* aoi) {
  // filled_ is stored first because maxOffset, used in the next line, depends on it.
  filled_ = std::clamp(set.filled, 0, kSpFrameCount);
  offset_ = std::clamp(offset, 0, maxOffset());
  const int o = offset_;
  // A frame counts only inside the filled range and with a non-null pointer.
  const auto holds = [&](int j) { return j >= 0 && j < filled_ && set.frames[size_t(j)]; };
  for (int i = 1; i <= kScreens; ++i) {
    const int j = o + i - 1;
    const bool shown = holds(j);
    findFrameLabel(i).setText(shown ? pulseFrameLabel(set.ids[size_t(j)], set.quickSums[size_t(j)], set.status[size_t(j)])
                                    : std::string());
    findFrameLabel(i).setVisible(shown);
    frameScreenState(i).setVisible(shown);
  }
  for (int p = 1; p <= kDiffScreens; ++p) {
    // Difference screen p pairs frames o + 2p - 2 and o + 2p - 1. With offset 4, p = 3 pairs
    // frames 8 and 9, which are shown on screens 5 and 6.
    const bool shown = holds(o + 2 * p - 2) && holds(o + 2 * p - 1);
    diffScreenState(p).setVisible(shown);
    finddiffFrameLabel(p).setVisible(shown);
  }
  static const Bildfeld kNone{};
  // A frame outside the set reads from one static default-constructed Bildfeld, so hidden screens
  // are filled too and no null pointer is read.
  const auto frame = [&](int j) -> const Bildfeld& { return holds(j) ? *set.frames[size_t(j)] : kNone; };
  const int shift = displayShift();
  for (int p = 1; p <= kDiffScreens; ++p) {
    const Bildfeld& a = frame(o + 2 * p - 2);
    const Bildfeld& b = frame(o + 2 * p - 1);
    const auto fill = [shift](FrameBox& box, auto value) {
      box.withPlanes([&](FrameBox::Planes& pl) {
        // n is capped at both the bitmap's area and kImagePixels, so k stays inside both the frame
        // plane and the bitmap.
        const size_t n = std::min(size_t(pl.bitmap.width()) * size_t(pl.bitmap.height()), kImagePixels);
        uint8_t* bits = pl.bitmap.bits();
        for (size_t k = 0; k < n; ++k) {
          const uint16_t v = value(k);
          // Each box keeps the 16-bit value, which the AOI means read later, and the 8-bit display
          // value under the one shift used for every box.
          pl.frame[k] = v;
          bits[k] = displayValue(v, shift);
        }
      });
    };
    fill(findFrameScreen(2 * p - 1), [&](size_t k) { return a[k]; });
    fill(findFrameScreen(2 * p), [&](size_t k) { return b[k]; });
    // The difference is taken in int so that a < b does not wrap: 100 and 350 give 250.
    fill(findDiffScreen(p), [&](size_t k) { return uint16_t(std::abs(int(a[k]) - int(b[k]))); });
  }
  invalidate();

  if (!aoi) {
    for (int p = 1; p <= kDiffScreens; ++p) {
      if (!diffScreenState(p).visible()) {
        finddiffFrameLabel(p).setText("");
        continue;
      }
      int32_t mean = 0;
      // Without an AOI, the label shows the mean of the 8-bit display bitmap around (320, 240),
      // not of the 16-bit difference.
      findDiffScreen(p).withBitmap(
          [&](const Dib8& dib) { mean = dibNeighbourhoodMean(dib, 320, 240, kCentreRadius); });
      finddiffFrameLabel(p).setText(std::to_string(mean));
    }
    return;
  }
  // The AOI over the frames of the set, independent of the offset.
  const double fs = std::max(1, fullScale());
  WinRChart& c = eSP_Chart;
  c.clearIt();
  c.SetRangeLoX(0);
  double top = 0;
  std::array<double, kSpFrameCount> means{};
  for (int j = 0; j < kSpFrameCount; ++j) {
    means[size_t(j)] = holds(j) ? aoi->getBildfeldMean(set.frames[size_t(j)]) / fs : 0.0;
    top = std::max(top, means[size_t(j)]);
  }
  std::array<double, kDiffScreens> diffs{};
  int shownDiffs = 0;
  for (int p = 1; p <= kDiffScreens; ++p) {
    if (!diffScreenState(p).visible()) {
      finddiffFrameLabel(p).setText("");
      continue;
    }
    double mean = 0;
    // The difference mean is read from the 16-bit plane that fill kept. The label shows the raw
    // mean, while the chart gets it as a fraction of full scale.
    findDiffScreen(p).withPlanes([&](FrameBox::Planes& pl) { mean = aoi->getBildfeldMean(&pl.frame); });
    diffs[size_t(p - 1)] = mean / fs;
    top = std::max(top, mean / fs);
    finddiffFrameLabel(p).setText(relValueStr(mean));
    // shownDiffs ends as the highest visible p; a hidden screen below it keeps 0 in diffs and is
    // marked at 0.
    shownDiffs = p;
  }
  c.SetRangeLoY(0);
  // The range has 10% headroom; when nothing rises above 0, it is 0..1.
  c.SetRangeHiY(top > 0 ? top * 1.1 : 1.0);
  // The x axis over the pairs the set holds (and the ten differences).
  c.SetRangeHiX(std::max(11, filled_ / 2 + 1));
  // The loop stops at the first pair whose second frame is missing. Pair i sits at x = i + 1, with
  // marks 20 and 22 for its frames and 17 for their signed difference.
  for (int i = 0; i < kSpFrameCount / 2 && holds(2 * i + 1); ++i) {
    const double a = means[size_t(2 * i)], b = means[size_t(2 * i + 1)];
    c.MarkAt(i + 1, a, 20);
    c.MarkAt(i + 1, b, 22);
    c.MarkAt(i + 1, a - b, 17);
  }
  for (int p = 1; p <= shownDiffs; ++p) c.MarkAt(p, diffs[size_t(p - 1)], 2);
  // The first difference's level is drawn across the ten difference positions.
  if (shownDiffs > 0) c.Line(0, diffs[0], 11, diffs[0]);
  c.Show();
}

void PulseFrameView::showFrameFeld(const TFrameFeld16& feld, const TFrameI& status, int N) {
  // The raw view shows every screen, whatever the frames hold.
  for (ControlState& s : frameShown_) s.setVisible(true);
  for (TextField& l : frameLabels_) l.setVisible(true);
  Palette32 pal{};
  makeFalseColourPalette(0, pal);
  // All 20 screens share the one scratch frame, so each is copied, banded and drawn before the
  // next overwrites it.
  Bildfeld& w = *work_;
  for (int k = 1; k <= kScreens; ++k) {
    const int j = N + k - 1;
    FrameBox& box = findFrameScreen(k);
    box.setSize(kImageWidth, kImageHeight);
    box.withBitmap([&](Dib8& dib) { setDibPalette(dib, pal); });
    const Bildfeld* src = j >= 0 && j < kSpFrameCount ? feld[size_t(j)] : nullptr;
    if (src)
      std::copy_n(src->begin(), kImagePixels, w.begin());
    else
      std::fill_n(w.begin(), kImagePixels, uint16_t{0});
    // A band as many rows high as the frame's status marks it.
    const int32_t s = j >= 0 && j < kSpFrameCount ? status[size_t(j)] : 0;
    const size_t from = size_t(kImageWidth) * 180;
    // Status s fills s rows plus one pixel from the start of row 180, cut at the image's end; a
    // negative status counts as 0.
    const size_t n = std::min<size_t>(size_t(std::max(0, s)) * kImageWidth + 1, kImagePixels - from);
    std::fill_n(w.begin() + ptrdiff_t(from), n, uint16_t{255});
    box.drawFrame(&w);
    // The text is drawn after drawFrame, so it lies on top of the image.
    box.withBitmap([](Dib8& dib) {
      Dib8Canvas canvas(dib);
      canvas.textOut(1, 10, "XXXXXXX");
    });
    box.invalidate();
  }
}

}  // namespace zovo
