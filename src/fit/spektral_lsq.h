// Spectral fits: least squares whose basis functions are measured reference
// spectra (or polynomials), on raw data with or without the raw zero of
// 2048, and the same spectral model fitted by the downhill simplex.
#pragma once

#include <array>
#include <cstdint>

#include "fit/least_squares.h"
#include "fit_core/simplex.h"

namespace zovo {

/// Kind of basis function of a term.
enum class TFitBasisKind : uint8_t { MessSpektren, GaussSpektren, Polynome };
/// The kind of each term, positions 1..10 (position 0 unused).
using FitBasis = std::array<TFitBasisKind, kMaxLsqTerms + 1>;

/// Reference spectra [k = 1..7][point i = 1..3][m = 1..2] (index 0 unused):
/// m = 2 is the signal of reference k at point i, m = 1 the point's x
/// position (kept, used by no computation).
using RefSpekTyp = std::array<std::array<std::array<double, 3>, 4>, 8>;

constexpr int kMaxReferences = 7;
constexpr int kReferencePoints = 3;

/// Least squares over reference spectra. A measured-spectrum term j takes
/// reference j - f + 1 (f = the first measured-spectrum term); a polynomial
/// term is 1 at j = 1, else (x_i - x_8) times the column before; a Gauss
/// term builds no column.
class SP_LSQ : public Gauss_Fit {
 public:
  using Gauss_Fit::Init;
  /// Stores the kinds and references, then Gauss_Fit::Init. Besides the
  /// size checks, answers kLsqOutsideData for a measured-spectrum term with
  /// more than three points or beyond reference 7, and for a polynomial term
  /// after the first column with fewer than eight points (its powers are
  /// taken about the eighth x value).
  uint8_t Init(int NumPoints, const TNColumnVector& XData, int& NumTerms, const FitBasis& TheBasisSystem,
               const RefSpekTyp& TheRef);
  void CreateBasisFunctions(int NumPoints, int& NumTerms, const TNColumnVector& XData, TNmatrix& TheBasis) override;
  std::string ModuleName() const override { return "  User's Fit - Gaussspektren"; }

  FitBasis BasisSystem{};
  RefSpekTyp Referenz{};

 protected:
  uint8_t checkBasis(int NumPoints, int NumTerms) const override;
};

/// SP_LSQ on raw values with a raw zero of 2048.
class Vidade_LSQ : public SP_LSQ {
 public:
  /// ZData[i] := YData[i] - 2048.
  void Transform(int NumPoints, const TNColumnVector& XData, const TNColumnVector& YData, double& Multiplier,
                 double& Constant, TNColumnVector& WData, TNColumnVector& ZData, uint8_t& Error) override;
  /// YFit + 2048.
  void InverseTransform(double Multiplier, double Constant, double& YFit) override;
  /// Every coefficient + 2048.
  void TransformSolution(int NumTerms, const TNRowVector& OldSolution, double Multiplier, double Constant,
                         TNRowVector& NewSolution) override;
};

/// The spectral model by the downhill simplex: the first BasisAnz parameters
/// are the amplitudes of the reference spectra.
class Spek_Simplex : public TSimplex {
 public:
  /// ParAnzahl parameters (the number of points); Ref_Summe[k] := sum of the
  /// signals of reference k over points 1..min(ParAnzahl, 3). Banz is 0..7
  /// (else ERangeError).
  Spek_Simplex(Gewichte Gewicht, int ParAnzahl, int Banz, const RefSpekTyp& TheReferenz);

  /// Y[i] := sum over k = 1..BasisAnz of X[k] x Referenz[k][i][2], i = 1..NN
  /// (a reference has no signal beyond its three points: 0 there).
  void calc_Y(const VECTOR& X, TNColumnVector& Y) const;
  /// 100000 x sum(w_i (Y[i] - y_i)^2) / sum(w), points 1..NN (at most 64).
  double Gauss_Fehler(const VECTOR& X) override;

  std::array<double, kMaxReferences + 1> Ref_Summe{};  ///< positions 1..BasisAnz
  int BasisAnz = 0;
  RefSpekTyp Referenz{};
};

}  // namespace zovo
