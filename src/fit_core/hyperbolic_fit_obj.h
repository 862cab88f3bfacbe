// The two hyperbolic saturation models of the saturation-pulse curves:
// fluorescence against pulse intensity, with an asymptotic maximum.
#pragma once

#include "fit_core/fit_obj.h"

namespace zovo {

/// Parameter vector: PV[1] = Fnull, PV[2] = Fmax, PV[3] = Xnull. The model is
/// valid when XnullMIN < Xnull < XnullMAX, Xnull > 0, Fmax > Fnull > 0 and
/// t > 0; elsewhere RecFkt answers Fnull.
class THyperbolicExp_FitObj : public TFitObj {
 public:
  /// Fmax 1.0, Fnull 0.5, Xnull := X0min (so the model answers Fnull until
  /// its parameters are set).
  THyperbolicExp_FitObj(bool BS, double Transmittance, double X0min, double X0max);

  void SetBothSides(bool BS) { BothSides = BS; }

  /// 25 arrays of eight factors 1.0.
  CommonFactors Get_CF() override;
  /// Always 3.
  int Get_FO_Paranzahl() override;
  void ParvecToRecord(const VECTOR& PV) override;
  void RecordToParvec(VECTOR& PV) override;
  /// Copies positions 1..3, leaves the rest of xout.
  void SortParameter(const Parvec& xin, Parvec& xout) override;
  /// dy/dx = Fmax Xnull / x^2 for x > 0, else Fmax Xnull 100000.
  void dFkt(OdeState& s) override;
  std::unique_ptr<TFitObj> Klone() const override;
  /// Fmax (1 - (1 - exp(-u)) ((Fmax - Fnull) / Fmax) / u), u = t / Xnull.
  double RecFkt(double t) override;
  double RecFktdF(int i) override;
  /// Copies Fmax and Xnull into another hyperbolic model.
  void copyTo(TFitObj* x) const override;
  /// Solves the equation from y = Fmax over x = A[1..points].x.
  void solveODE(int points, const PlotArray& A) override;

  double Fmax = 1.0;
  double Fnull = 0.5;
  double Xnull = 0;
  double Trans = 1.0;      ///< transmittance of the sample
  bool BothSides = false;  ///< light reaches the sample from both sides
  double XnullMIN = 0, XnullMAX = 0;  ///< open interval allowed for Xnull

 protected:
  bool valid(double t) const;
};

/// The layered saturation model: with d = 3 and u = I / Xnull,
/// g = (1 - 1/d - 1/u - 1/(d u)) / 2, e = g + sqrt(g^2 + 1/d), a layer answers
/// Fmax e + (1 - e) Fnull. With Trans = 1 the sample is one layer at I = t;
/// otherwise ten layers, layer i lit by t exp(-i / k) (plus t exp((i - 9) / k)
/// from the back with BothSides), k = -10 / ln(Trans); the answer is their mean.
class THyperbolicSat_FitObj : public THyperbolicExp_FitObj {
 public:
  using THyperbolicExp_FitObj::THyperbolicExp_FitObj;
  std::unique_ptr<TFitObj> Klone() const override;
  double RecFkt(double t) override;

 private:
  double layer(double I) const;
};

}  // namespace zovo
