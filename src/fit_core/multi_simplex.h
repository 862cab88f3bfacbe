// Joint fits of several data sets with parameters common to all sets or free
// per set: an outer simplex over the common values, an inner fit of each
// set's free values inside every outer error evaluation.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "fit_core/message_pump.h"
#include "fit_core/simplex.h"

namespace zovo {

class TFitObj;
class TMultiSimplex;

/// Positions 1..25: true = the parameter at that position is common to all sets.
using CommVector = std::array<bool, 26>;
/// One error per data set, element 0 = first set.
using Fiterrors = std::vector<double>;
/// One point row: y[f] is the value of data set f (1..25) at x (y[0] unused).
struct MData {
  double x = 0;
  std::array<double, 26> y{};
};
/// Point rows: row 0 unused, rows 1..NN.
using MultiSimplexData = std::vector<MData>;
/// One full parameter vector per data set, element 0 = first set.
using VectorArray = std::vector<VECTOR>;
/// Entry [p][f] (p = 1..25, f from 0): the factor by which the common value at
/// position p is multiplied for data set f + 1.
using CommonFactors = std::array<std::vector<double>, 26>;

/// The inner fit: the free parameters of one data set, the common values
/// taken from `Xfree`.
class TfreeSimplex : public TSimplex {
 public:
  /// ParAnzahl = number of free parameters; NParam starts at ParAnzahl.
  TfreeSimplex(Gewichte Gewicht, int ParAnzahl, TMultiSimplex* MultiSP);

  /// NParam := NPar, Xfree[1..NPar] := Xin, CV[1..NPar] := ComVec.
  void setParameter(const VECTOR& Xin, const CommVector& ComVec, int NPar);
  /// The full vector: positions 1..NParam, a common one from Xfree, each
  /// other from the next entry of Xin.
  VECTOR addCommonParameter(const VECTOR& Xin) const;

  /// With Use_LVM the free values are completed first, else x is taken as the
  /// full vector; then the parent's model.
  double fkt(const VECTOR& x, double t) override;
  /// Without a free parameter only NN and A are taken and err is the error of
  /// the stored full vector (iter 0); else Levenberg-Marquardt with Use_LVM,
  /// the simplex without.
  void SIMPLEX_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err) override;
  /// 1e9 x the weighted mean squared residual of the completed vector.
  double Gauss_Fehler(const VECTOR& X) override;

  CommVector CV{};
  VECTOR Xfree{};
  int NParam = 0;
  TMultiSimplex* Parent = nullptr;
};

/// The joint fit; its own M is the number of common parameters.
class TMultiSimplex : public TSimplex {
 public:
  /// `init`: ParAnzahl = full vector length, Common = the common positions.
  TMultiSimplex(Gewichte Gewicht, int ParAnzahl, const CommVector& Common);

  /// Base model of the joint fit: x[1] (1 - exp(-(t - x[3]) / x[2])) for
  /// t >= x[3], else 0.
  double fkt(const VECTOR& x, double t) override;
  /// X = the common values: every set's free values are refitted with them
  /// (a refit is kept when it lowers the set's error below 98 %); answers the
  /// sum of the sets' errors, then processes pending window messages.
  double Gauss_Fehler(const VECTOR& X) override;

  /// Number of common positions among 1..NParam.
  int Get_N_common() const;
  /// Fits AnzFiles data sets of AnzPoints rows. Result[0] holds the start
  /// vector; afterwards Result[f] is the full vector of set f + 1 and err the
  /// error of each set. All parameters are first fitted on set 1 alone
  /// (Levenberg-Marquardt unless in differential-equation mode); without
  /// common parameters every set gets set 1's result. iter < 0 on entry only
  /// evaluates the errors; otherwise it answers the iteration count.
  void Multi_SIMPLEX_Prc(int AnzFiles, int AnzPoints, const CommonFactors& CF, const MultiSimplexData& Ain,
                         VectorArray& Result, int& iter, Fiterrors& err);
  /// Aout[j] := (Ain[j].x, Ain[j].y[i]) for j = 1..NN.
  void selectData(int i, const MultiSimplexData& Ain, PlotArray& Aout) const;
  /// The free positions of set l's vector (l from 1) take Xin[1], Xin[2], ...
  void ReturnFreeParameters(int l, const Parvec& Xin, VectorArray& Xout) const;
  /// The common positions of every set's vector take Comvec[1], Comvec[2], ...
  void CopycommonToAll(const VECTOR& Comvec, VectorArray& Allvec) const;

  /// Processes pending window messages during long joint fits.
  ProcessMessages onProcessMessages;

  std::unique_ptr<TfreeSimplex> freeSimplex;
  MultiSimplexData An;
  int Ncommon = 0, Nfree = 0, Nfiles = 0;
  VectorArray X_All;
  CommVector CV{};
  int NParam = 0;
  Fiterrors Errors;
  CommonFactors MyCF;

 protected:
  /// Fits the full vector PV on set f alone (or, with iter < 0, only
  /// computes its error).
  void FitFile(bool useLVM, int f, double& err, int& iter, Parvec& PV, int AnzPoints);
  /// The free entries of a full vector, packed from position 1.
  VECTOR ExtractFreeParameters(const VECTOR& X) const;
  /// X[p] := X[p] x MyCF[p][f - 1] at every common position p.
  void ApplyCommonFactors(int f, VECTOR& X) const;
  /// The common entries of a full vector, packed from position 1.
  VECTOR ExtractCommonParameters(const VECTOR& X) const;
  /// Set f's full vector with its common factors applied, loaded into the
  /// inner fit together with set f's points; answers its free entries.
  VECTOR loadSet(int f, const VECTOR& full);
};

/// The joint fit driven by a fit object.
class TObjSimplex : public TMultiSimplex {
 public:
  using TMultiSimplex::TMultiSimplex;

  /// The fit object's model with parameters x: closed form, or the solved
  /// differential equation in `use_dF` mode (solved anew when x changed or
  /// limits had to be clipped).
  double fkt(const VECTOR& x, double t) override;
  /// Fits the fit object's parameters to AnzFiles sets and leaves set 1's
  /// result in the object.
  virtual void Obj_SIMPLEX_Prc(int AnzFiles, int AnzPoints, const MultiSimplexData& Ain, TFitObj* FitObj, int& iter,
                               Fiterrors& err);
  /// ErrorVar[p] := percent change of set F_Nr's error when parameter p is
  /// changed by `change` percent, p = 1..NParam. False when a value is <= 0,
  /// above 100000 (reported as 0) or not a number.
  bool ErrorVariation(int F_Nr, double change, Parvec& ErrorVar);
  /// ParVecVar[p] := the percent change of parameter p that raises set F_Nr's
  /// error by |change| percent (0 where it cannot be found); answers
  /// ErrorVariation's result.
  bool ParVecVariation(int F_Nr, double change, Parvec& ParVecVar);
  /// FPV[F_Nr - 1].
  Parvec selectParVec(int F_Nr) const;

  /// Most refinement passes per parameter in ParVecVariation.
  static constexpr int kMaxVariationPasses = 100;

  VectorArray FPV;
  TFitObj* FitOb = nullptr;

 private:
  /// Set F_Nr's error with b as its full vector (factors already applied).
  double setError(const VECTOR& b);
};

}  // namespace zovo
