// The spectral fitter series: references, enable switches and rebuilding.
#include "fit/spek_fitter.h"

#include "platform/numerics.h"

namespace zovo {

namespace {
double sumOf(const RefSpekTyp& r, size_t k) { return r[k][1][2] + r[k][2][2] + r[k][3][2]; }
}  // namespace

// NumTerms is range checked while the base is built, so a count outside 0 .. kMaxSources - 1 fails
// before any member is set; c is not checked here.
Spek_Fitter::Spek_Fitter(int32_t c, const AyPMultiMess& inputs, int32_t NumTerms, const FitBasis& theBasis,
                         const RefSpekTyp& theRef, std::string_view name)
    : KanalSplitMess(c, inputs, name, rangeChecked(NumTerms, 0, kMaxSources - 1)),
      BasisSystem(theBasis),
      Referenz(theRef),
      c_(c),
      numTerms_(NumTerms) {
  addChannel();  // the further channel, numbered NumTerms
  // Only references 1 .. min(NumTerms, kMaxLsqTerms) start enabled, and Rebuild packs only enabled
  // ones.
  for (int32_t k = 1; k <= NumTerms && k <= kMaxLsqTerms; ++k) enabled_[size_t(k)] = true;
  for (size_t k = 1; k <= kMaxReferences; ++k) Ref_Summe[k] = sumOf(Referenz, k);
  refreshX();
  auto lsq = std::make_unique<Vidade_LSQ>();
  int terms = NumTerms;
  // Init takes the term count by reference, so a local copy keeps numTerms_ unchanged; a set-up
  // failure is kept as a code, not thrown.
  fitterError_ = lsq->Init(c, x_, terms, BasisSystem, Referenz);
  fitter_ = std::move(lsq);
  simplex_ = std::make_unique<Spek_Simplex>(Gewichte(size_t(c) + 1, 1.0), c, std::min(NumTerms, kMaxReferences),
                                            Referenz);
}

void Spek_Fitter::changed(TAspect aspect) {
  if (aspect == TAspect::DATA_INIT || aspect == TAspect::REINDEX || aspect == TAspect::RECALC) cachedIndex_ = -1;
  KanalSplitMess::changed(aspect);
}

KanalMess* Spek_Fitter::ChannelAt(int32_t n) const {
  return n >= 0 && n <= numTerms_ ? channel(n) : nullptr;
}

void Spek_Fitter::refreshX() {
  x_ = {};
  for (int32_t k = 0; k < c_; ++k) {
    const MultiMess* input = sources_[size_t(k)];
    // An input position without a series falls back to the fitter's own channel value for k.
    x_[size_t(k + 1)] = input ? input->getChannel() : channelOf(k);
  }
}

void Spek_Fitter::SetReference(int32_t k, const std::array<double, 3>& refSignals) {
  rangeChecked(k, 1, kMaxReferences);
  // Only the signals change; the x positions (m = 1) stay as they were.
  for (size_t i = 1; i <= 3; ++i) Referenz[size_t(k)][i][2] = refSignals[i - 1];
  Ref_Summe[size_t(k)] = sumOf(Referenz, size_t(k));
  Rebuild();
}

void Spek_Fitter::EnableReference(int32_t k, bool aktiv) {
  rangeChecked(k, 1, kMaxReferences);
  enabled_[size_t(k)] = aktiv;
  Rebuild();
}

// Rebuild makes a plain SP_LSQ, without the raw zero of 2048 that the constructor's Vidade_LSQ
// applies.
void Spek_Fitter::Rebuild() {
  cachedIndex_ = -1;
  refreshX();
  FitBasis packedBasis{};
  RefSpekTyp packed{};
  int n = 0;
  // Enabled references move down to consecutive positions together with their basis kind: with 1
  // and 3 enabled, position 1 holds reference 1 and position 2 reference 3.
  for (size_t k = 1; k <= kMaxReferences; ++k) {
    if (!enabled_[k]) continue;
    ++n;
    packedBasis[size_t(n)] = BasisSystem[k];
    packed[size_t(n)] = Referenz[k];
  }
  // Cleared first so positions beyond n read 0; refSumme(k) then means packed position k.
  Ref_Summe = {};
  for (int k = 1; k <= n; ++k) Ref_Summe[size_t(k)] = sumOf(packed, size_t(k));
  auto lsq = std::make_unique<SP_LSQ>();
  fitterError_ = lsq->Init(c_, x_, n, packedBasis, packed);
  fitter_ = std::move(lsq);
  simplex_ = std::make_unique<Spek_Simplex>(Gewichte(size_t(c_) + 1, 1.0), c_, n, packed);
}

}  // namespace zovo
