// The RGB reference fit: the three fluorescence images of the RGB head
// (red, green and blue excitation) sorted pixel by pixel into four class
// images by the ratios of their signals, through a spectral fitter series
// over three input series; and the RGB image store that keeps the colour
// images, the class images and the red and blue correction factors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "fit/spek_fitter.h"
#include "model/frames.h"
#include "model/series.h"

namespace zovo {

class StringGrid;

/// The class of a pixel; class number k (1..4) is the value k.
enum Tsolution : uint8_t { Serror, Sred, Schloro, Sbrown, Scyano };

/// Channel 0's answer for a point whose inputs are below -20.
inline constexpr int32_t kRgbNoValue = -32000;

/// The spectral fitter of the RGB head: three inputs (the signals under
/// red, green and blue excitation), three reference terms, and output
/// channel 0 carrying the class of each point. Main thread.
class Spek_Fitter_DarovFuzzy : public Spek_Fitter {
 public:
  /// Three inputs, three measured-spectrum terms, name "Fo_Fit".
  Spek_Fitter_DarovFuzzy(const AyPMultiMess& inputs, const RefSpekTyp& references);

  /// Channel 0: the class of the point (kRgbNoValue when an input is below
  /// -20); channels 1 .. NumTerms: 0; beyond: nothing (time 0, raw 0).
  SeriesPoint getChannelValue(int32_t n, int32_t index) const override;
  /// result[1 .. channels] := 0, then result[1] := classify(inputs[1..3]).
  void FitPoint(int32_t index, const TNColumnVector& inputs, TNRowVector& result) override;

  /// The first rule that applies, with IEEE division (x / 0 is infinite,
  /// 0 / 0 compares false): 4 when R/B > 5.5 and R > G; 3 when B > 0, R > 0,
  /// G/B >= 0.75, G/R >= 0.9 and R/B <= 1.5; 2 when (B > 0, R > 0, G/B < 1.1
  /// and G/B <= 0.75) or (G/B > 0.75 and 0.45 < G/R < 0.9); 1 when B > 0,
  /// G/B > 1.9 and R/B > 1.5; else 0.
  static int32_t classify(double R, double G, double B);
};

/// The reference fit of the RGB head: owns the three input series ("Fo_1",
/// "Fo_2", "Fo_3": ring series, channels 1..3, unit "mV", 1 s), the
/// reference table and the fitter over them. Uses the program's registry
/// Dependencies(). Main thread.
class TRGB_Fit {
 public:
  TRGB_Fit();
  ~TRGB_Fit();
  TRGB_Fit(const TRGB_Fit&) = delete;
  TRGB_Fit& operator=(const TRGB_Fit&) = delete;

  /// Reference 3 := (1.0, 0.099, 0.025), 2 := (0.388, 0.485, 1.0),
  /// 1 := (0.587, 0.869, 1.0) (red, green, blue excitation), each divided
  /// by its largest value when that is above 0.
  void setDefaultReferences();
  /// Reference N (1..7, else ERangeError) := the three signals, in the
  /// table and in the fitter.
  void changeBasisFunction(int32_t N, const std::array<double, 3>& newBasis);
  std::array<double, 3> getBasis(int32_t N) const;
  /// Enables or disables reference N in the fitter.
  void FreigabeBasisFunction(int32_t N, bool aktiv);
  /// The signal of reference N (1..7) under excitation i (1..3).
  double reference(int32_t N, int32_t i) const { return RefSpek.at(size_t(N)).at(size_t(i))[2]; }

  /// The class images of three colour images: each missing class frame is
  /// allocated; every pixel (x, y) of the 640 x 480 image, column by column,
  /// feeds the (2 AvNr + 1)^2 window means of red, green and blue to the
  /// input series and takes the class from the fitter's channel 0; class k
  /// (1..4) puts the rounded mean of the pixel's own three values (at most
  /// 255) into pF<k>, every other class image gets 0 there. A null colour
  /// image reads as 0.
  void fitFrames(const Bildfeld* pR, const Bildfeld* pG, const Bildfeld* pB, FrameBuffer& pF1, FrameBuffer& pF2,
                 FrameBuffer& pF3, FrameBuffer& pF4, int32_t AvNr);

  Spek_Fitter_DarovFuzzy& fitter() const { return *PFit_Set; }
  RingMess& input(int k) const { return *PDataModel.at(size_t(k)); }

 private:
  std::array<std::unique_ptr<RingMess>, 3> PDataModel;
  AyPMultiMess VFit_Set{};
  RefSpekTyp RefSpek{};
  // After the inputs: it goes first and ends its views on them.
  std::unique_ptr<Spek_Fitter_DarovFuzzy> PFit_Set;
};

/// The program's one reference fit, kept in the program state (nullptr
/// until the main window makes it for the RGB head). Main thread.
TRGB_Fit* RGBFit();
void setRGBFit(std::unique_ptr<TRGB_Fit> fit);

/// The RGB images: red, green and blue colour images, the four class images
/// (`Sred` .. `Scyano`) and the correction factors of the red and blue
/// images; the class images are recomputed with the program's reference fit
/// when something changed. Colours are TrgbColor values (1 red, 2 green,
/// 3 blue; others are ignored). Main thread.
class TRGBdata {
 public:
  /// Colour images 0, class images 0, both factors 1.0, changed.
  TRGBdata();

  /// Colour images := 0; changed.
  void reset();
  /// Copies the 307,200 pixels of F (0 for null) into colour n; changed
  /// (also for other colours, which copy nothing).
  void setRGB(int32_t n, const Bildfeld* F);
  /// Copies colour n into p (nothing when p is null or n no colour).
  void getRGB(int32_t n, Bildfeld* p) const;
  /// Allocates p when missing; recomputes when changed; copies class image
  /// n into p (`Serror` copies nothing).
  void getFit(Tsolution n, FrameBuffer& p, int32_t AvNr);
  /// The class images of the red image times RGBredCorr, the green image and
  /// the blue image times RGBblueCorr (each pixel rounded, at most full
  /// scale). Without a reference fit the class images are 0. Not changed
  /// afterwards.
  void calcFitFrames(int32_t AvNr);
  void getFitCorr(double& red, double& blue) const {
    red = RGBredCorr;
    blue = RGBblueCorr;
  }
  /// Sets the factors; changed.
  void setFitCorr(double red, double blue);
  bool isChanged() const { return changed; }

  // Forwarded to the program's reference fit (nothing without one); all but
  // getBasis mark changed.
  void changeBasis(int32_t N, const std::array<double, 3>& newBasis);
  void setDefaultReferences();
  void FreigabeBasisFunction(int32_t N, bool aktiv);
  std::array<double, 3> getBasis(int32_t N) const;

  /// Cell (i, N) := reference N's signal under excitation i as "%5.4f",
  /// N, i = 1..3.
  void copyToGrid(StringGrid& RefGrid) const;
  /// For rows N = 1..3: cells (1..3, N) as numbers into a list of three,
  /// then changeBasis(N, list). A cell that is no number leaves its list
  /// entry as it was: the same column's value of the row before (0 in row 1).
  void setFromGrid(const StringGrid& RefGrid);

 private:
  Bildfeld* colour(int32_t n) const;

  std::array<FrameBuffer, 4> rgbFit;  // Sred .. Scyano
  FrameBuffer rgbFrameRed, rgbFrameGreen, rgbFrameBlue;
  bool changed = true;
  double RGBredCorr = 1.0;
  double RGBblueCorr = 1.0;
};

}  // namespace zovo
