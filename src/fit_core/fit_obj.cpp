// Fit objects: parameter records, limits, the joint fit they drive and the
// variation analysis.
#include "fit_core/fit_obj.h"

#include <algorithm>
#include <stdexcept>

#include "platform/numerics.h"

namespace zovo {

void TSimplexOdeFkt::dFkt(OdeState& s) { Fobj->dFkt(s); }

// The ODE functor holds this object's pointer and forwards each derivative call to dFkt.
TFitObj::TFitObj() : ODE(std::make_unique<TSimplexOdeFkt>(this)) {}

TFitObj::~TFitObj() = default;

// Fitparanz bounded by FP: a negative count reads as 0, one above FP's size as its size.
int TFitObj::recordCount() const { return std::clamp(Fitparanz, 0, int(FP.size())); }

// Limits and variation are left as they were.
void TFitObj::ClearParameter(TFitparameter& FPar) {
  FPar.value = 0;
  FPar.fitted = FPar.used = FPar.common = false;
}

// With ClipToLimit, values outside their limits are moved onto them and the answer says whether
// all were inside (penalty stays 0); otherwise values stay and each one outside adds to penalty,
// the answer being penalty == 0. Only fitted records count.
bool TFitObj::CheckLimits(double& penalty) {
  penalty = 0;
  bool inside = true;
  for (int r = 0; r < recordCount(); ++r) {
    TFitparameter& fp = FP[size_t(r)];
    if (!fp.fitted) continue;
    // ClipParameter stands before && so every fitted value is clipped, even after an earlier one
    // was outside.
    if (ClipToLimit)
      inside = ClipParameter(fp.value, fp.MinLimit, fp.MaxLimit) && inside;
    else
      penalty += LimitPenalty(fp.value, fp.MinLimit, fp.MaxLimit);
  }
  return ClipToLimit ? inside : penalty == 0;
}

double TFitObj::LimitPenalty(double value, double MinLimit, double MaxLimit) {
  // Each violation costs at least 1000: a value of 12 with MaxLimit 10 gives 100 x (10 + 2) =
  // 1200.
  if (value > MaxLimit) return 100 * (10 + value - MaxLimit);
  if (value < MinLimit) return 100 * (10 + MinLimit - value);
  return 0;
}

CommonFactors TFitObj::Get_CF() {
  VECTOR pv{};
  // Called for its effect on ZV, which maps parameter positions to records.
  RecordToParvec(pv);
  CommonFactors cf;
  // Positions beyond the fitted count keep earlier ZV entries; the index is bounded to FP.
  for (size_t p = 1; p <= 25; ++p) cf[p] = FP[std::min<size_t>(ZV[p], FP.size() - 1)].commonFactors;
  return cf;
}

int TFitObj::Get_FO_Paranzahl() {
  int n = 0;
  for (int r = 0; r < recordCount(); ++r) n += FP[size_t(r)].fitted ? 1 : 0;
  return n;
}

int TFitObj::Get_Common_Paranzahl() {
  int n = 0;
  for (int r = 0; r < recordCount(); ++r) n += FP[size_t(r)].common ? 1 : 0;
  return n;
}

void TFitObj::ParvecToRecord(const VECTOR& PV) {
  size_t k = 1;
  // Fitted records take PV[1], PV[2], ... in record order, at most 25.
  for (int r = 0; r < recordCount() && k <= 25; ++r)
    if (FP[size_t(r)].fitted) FP[size_t(r)].value = PV[k++];
}

void TFitObj::RecordToParvec(VECTOR& PV) {
  size_t k = 1;
  for (int r = 0; r < recordCount() && k <= 25; ++r) {
    const TFitparameter& fp = FP[size_t(r)];
    if (!fp.fitted) continue;
    // With records 0 and 2 fitted, ZV[1] = 0, ZV[2] = 2, and PV holds their values in that order.
    ZV[k] = uint8_t(r);
    CV[k] = fp.common;
    PV[k] = fp.value;
    ++k;
  }
}

void TFitObj::ClearParameters() {
  for (int r = 0; r < recordCount(); ++r) ClearParameter(FP[size_t(r)]);
}

// Position 0 is not cleared.
void TFitObj::ClearCommon() { std::fill(CV.begin() + 1, CV.end(), false); }

void TFitObj::SortParameter(const Parvec& xin, Parvec& xout) { xout = xin; }

void TFitObj::SetVariation(const VECTOR& plus, const VECTOR& minus) {
  VECTOR pv{};
  RecordToParvec(pv);
  // The simplex's parameter count once a fit has run, else the number of fitted records.
  const int n = ObjSpx ? ObjSpx->NParam : Get_FO_Paranzahl();
  for (int p = 1; p <= n && p <= 25; ++p) {
    TFitparameter& fp = FP[std::min<size_t>(ZV[size_t(p)], FP.size() - 1)];
    fp.variation = {plus[size_t(p)], minus[size_t(p)]};
    // A variation counts as found only when both directions moved.
    fp.minfound = plus[size_t(p)] != 0 && minus[size_t(p)] != 0;
  }
}

bool TFitObj::ClipParameter(double& value, double MinLimit, double MaxLimit) {
  // Tested before clamping, so the answer tells the caller the value was outside.
  const bool inside = value >= MinLimit && value <= MaxLimit;
  if (value < MinLimit)
    value = MinLimit;
  else if (value > MaxLimit)
    value = MaxLimit;
  return inside;
}

bool TFitObj::variationBothWays(bool (TObjSimplex::*analysis)(int, double, Parvec&), int File_Nr,
                                double PercChange) {
  if (!ObjSpx) return false;
  Parvec plus{}, minus{};
  // Both directions run even when the first fails; the answer needs both.
  const bool a = ((*ObjSpx).*analysis)(File_Nr, PercChange, plus);
  const bool b = ((*ObjSpx).*analysis)(File_Nr, -PercChange, minus);
  SortParameter(plus, plus);
  SortParameter(minus, minus);
  SetVariation(plus, minus);
  return a && b;
}

bool TFitObj::GetFitParVariation(int File_Nr, double PercChange) {
  return variationBothWays(&TObjSimplex::ParVecVariation, File_Nr, PercChange);
}

bool TFitObj::GetErrorVariation(int File_Nr, double PercChange) {
  return variationBothWays(&TObjSimplex::ErrorVariation, File_Nr, PercChange);
}

double TFitObj::RecFktdF(int i) { return ODE->Fkt(i, 0); }

void TFitObj::copyTo(TFitObj* x) const {
  if (!x) return;
  const int n = recordCount();
  // Only the common flags and records are copied; ODE, simplex and limit state stay with each
  // object.
  for (int p = 1; p <= n; ++p) x->CV[size_t(p)] = CV[size_t(p)];
  for (int r = 0; r < n; ++r) x->FP[size_t(r)] = FP[size_t(r)];
}

void TFitObj::FitObj_Prc(const Gewichte& Gewicht, int AnzFiles, int AnzPoints, const MultiSimplexData& Ain,
                         int& iter, Fiterrors& err, bool dF) {
  // The flag blocks a nested fit of this object while one runs; Reset clears it however the fit
  // ends, exceptions included.
  if (fitting_) throw std::logic_error("A fit of this object is already running");
  fitting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{fitting_};
  const int n = Get_FO_Paranzahl();
  // The old simplex goes before RecordToParvec fills CV and ZV, which the new one takes.
  ObjSpx.reset();
  VECTOR pv{};
  RecordToParvec(pv);
  ObjSpx = std::make_unique<TObjSimplex>(Gewicht, n, CV);
  ObjSpx->use_dF = dF;
  ObjSpx->onProcessMessages = onProcessMessages;
  ObjSpx->Obj_SIMPLEX_Prc(AnzFiles, AnzPoints, Ain, this, iter, err);
}

void TFitObj::GetFitParRec(int File_Nr) {
  if (ObjSpx) GetFitParRec(*ObjSpx, File_Nr);
}

void TFitObj::GetFitParRec(const TObjSimplex& spx, int File_Nr) {
  Parvec v = spx.selectParVec(File_Nr);
  SortParameter(v, v);
  for (int p = 1; p <= spx.NParam; ++p) {
    // Only common parameters are scaled, by the factor of file File_Nr, with files counted from 1.
    if (!CV[size_t(p)]) continue;
    const auto& factors = spx.MyCF[size_t(p)];
    if (size_t(File_Nr) <= factors.size()) v[size_t(p)] *= factors[size_t(File_Nr - 1)];
  }
  ParvecToRecord(v);
}

void TFitObj::newTimeline(int points, const PlotArray& Ain) {
  if (ObjSpx) {
    // The running simplex gets the new time line too, then the ODE is solved on it.
    ObjSpx->NN = points;
    ObjSpx->A = Ain;
  }
  solveODE(points, Ain);
}

bool TFitObj::PVchanged(const VECTOR& PV) {
  // Without a simplex all 25 positions are compared.
  const int n = ObjSpx ? ObjSpx->NParam : 25;
  for (int p = 1; p <= n; ++p)
    if (PV[size_t(p)] != PVold[size_t(p)]) {
      // The whole vector is remembered on the first difference, so repeating the same vector
      // answers false.
      PVold = PV;
      return true;
    }
  return false;
}

void TFitObj::SetParameter(TFitparameter& FPar, double ParValue, bool ParUsed, bool ParFitted, bool ParCommon,
                           double ParMin, double ParMax) {
  FPar.value = ParValue;
  FPar.used = ParUsed;
  FPar.fitted = ParFitted;
  FPar.common = ParCommon;
  FPar.MinLimit = ParMin;
  FPar.MaxLimit = ParMax;
}

void TFitObj::checkandsolve(int ordnung, int points, const PlotArray& A, std::span<const double> y0) {
  // Pending messages are handled first, so an abort requested there stops the ODE before it
  // solves.
  processPendingMessages(onProcessMessages);
  if (ObjSpx && ObjSpx->aborted()) {
    ODE->abort();
    return;
  }
  double penalty = 0;
  // In clip mode penalty stays 0 and solving goes on with clipped values; otherwise any violation
  // skips the solve and leaves the penalty in LimitValue.
  CheckLimits(penalty);
  LimitValue = penalty;
  if (penalty != 0) return;
  // A is read at 1 .. points, so it must hold more than points entries.
  if (points < 0 || (points > 0 && size_t(points) >= A.size())) throw ERangeError("Time line shorter than the point count");
  std::vector<double> x(static_cast<size_t>(points));
  // The times move into a 0-based list for the solver.
  for (int i = 1; i <= points; ++i) x[size_t(i - 1)] = A[size_t(i)].x;
  ODE->solve(ordnung, points, x, y0);
}

}  // namespace zovo
