// The RGB reference fit and the RGB image store.
#include "fit/rgb_fit.h"

#include <algorithm>
#include <vector>

#include "model/frame_means.h"
#include "model/string_grid.h"
#include "platform/numerics.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// Position 0 stays default; the three fitted references are all taken as measured spectra.
FitBasis threeMeasuredSpectra() {
  FitBasis b{};
  for (size_t k = 1; k <= 3; ++k) b[k] = TFitBasisKind::MessSpektren;
  return b;
}

/// The (2r + 1)^2 window means of a colour image, row-major; zeros for none.
std::vector<int32_t> windowMeans(const Bildfeld* frame, int r) {
  // A missing colour gives all zero means, so it enters the fit as 0 everywhere.
  std::vector<int32_t> means(kImagePixels, 0);
  if (!frame) return means;
  BoxRows rows(*frame, r);
  for (int y = 0; y < kImageHeight; ++y) {
    // Advanced once per image row, in step with y, before that row's means are read.
    rows.next();
    int32_t* out = means.data() + size_t(y) * kImageWidth;
    for (int x = 0; x < kImageWidth; ++x) out[x] = rows.mean(x);
  }
  return means;
}

uint16_t pixelOf(const Bildfeld* frame, size_t index) { return frame ? (*frame)[index] : 0; }

}  // namespace

// ---- Spek_Fitter_DarovFuzzy ----------------------------------------------------

Spek_Fitter_DarovFuzzy::Spek_Fitter_DarovFuzzy(const AyPMultiMess& inputs, const RefSpekTyp& references)
    : Spek_Fitter(3, inputs, 3, threeMeasuredSpectra(), references, "Fo_Fit") {}

// Rules are tried in order and the first match wins: R 6, G 2, B 1 gives 4; R = G = B = 1 fails
// the first rule and passes the second, giving 3.
int32_t Spek_Fitter_DarovFuzzy::classify(double R, double G, double B) {
  if (R / B > 5.5 && R > G) return 4;
  if (B > 0 && R > 0 && G / B >= 0.75 && G / R >= 0.9 && R / B <= 1.5) return 3;
  if ((B > 0 && R > 0 && G / B < 1.1 && G / B <= 0.75) || (G / B > 0.75 && 0.45 < G / R && G / R < 0.9)) return 2;
  if (B > 0 && G / B > 1.9 && R / B > 1.5) return 1;
  return 0;
}

void Spek_Fitter_DarovFuzzy::FitPoint(int32_t index, const TNColumnVector& inputs, TNRowVector& result) {
  cachedIndex_ = index;
  // Positions 1 up to the channel count (at most 10) are cleared, then position 1 carries the
  // class; the index becomes the cached point.
  std::fill(result.begin() + 1, result.begin() + 1 + std::min<int32_t>(channelCount(), kMaxLsqTerms), 0.0);
  result[1] = classify(inputs[1], inputs[2], inputs[3]);
}

SeriesPoint Spek_Fitter_DarovFuzzy::getChannelValue(int32_t n, int32_t index) const {
  if (n >= channelCount() || n < 0) return {};
  const double time = timeOfChannel(index);
  // Only channel 0 carries the class; valid further channels answer 0 at the point's time.
  if (n > 0) return {time, 0};
  TNColumnVector v{};
  for (int32_t k = 1; k <= 3; ++k) {
    const MultiMess* in = sources()[size_t(k - 1)];
    v[size_t(k)] = in ? in->getPoint(index).raw : 0;
  }
  // A raw value below -20 in any colour marks the point kRgbNoValue instead of classifying it.
  if (v[1] < -20 || v[2] < -20 || v[3] < -20) return {time, kRgbNoValue};
  return {time, classify(v[1], v[2], v[3])};
}

// ---- TRGB_Fit ------------------------------------------------------------------

TRGB_Fit::TRGB_Fit() {
  for (int k = 0; k < 3; ++k) {
    // Three ring series Fo_1..Fo_3 with channel numbers 1..3; VFit_Set only points at the series
    // that PDataModel owns.
    PDataModel[size_t(k)] = std::make_unique<RingMess>("Fo_" + std::to_string(k + 1), k + 1, 0.0, 1.0, "mV", 1.0);
    VFit_Set[size_t(k)] = PDataModel[size_t(k)].get();
  }
  // Runs before the fitter exists, since the fitter's constructor takes RefSpek as filled here.
  setDefaultReferences();
  PFit_Set = std::make_unique<Spek_Fitter_DarovFuzzy>(VFit_Set, RefSpek);
}

TRGB_Fit::~TRGB_Fit() = default;

void TRGB_Fit::setDefaultReferences() {
  const std::array<std::array<double, 3>, 4> defaults = {{
      {},
      {0.587, 0.869, 1.0},
      {0.388, 0.485, 1.0},
      {1.0, 0.099, 0.025},
  }};
  for (int32_t N = 3; N >= 1; --N) {
    std::array<double, 3> b = defaults[size_t(N)];
    const double top = *std::max_element(b.begin(), b.end());
    // Each reference is scaled so its largest value is 1; a row whose largest value is 0 or less
    // stays as it is.
    if (top > 0)
      for (double& v : b) v /= top;
    changeBasisFunction(N, b);
  }
}

void TRGB_Fit::changeBasisFunction(int32_t N, const std::array<double, 3>& newBasis) {
  rangeChecked(N, 1, kMaxReferences);
  // The three values go into RefSpek[N][1..3][2], the slot getBasis reads back.
  for (size_t i = 1; i <= 3; ++i) RefSpek[size_t(N)][i][2] = newBasis[i - 1];
  // During construction the references are set before the fitter exists; it
  // takes them whole.
  if (PFit_Set) PFit_Set->SetReference(N, newBasis);
}

std::array<double, 3> TRGB_Fit::getBasis(int32_t N) const {
  rangeChecked(N, 1, kMaxReferences);
  return {RefSpek[size_t(N)][1][2], RefSpek[size_t(N)][2][2], RefSpek[size_t(N)][3][2]};
}

void TRGB_Fit::FreigabeBasisFunction(int32_t N, bool aktiv) { PFit_Set->EnableReference(N, aktiv); }

void TRGB_Fit::fitFrames(const Bildfeld* pR, const Bildfeld* pG, const Bildfeld* pB, FrameBuffer& pF1,
                         FrameBuffer& pF2, FrameBuffer& pF3, FrameBuffer& pF4, int32_t AvNr) {
  std::array<Bildfeld*, 5> classFrame{};
  FrameBuffer* targets[] = {&pF1, &pF2, &pF3, &pF4};
  for (size_t k = 0; k < 4; ++k) {
    if (!*targets[k]) *targets[k] = newFrame();
    classFrame[k + 1] = targets[k]->get();
  }
  // The window means of each colour, computed once per image; the same
  // values as the truncated mean of each pixel's clipped window.
  const std::vector<int32_t> meanR = windowMeans(pR, AvNr);
  const std::vector<int32_t> meanG = windowMeans(pG, AvNr);
  const std::vector<int32_t> meanB = windowMeans(pB, AvNr);

  // The texts carry no meaning; the series only accept samples while they record.
  for (auto& in : PDataModel) in->start("12.12.05", "23:45:36");
  std::array<int32_t, MultiKanalMess::kMaxSources> channels{};
  // Columns outer, rows inner: the series receive the pixels column by column, and channel 0 of
  // currentChannels, read after each pixel's three appends, is taken as that pixel's class.
  for (int x = 0; x < kImageWidth; ++x) {
    for (int y = 0; y < kImageHeight; ++y) {
      const size_t index = size_t(y) * kImageWidth + size_t(x);
      PDataModel[0]->append(meanR[index]);
      PDataModel[1]->append(meanG[index]);
      PDataModel[2]->append(meanB[index]);
      PFit_Set->currentChannels(channels);
      const int32_t cls = channels[0];
      // The brightness written uses the raw pixels, not the window means the class came from.
      const double sum = double(pixelOf(pR, index)) + pixelOf(pG, index) + pixelOf(pB, index);
      // A mean beyond a byte saturates instead of ending the image half done.
      const uint16_t m = uint16_t(std::min(255.0, nearestReal(sum / 3.0)));
      // All four class frames are cleared at this pixel and only the frame of a class 1..4 gets
      // the brightness, so any other class leaves all four 0.
      for (size_t k = 1; k <= 4; ++k) (*classFrame[k])[index] = 0;
      if (cls >= 1 && cls <= 4) (*classFrame[size_t(cls)])[index] = m;
    }
  }
  for (auto& in : PDataModel) in->stop();
}

namespace {

// The program's reference fit (a part of the program state). Main thread.
struct RgbFitSlot {
  std::unique_ptr<TRGB_Fit> fit;
};

// One fit per program state, empty until setRGBFit fills it, so RGBFit may answer null.
std::unique_ptr<TRGB_Fit>& globalFit() { return programPart<RgbFitSlot>().fit; }

}  // namespace

TRGB_Fit* RGBFit() { return globalFit().get(); }
void setRGBFit(std::unique_ptr<TRGB_Fit> fit) { globalFit() = std::move(fit); }

// ---- TRGBdata ------------------------------------------------------------------

TRGBdata::TRGBdata()
    : rgbFit{newFrame(), newFrame(), newFrame(), newFrame()},
      rgbFrameRed(newFrame()),
      rgbFrameGreen(newFrame()),
      rgbFrameBlue(newFrame()) {}

// Numbers outside 1..3 give null, which setRGB and getRGB treat as nothing to do.
Bildfeld* TRGBdata::colour(int32_t n) const {
  switch (n) {
    case 1: return rgbFrameRed.get();
    case 2: return rgbFrameGreen.get();
    case 3: return rgbFrameBlue.get();
    default: return nullptr;
  }
}

void TRGBdata::reset() {
  for (int32_t n = 1; n <= 3; ++n) std::fill_n(colour(n)->begin(), kImagePixels, uint16_t(0));
  changed = true;
}

// A null frame clears the colour; the store is marked changed even when n names no colour.
void TRGBdata::setRGB(int32_t n, const Bildfeld* F) {
  if (Bildfeld* target = colour(n)) {
    if (F)
      std::copy_n(F->begin(), kImagePixels, target->begin());
    else
      std::fill_n(target->begin(), kImagePixels, uint16_t(0));
  }
  changed = true;
}

void TRGBdata::getRGB(int32_t n, Bildfeld* p) const {
  if (const Bildfeld* source = colour(n)) copyFrame(source, p);
}

// The fit frames are recomputed only after a change; n from Sred to Scyano picks rgbFit[n - 1],
// and p is allocated even when n picks none.
void TRGBdata::getFit(Tsolution n, FrameBuffer& p, int32_t AvNr) {
  if (!p) p = newFrame();
  if (changed) calcFitFrames(AvNr);
  if (n >= Sred && n <= Scyano) copyFrame(rgbFit[size_t(n) - 1].get(), p.get());
}

// Red and blue are corrected on copies, so the stored colours stay uncorrected and a later
// setFitCorr starts from the originals; without a program fit all four result frames are zeroed.
void TRGBdata::calcFitFrames(int32_t AvNr) {
  TRGB_Fit* fit = RGBFit();
  if (!fit) {
    for (auto& f : rgbFit) f->fill(0);
  } else {
    FrameBuffer red = newFrame(), blue = newFrame();
    *red = *rgbFrameRed;
    *blue = *rgbFrameBlue;
    scaleFrame(red.get(), RGBredCorr);
    scaleFrame(blue.get(), RGBblueCorr);
    fit->fitFrames(red.get(), rgbFrameGreen.get(), blue.get(), rgbFit[0], rgbFit[1], rgbFit[2], rgbFit[3], AvNr);
  }
  changed = false;
}

// Changing a correction only marks the store; the next getFit applies it.
void TRGBdata::setFitCorr(double red, double blue) {
  RGBredCorr = red;
  RGBblueCorr = blue;
  changed = true;
}

void TRGBdata::changeBasis(int32_t N, const std::array<double, 3>& newBasis) {
  if (TRGB_Fit* fit = RGBFit()) fit->changeBasisFunction(N, newBasis);
  changed = true;
}

void TRGBdata::setDefaultReferences() {
  if (TRGB_Fit* fit = RGBFit()) fit->setDefaultReferences();
  changed = true;
}

void TRGBdata::FreigabeBasisFunction(int32_t N, bool aktiv) {
  if (TRGB_Fit* fit = RGBFit()) fit->FreigabeBasisFunction(N, aktiv);
  changed = true;
}

std::array<double, 3> TRGBdata::getBasis(int32_t N) const {
  const TRGB_Fit* fit = RGBFit();
  return fit ? fit->getBasis(N) : std::array<double, 3>{};
}

void TRGBdata::copyToGrid(StringGrid& RefGrid) const {
  for (int32_t N = 1; N <= 3; ++N) {
    const std::array<double, 3> b = getBasis(N);
    // Cell (i, N) gets value i of reference N with four decimals, 0.587 as 0.5870.
    for (int i = 1; i <= 3; ++i) RefGrid.setCell(i, N, formatC("%5.4f", b[size_t(i - 1)]));
  }
}

void TRGBdata::setFromGrid(const StringGrid& RefGrid) {
  std::array<double, 3> list{};  // kept from row to row
  for (int32_t N = 1; N <= 3; ++N) {
    // A cell that does not parse keeps the value at the same position from the reference before,
    // or 0 in the first.
    for (int i = 1; i <= 3; ++i)
      if (const std::optional<double> v = parseReal(RefGrid.cell(i, N))) list[size_t(i - 1)] = *v;
    changeBasis(N, list);
  }
}

}  // namespace zovo
