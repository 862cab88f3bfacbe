// Model objects with named parameter records (value, limits, flags) that the
// joint fit drives, and the bridge that makes a model's differential equation
// the right-hand side of the solver.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fit_core/message_pump.h"
#include "fit_core/multi_simplex.h"
#include "fit_core/ode_fkt.h"

namespace zovo {

class TFitObj;

/// One named model parameter.
struct TFitparameter {
  double value = 0;
  double MinLimit = 0;
  double MaxLimit = 0;
  std::array<double, 2> variation{};  ///< positive and negative variation result
  bool minfound = false;               ///< both variation results non-zero
  bool fitted = false;                 ///< varied by the fit (enters the vector)
  bool used = false;                   ///< belongs to the model
  bool common = false;                 ///< common to all data sets
  std::vector<double> commonFactors;   ///< factor of the common value per data set
};
/// Parameter records 0..24.
using TFitparameters = std::array<TFitparameter, 25>;

/// Solver whose right-hand side is a fit object's `dFkt`.
class TSimplexOdeFkt : public TOdeFkt {
 public:
  explicit TSimplexOdeFkt(TFitObj* obj) : Fobj(obj) {}
  void dFkt(OdeState& s) override;
  TFitObj* Fobj;
};

/// Abstract model object. Main thread. Each object owns its last joint fit
/// (`ObjSpx`), so a fit of one object never frees another's results.
class TFitObj {
 public:
  TFitObj();
  virtual ~TFitObj();
  TFitObj(const TFitObj&) = delete;
  TFitObj& operator=(const TFitObj&) = delete;

  /// value := 0; fitted, used, common := false.
  virtual void ClearParameter(TFitparameter& FPar);
  /// Clip mode: clips every fitted value into its limits; penalty 0, true when
  /// nothing had to be clipped. Penalty mode: penalty = sum of LimitPenalty
  /// over the fitted records; true when it is 0.
  virtual bool CheckLimits(double& penalty);
  /// 100 (10 + value - MaxLimit) above, 100 (10 + MinLimit - value) below the
  /// (inclusive) limits, 0 inside.
  virtual double LimitPenalty(double value, double MinLimit, double MaxLimit);
  /// Builds the vector, then entry p := FP[ZV[p]].commonFactors, p = 1..25.
  virtual CommonFactors Get_CF();
  /// Records 0 .. Fitparanz - 1 with `fitted`.
  virtual int Get_FO_Paranzahl();
  /// Records 0 .. Fitparanz - 1 with `common`.
  virtual int Get_Common_Paranzahl();
  /// PV[1], PV[2], ... into the value of each fitted record in record order.
  virtual void ParvecToRecord(const VECTOR& PV);
  /// For the k-th fitted record r: ZV[k] := r, CV[k] := r common, PV[k] := value.
  virtual void RecordToParvec(VECTOR& PV);
  virtual void ClearParameters();
  virtual void ClearCommon();
  /// xout := xin; models may reorder parameters into a canonical order.
  virtual void SortParameter(const Parvec& xin, Parvec& xout);
  /// Stores the variation results (plus, minus) in the records of positions
  /// 1..ObjSpx->NParam.
  virtual void SetVariation(const VECTOR& plus, const VECTOR& minus);
  /// Whether value lay inside [MinLimit, MaxLimit]; clips it into them.
  virtual bool ClipParameter(double& value, double MinLimit, double MaxLimit);
  /// Right-hand side of the model's differential equation.
  virtual void dFkt(OdeState& s) = 0;
  /// A new object of the same class and settings.
  virtual std::unique_ptr<TFitObj> Klone() const = 0;
  /// Parameter-change variation (+ and - PercChange) of the last fit's set
  /// File_Nr, stored by SetVariation; true when both runs succeeded.
  virtual bool GetFitParVariation(int File_Nr, double PercChange);
  /// Closed-form model value at t.
  virtual double RecFkt(double t) = 0;
  /// The solved differential equation at data point i.
  virtual double RecFktdF(int i);
  /// Copies CV[1..Fitparanz] and records 0 .. Fitparanz - 1 into x.
  virtual void copyTo(TFitObj* x) const;
  /// Fits the fitted parameters to AnzFiles data sets (each column of Ain)
  /// by a new joint fit that replaces this object's `ObjSpx`; dF = evaluate
  /// through the differential equation. Leaves set 1's result in the records.
  /// Throws std::logic_error when called again while it runs (from a message
  /// handler), since that would free the running fit.
  virtual void FitObj_Prc(const Gewichte& Gewicht, int AnzFiles, int AnzPoints, const MultiSimplexData& Ain,
                          int& iter, Fiterrors& err, bool dF);
  /// Solves the model's differential equation over points 1..points of A.
  virtual void solveODE(int points, const PlotArray& A) = 0;

  /// The solution at point index (1-based), equation Ynr.
  double FktY(int index, int Ynr) const { return ODE->Fkt(index, Ynr); }
  /// Set File_Nr's vector of the last fit, sorted and with its common factors
  /// applied, into the records.
  void GetFitParRec(int File_Nr);
  /// The same from a given joint fit (the one that just ran for this object).
  void GetFitParRec(const TObjSimplex& spx, int File_Nr);
  /// Error-change variation (+ and - PercChange) of set File_Nr.
  bool GetErrorVariation(int File_Nr, double PercChange);
  /// Hands points 1..points of Ain to the joint fit (when there is one) and
  /// solves the differential equation over them.
  void newTimeline(int points, const PlotArray& Ain);
  /// True (and PVold := PV) when a position 1..ObjSpx->NParam differs.
  bool PVchanged(const VECTOR& PV);
  void SetParameter(TFitparameter& FPar, double ParValue, bool ParUsed, bool ParFitted, bool ParCommon,
                    double ParMin, double ParMax);
  /// Processes pending messages; on an aborted fit aborts the solver, else
  /// solves only when the limits hold (LimitValue = 0).
  void checkandsolve(int ordnung, int points, const PlotArray& A, std::span<const double> y0);

  /// Handler for pending window messages, handed to each joint fit.
  ProcessMessages onProcessMessages;

  VECTOR PVold{};
  bool ClipToLimit = false;
  CommVector CV{};
  int Fitparanz = 0;
  double LimitValue = 0;
  std::array<uint8_t, 26> ZV{};  ///< ZV[p] = record index at vector position p
  TFitparameters FP{};
  std::unique_ptr<TObjSimplex> ObjSpx;  ///< the last joint fit of this object (none before)
  std::unique_ptr<TSimplexOdeFkt> ODE;

 protected:
  /// Records in use, 0..25.
  int recordCount() const;

 private:
  /// Runs a variation analysis of the last fit with +PercChange and with
  /// -PercChange and stores both, sorted, by SetVariation.
  bool variationBothWays(bool (TObjSimplex::*analysis)(int, double, Parvec&), int File_Nr, double PercChange);

  bool fitting_ = false;  // a FitObj_Prc of this object is running
};

}  // namespace zovo
