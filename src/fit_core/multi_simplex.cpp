// The joint fit: outer simplex over the common values, inner fits per set.
#include "fit_core/multi_simplex.h"

#include <cmath>

#include "fit_core/fit_obj.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// Only positions 1..min(nParam, 25) are counted; index 0 is ignored.
int countCommon(const CommVector& cv, int nParam) {
  int n = 0;
  for (int p = 1; p <= nParam && p <= 25; ++p) n += cv[size_t(p)] ? 1 : 0;
  return n;
}

// This runs in the constructor's base initializer, so a bad count throws before TSimplex is built.
int checkedParamCount(int n) {
  if (n < 0 || n > kMaxFitParams) throw ERangeError("Fit parameter count out of range");
  return n;
}

}  // namespace

// --- TfreeSimplex ---------------------------------------------------------

TfreeSimplex::TfreeSimplex(Gewichte Gewicht, int ParAnzahl, TMultiSimplex* MultiSP)
    : TSimplex(std::move(Gewicht), ParAnzahl), NParam(ParAnzahl), Parent(MultiSP) {}

// Positions above NPar keep their earlier Xfree and CV values.
void TfreeSimplex::setParameter(const VECTOR& Xin, const CommVector& ComVec, int NPar) {
  NParam = checkedParamCount(NPar);
  for (int p = 1; p <= NPar; ++p) {
    Xfree[size_t(p)] = Xin[size_t(p)];
    CV[size_t(p)] = ComVec[size_t(p)];
  }
}

// Example: NParam 3, only position 2 common, Xfree[2] = 5, Xin = (a, b) gives out = (a, 5, b). Xin
// is consumed only at free positions.
VECTOR TfreeSimplex::addCommonParameter(const VECTOR& Xin) const {
  VECTOR out{};
  size_t k = 1;
  for (int p = 1; p <= NParam; ++p) out[size_t(p)] = CV[size_t(p)] ? Xfree[size_t(p)] : Xin[k++];
  return out;
}

double TfreeSimplex::fkt(const VECTOR& x, double t) {
  return Use_LVM ? Parent->fkt(addCommonParameter(x), t) : Parent->fkt(x, t);
}

void TfreeSimplex::SIMPLEX_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err) {
  // With no free parameter there is nothing to vary; the points are stored so that Gauss_Fehler
  // can still score the vector.
  if (M == 0) {
    checkData(Anzahl, Ain);
    NN = Anzahl;
    A = Ain;
    err = Gauss_Fehler(Result);
    iter = 0;
  } else if (Use_LVM) {
    LVM_Prc(Anzahl, Ain, Result, iter, err);
  } else {
    TSimplex::SIMPLEX_Prc(Anzahl, Ain, Result, iter, err);
  }
}

double TfreeSimplex::Gauss_Fehler(const VECTOR& X) {
  const VECTOR full = addCommonParameter(X);
  double sum = 0, sumW = 0;
  for (int i = 1; i <= NN; ++i) {
    const double w = weight(i);
    const double d = Parent->fkt(full, A[size_t(i)].x) - A[size_t(i)].y;
    sum += w * d * d;
    sumW += w;
  }
  return scaledError(sum, sumW, 1e9);
}

// --- TMultiSimplex --------------------------------------------------------

TMultiSimplex::TMultiSimplex(Gewichte Gewicht, int ParAnzahl, const CommVector& Common)
    : TSimplex(Gewicht, countCommon(Common, checkedParamCount(ParAnzahl))), CV(Common), NParam(ParAnzahl) {
  // Positions beyond ParAnzahl are cleared so later loops and Get_N_common agree with the common
  // count handed to the base class.
  for (int p = ParAnzahl + 1; p <= 25; ++p) CV[size_t(p)] = false;
  Ncommon = Get_N_common();
  Nfree = NParam - Ncommon;
  // Example: NParam 3 with one common position gives an outer fit of 1 parameter and an inner fit
  // of 2.
  freeSimplex = std::make_unique<TfreeSimplex>(std::move(Gewicht), Nfree, this);
}

double TMultiSimplex::fkt(const VECTOR& x, double t) {
  // Example: x = (2, 1, 0) at t 1 gives 2 (1 - e^-1), about 1.26.
  if (t >= x[3]) return x[1] * (1 - std::exp(-(t - x[3]) / x[2]));
  return 0;
}

int TMultiSimplex::Get_N_common() const { return countCommon(CV, NParam); }

void TMultiSimplex::selectData(int i, const MultiSimplexData& Ain, PlotArray& Aout) const {
  // NN must be a row inside Ain, since rows 1..NN are read.
  if (i < 1 || i > 25 || NN < 0 || size_t(NN) >= Ain.size()) throw ERangeError("Joint fit data index out of range");
  Aout.resize(size_t(NN) + 1);
  for (int j = 1; j <= NN; ++j) Aout[size_t(j)] = {Ain[size_t(j)].x, Ain[size_t(j)].y[size_t(i)]};
}

void TMultiSimplex::ReturnFreeParameters(int l, const Parvec& Xin, VectorArray& Xout) const {
  // l is 1-based; at() throws when l - 1 is outside Xout.
  VECTOR& v = Xout.at(size_t(l - 1));
  size_t k = 1;
  for (int p = 1; p <= NParam; ++p)
    if (!CV[size_t(p)]) v[size_t(p)] = Xin[k++];
}

void TMultiSimplex::CopycommonToAll(const VECTOR& Comvec, VectorArray& Allvec) const {
  for (VECTOR& v : Allvec) {
    size_t k = 1;
    for (int p = 1; p <= NParam; ++p)
      if (CV[size_t(p)]) v[size_t(p)] = Comvec[k++];
  }
}

VECTOR TMultiSimplex::ExtractFreeParameters(const VECTOR& X) const {
  VECTOR out{};
  size_t k = 1;
  for (int p = 1; p <= NParam; ++p)
    if (!CV[size_t(p)]) out[k++] = X[size_t(p)];
  return out;
}

VECTOR TMultiSimplex::ExtractCommonParameters(const VECTOR& X) const {
  VECTOR out{};
  size_t k = 1;
  for (int p = 1; p <= NParam; ++p)
    if (CV[size_t(p)]) out[k++] = X[size_t(p)];
  return out;
}

void TMultiSimplex::ApplyCommonFactors(int f, VECTOR& X) const {
  for (int p = 1; p <= NParam; ++p) {
    if (!CV[size_t(p)]) continue;
    // A set without a factor of its own keeps the common value as it is.
    const auto& factors = MyCF[size_t(p)];
    // Example: MyCF[2] = {1, 2} doubles X[2] for set 2 and leaves it unchanged for set 3.
    if (f >= 1 && size_t(f) <= factors.size()) X[size_t(p)] *= factors[size_t(f - 1)];
  }
}

VECTOR TMultiSimplex::loadSet(int f, const VECTOR& full) {
  VECTOR v = full;
  ApplyCommonFactors(f, v);
  freeSimplex->setParameter(v, CV, NParam);
  // selectData fills this object's A from NN, which is then copied into the inner fit, so NN must
  // already hold the point count.
  selectData(f, An, A);
  freeSimplex->NN = NN;
  freeSimplex->A = A;
  return ExtractFreeParameters(v);
}

double TMultiSimplex::Gauss_Fehler(const VECTOR& X) {
  double Fehl = 0;
  CopycommonToAll(X, X_All);
  for (int f = 1; f <= Nfiles; ++f) {
    VECTOR w = loadSet(f, X_All[size_t(f - 1)]);
    // Must be taken before SIMPLEX_Prc overwrites w.
    const double e0 = freeSimplex->Gauss_Fehler(w);  // the set's error before the refit
    int iter = 0;
    double e1 = 0;
    freeSimplex->SIMPLEX_Prc(NN, A, w, iter, e1);
    // Example: e0 100 keeps a refit reaching 97 but drops one reaching 99. Errors records e1 in
    // both cases.
    if (0.98 * e0 > e1) ReturnFreeParameters(f, w, X_All);
    Errors[size_t(f - 1)] = e1;
    Fehl += e1;
  }
  // This runs once per outer evaluation, not once per set.
  processPendingMessages(onProcessMessages);
  return Fehl;
}

void TMultiSimplex::FitFile(bool useLVM, int f, double& err, int& iter, Parvec& PV, int AnzPoints) {
  TfreeSimplex& fs = *freeSimplex;
  // The whole vector is free here: no position is taken from Xfree.
  fs.M = NParam;
  fs.N = NParam + 1;
  fs.NParam = NParam;
  fs.CV = {};
  NN = AnzPoints;
  selectData(f, An, A);
  fs.Use_LVM = useLVM;
  if (iter < 0)
    err = fs.CurrentError(AnzPoints, A, PV);
  else
    fs.SIMPLEX_Prc(AnzPoints, A, PV, iter, err);
  fs.M = Nfree;
  fs.N = Nfree + 1;
}

void TMultiSimplex::Multi_SIMPLEX_Prc(int AnzFiles, int AnzPoints, const CommonFactors& CF,
                                      const MultiSimplexData& Ain, VectorArray& Result, int& iter, Fiterrors& err) {
  if (AnzFiles < 1 || AnzFiles > 25 || Result.empty()) throw ERangeError("Joint fit needs 1 to 25 data sets");
  Nfiles = AnzFiles;
  Errors.assign(size_t(AnzFiles), 0.0);
  An = Ain;
  MyCF = CF;
  // Result[0], the start vector, is copied into every set's vector.
  VECTOR PV = Result[0];
  X_All.assign(size_t(AnzFiles), VECTOR{});
  for (VECTOR& v : X_All)
    for (int p = 1; p <= NParam; ++p) v[size_t(p)] = PV[size_t(p)];
  M = Ncommon;
  N = Ncommon + 1;
  Nfree = NParam - Ncommon;

  // First every parameter on set 1 alone.
  Use_LVM = !use_dF;
  FitFile(Use_LVM, 1, Errors[0], iter, PV, AnzPoints);
  Use_LVM = false;
  // Without common parameters, set 1 gets a second, simplex-only pass that overwrites iter and
  // Errors[0].
  if (Ncommon == 0) FitFile(false, 1, Errors[0], iter, PV, AnzPoints);
  for (VECTOR& v : X_All) v = PV;

  if (Ncommon > 0) {
    freeSimplex->Use_LVM = false;
    // Evaluation only: X_All stays at set 1's vector and only Errors changes.
    if (iter < 0) {
      // Evaluation only: each set with its own full vector, factors applied.
      for (int f = 1; f <= AnzFiles; ++f) {
        VECTOR v = X_All[size_t(f - 1)];
        ApplyCommonFactors(f, v);
        FitFile(false, f, Errors[size_t(f - 1)], iter, v, AnzPoints);
      }
    } else {
      // The outer simplex varies only the common values; each set's free values are refitted
      // inside Gauss_Fehler, which also writes X_All and Errors. The returned e is unused.
      VECTOR common = ExtractCommonParameters(PV);
      double e = 0;
      SIMPLEX_Prc(AnzPoints, A, common, iter, e);
    }
  }
  Result.assign(X_All.begin(), X_All.end());
  err = Errors;
}

// --- TObjSimplex ----------------------------------------------------------

double TObjSimplex::fkt(const VECTOR& x, double t) {
  // The vector is written into the object before each evaluation, so the model always reflects the
  // vector under test.
  FitOb->ParvecToRecord(x);
  bool clipped = false;
  if (FitOb->ClipToLimit) {
    double penalty = 0;
    clipped = !FitOb->CheckLimits(penalty);
  }
  if (Use_LVM) return FitOb->RecFkt(t);
  if (use_dF) {
    // The costly solve is repeated only when clipping changed the records or the vector differs
    // from the last one.
    if (clipped || FitOb->PVchanged(x)) FitOb->solveODE(NN, A);
    return FitOb->RecFktdF(tindex(t));
  }
  return FitOb->RecFkt(t);
}

void TObjSimplex::Obj_SIMPLEX_Prc(int AnzFiles, int AnzPoints, const MultiSimplexData& Ain, TFitObj* FitObj,
                                  int& iter, Fiterrors& err) {
  if (AnzFiles < 1 || AnzFiles > 25) throw ERangeError("Joint fit needs 1 to 25 data sets");
  Nfiles = AnzFiles;
  Errors.assign(size_t(AnzFiles), 0.0);
  FPV.assign(size_t(AnzFiles), VECTOR{});
  FitOb = FitObj;
  VECTOR pv{};
  FitOb->RecordToParvec(pv);
  // Only set 1 gets the object's vector; Multi_SIMPLEX_Prc copies it to the other sets.
  for (int p = 1; p <= NParam; ++p) FPV[0][size_t(p)] = pv[size_t(p)];
  const CommonFactors CF = FitOb->Get_CF();
  Use_LVM = false;
  Multi_SIMPLEX_Prc(Nfiles, AnzPoints, CF, Ain, FPV, iter, err);
  FitOb->GetFitParRec(*this, 1);
}

Parvec TObjSimplex::selectParVec(int F_Nr) const {
  if (F_Nr < 1 || size_t(F_Nr) > FPV.size()) throw ERangeError("Data set number out of range");
  return FPV[size_t(F_Nr - 1)];
}

double TObjSimplex::setError(const VECTOR& b) {
  freeSimplex->setParameter(b, CV, NParam);
  freeSimplex->NN = NN;
  freeSimplex->A = A;
  // The common values of b are loaded into the inner fit first, so only its free entries are
  // passed.
  return freeSimplex->Gauss_Fehler(ExtractFreeParameters(b));
}

bool TObjSimplex::ErrorVariation(int F_Nr, double change, Parvec& ErrorVar) {
  VECTOR b0 = selectParVec(F_Nr);
  ApplyCommonFactors(F_Nr, b0);
  selectData(F_Nr, An, A);
  const double E0 = setError(b0);
  bool ok = true;
  ErrorVar = {};
  for (int p = 1; p <= NParam; ++p) {
    VECTOR b = b0;
    b[size_t(p)] *= 1 + change / 100;
    // Example: E0 2 and an error of 2.1 give v 5. A v of 0 or below, or NaN, makes the result
    // false.
    double v = (setError(b) - E0) * 100 / E0;
    if (!(v > 0) || v > 100000) ok = false;
    if (v > 100000) v = 0;
    ErrorVar[size_t(p)] = v;
  }
  // Reloads the inner fit with the unchanged vector.
  setError(b0);
  return ok;
}

bool TObjSimplex::ParVecVariation(int F_Nr, double change, Parvec& ParVecVar) {
  const double sgn = change > 0 ? 1.0 : (change < 0 ? -1.0 : 0.0);
  const double target = std::fabs(change);
  Parvec c{};
  // Probing at +-5 % gives each parameter's error rise c[p], which is used to guess the step.
  const bool ok = ErrorVariation(F_Nr, sgn * 5.0, c);
  VECTOR b0 = selectParVec(F_Nr);
  ApplyCommonFactors(F_Nr, b0);
  selectData(F_Nr, An, A);
  const double E0 = setError(b0);
  ParVecVar = {};
  for (int p = 1; p <= NParam; ++p) {
    double step = 0;
    // Assumes the error grows with the square of the step. Example: target 10, c 2.5 gives step 5
    // x 2 = 10 %. A c of 5e-5 or below leaves step 0, which means not found.
    if (c[size_t(p)] > 5.0 / 100000) step = sgn * 5 * std::sqrt(target / c[size_t(p)]);
    for (int pass = 0; step != 0; ++pass) {
      if (pass == kMaxVariationPasses) {  // no convergence: not found
        step = 0;
        break;
      }
      VECTOR b = b0;
      b[size_t(p)] = b0[size_t(p)] * (1 + step / 100);
      const double rise = (setError(b) - E0) * 100 / E0;
      if (E0 == 0 || !(rise > 0) || !std::isfinite(rise)) {
        step = 0;
        break;
      }
      // Example: a 10 % step rising 40 % against target 10 gives a next step of 5 %. The step kept
      // is this refined one.
      step = sgn * std::fabs(step) * std::sqrt(target / rise);
      if (!std::isfinite(step)) {
        step = 0;
        break;
      }
      processPendingMessages(onProcessMessages);
      const double ratio = target / rise;
      // Stops once the measured rise is within 5 % of the target.
      if (ratio > 0.95 && ratio < 1.05) break;
    }
    ParVecVar[size_t(p)] = step;
  }
  setError(b0);
  return ok;
}

}  // namespace zovo
