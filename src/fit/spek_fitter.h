// A multi-channel series that fits measured spectra: c input series give
// the spectrum's c points, one output channel per reference spectrum plus a
// further one; the least-squares fitter and the spectral simplex are kept up
// to date for the descendant that computes the channels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fit/spektral_lsq.h"
#include "model/derived_series.h"

namespace zovo {

/// Main thread.
class Spek_Fitter : public KanalSplitMess {
 public:
  /// c inputs (1..16), NumTerms output channels (0..15) and the further
  /// channel numbered NumTerms; references 1..NumTerms enabled; the x
  /// positions are the inputs' channel values. Builds a Vidade_LSQ over the
  /// c points and a Spek_Simplex.
  Spek_Fitter(int32_t c, const AyPMultiMess& inputs, int32_t NumTerms, const FitBasis& theBasis,
              const RefSpekTyp& theRef, std::string_view name);

  /// DATA_INIT, REINDEX and RECALC forget the cached point; then announced
  /// on the series and every channel series.
  void changed(TAspect aspect) override;
  /// Channel series n for 0 <= n <= NumTerms, else none.
  virtual KanalMess* ChannelAt(int32_t n) const;
  /// The fit of one point: inputs[1..c] in, result[1..] out (descendants).
  virtual void FitPoint(int32_t index, const TNColumnVector& inputs, TNRowVector& result) = 0;

  /// Reference k (1..7) := the three signals; rebuilds the fitters.
  /// ERangeError for another k.
  void SetReference(int32_t k, const std::array<double, 3>& refSignals);
  /// Enables or disables reference k (1..7); rebuilds the fitters.
  void EnableReference(int32_t k, bool aktiv);
  /// Packs the enabled references (ascending) into a new SP_LSQ and a new
  /// Spek_Simplex over the inputs' current x positions.
  void Rebuild();

  int32_t inputCount() const { return c_; }
  int32_t numTerms() const { return numTerms_; }
  const FitBasis& basisSystem() const { return BasisSystem; }
  const RefSpekTyp& referenz() const { return Referenz; }
  bool enabled(int32_t k) const { return k >= 1 && k <= kMaxLsqTerms && enabled_[size_t(k)]; }
  /// Sum of the signals of (packed) reference k.
  double refSumme(int32_t k) const { return Ref_Summe.at(size_t(k)); }
  /// The x positions of the inputs, 1..c.
  const TNColumnVector& xVector() const { return x_; }
  SP_LSQ& fitter() const { return *fitter_; }
  Spek_Simplex& simplex() const { return *simplex_; }
  /// Error code of the last fitter set-up.
  uint8_t fitterError() const { return fitterError_; }

 protected:
  /// The point the descendant computed last (-1 = none).
  int32_t cachedIndex_ = -1;
  FitBasis BasisSystem{};
  RefSpekTyp Referenz{};

 private:
  void refreshX();

  int32_t c_;
  int32_t numTerms_;
  std::array<bool, kMaxLsqTerms + 1> enabled_{};
  std::array<double, kMaxReferences + 1> Ref_Summe{};
  TNColumnVector x_{};
  std::unique_ptr<SP_LSQ> fitter_;
  std::unique_ptr<Spek_Simplex> simplex_;
  uint8_t fitterError_ = 0;
};

}  // namespace zovo
