// Spectral bases, the raw-zero transform and the spectral simplex.
#include "fit/spektral_lsq.h"

#include <algorithm>

#include "platform/numerics.h"

namespace zovo {

namespace {
// The raw zero that Vidade_LSQ subtracts from measured values and adds back to fits and
// coefficients.
constexpr double kRawZero = 2048;
}

uint8_t SP_LSQ::Init(int NumPoints, const TNColumnVector& XData, int& NumTerms, const FitBasis& TheBasisSystem,
                     const RefSpekTyp& TheRef) {
  // Both members are stored before the base Init; checkBasis and CreateBasisFunctions read them.
  BasisSystem = TheBasisSystem;
  Referenz = TheRef;
  return Gauss_Fit::Init(NumPoints, XData, NumTerms);
}

uint8_t SP_LSQ::checkBasis(int NumPoints, int NumTerms) const {
  // first is the first measured-spectrum term and term j uses reference j - first + 1: with first
  // = 2, term 8 needs reference 7 and passes, term 9 would need 8 and fails.
  int first = 0;
  for (int j = 1; j <= NumTerms; ++j) {
    switch (BasisSystem[size_t(j)]) {
      case TFitBasisKind::MessSpektren:
        if (first == 0) first = j;
        if (NumPoints > kReferencePoints || j - first + 1 > kMaxReferences) return kLsqOutsideData;
        break;
      case TFitBasisKind::Polynome:
        // Higher polynomial columns are taken about XData[8], so fewer than eight points fail.
        if (j > 1 && NumPoints < 8) return kLsqOutsideData;
        break;
      case TFitBasisKind::GaussSpektren:
        break;
    }
  }
  return kLsqOk;
}

void SP_LSQ::CreateBasisFunctions(int NumPoints, int& NumTerms, const TNColumnVector& XData, TNmatrix& TheBasis) {
  int first = 0;
  // With no measured-spectrum term first stays 0, and the measured case below is never reached.
  for (int j = 1; j <= NumTerms; ++j)
    if (BasisSystem[size_t(j)] == TFitBasisKind::MessSpektren) {
      first = j;
      break;
    }
  for (int i = 1; i <= NumPoints; ++i)
    for (int j = 1; j <= NumTerms; ++j) {
      double& cell = TheBasis[size_t(i)][size_t(j)];
      switch (BasisSystem[size_t(j)]) {
        case TFitBasisKind::MessSpektren:
          // Point i of reference j - first + 1; checkBasis keeps i at most 3.
          cell = Referenz[size_t(j - first + 1)][size_t(i)][2];
          break;
        case TFitBasisKind::Polynome:
          // Each polynomial column multiplies the column before by (x_i - x_8): with columns 1 ..
          // 3 all polynomial they hold 1, x_i - x_8 and (x_i - x_8)^2.
          cell = j == 1 ? 1 : (XData[size_t(i)] - XData[8]) * TheBasis[size_t(i)][size_t(j - 1)];
          break;
        case TFitBasisKind::GaussSpektren:
          break;  // no Gauss basis: the column keeps what it held
      }
    }
}

void Vidade_LSQ::Transform(int NumPoints, const TNColumnVector& XData, const TNColumnVector& YData, double&,
                           double&, TNColumnVector& WData, TNColumnVector& ZData, uint8_t&) {
  // x passes unchanged; a reading of 2100 becomes 52.
  WData = XData;
  for (int i = 1; i <= NumPoints && i <= kMaxLsqPoints; ++i) ZData[size_t(i)] = YData[size_t(i)] - kRawZero;
}

void Vidade_LSQ::InverseTransform(double, double, double& YFit) { YFit += kRawZero; }

void Vidade_LSQ::TransformSolution(int NumTerms, const TNRowVector& OldSolution, double, double,
                                   TNRowVector& NewSolution) {
  for (int i = 1; i <= NumTerms && i <= kMaxLsqTerms; ++i) NewSolution[size_t(i)] = OldSolution[size_t(i)] + kRawZero;
}

Spek_Simplex::Spek_Simplex(Gewichte Gewicht, int ParAnzahl, int Banz, const RefSpekTyp& TheReferenz)
    : TSimplex(std::move(Gewicht), ParAnzahl), BasisAnz(Banz), Referenz(TheReferenz) {
  // Checked before the sums index Ref_Summe; the references are already copied by then.
  if (Banz < 0 || Banz > kMaxReferences) throw ERangeError("Reference count out of range");
  for (int k = 1; k <= Banz; ++k) {
    double s = 0;
    // At most three points count, fewer when there are fewer parameters.
    for (int i = 1; i <= std::min(ParAnzahl, kReferencePoints); ++i) s += Referenz[size_t(k)][size_t(i)][2];
    Ref_Summe[size_t(k)] = s;
  }
}

void Spek_Simplex::calc_Y(const VECTOR& X, TNColumnVector& Y) const {
  for (int i = 1; i <= NN && i <= kMaxLsqPoints; ++i) {
    double y = 0;
    // Points beyond the three of a reference get 0.
    if (i <= kReferencePoints)
      for (int k = 1; k <= BasisAnz; ++k) y += X[size_t(k)] * Referenz[size_t(k)][size_t(i)][2];
    Y[size_t(i)] = y;
  }
}

double Spek_Simplex::Gauss_Fehler(const VECTOR& X) {
  TNColumnVector Y{};
  calc_Y(X, Y);
  double sum = 0, sumW = 0;
  const int n = std::min(NN, kMaxLsqPoints);
  for (int i = 1; i <= n; ++i) {
    const double w = weight(i);
    // Residual against the measured value A[i].y, weighted by w_i.
    const double d = Y[size_t(i)] - A[size_t(i)].y;
    sum += w * d * d;
    sumW += w;
  }
  return scaledError(sum, sumW, 100000.0);
}

}  // namespace zovo
