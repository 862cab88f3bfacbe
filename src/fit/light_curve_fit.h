// The light-curve fit: effective quantum yield Y(II) against PAR by the
// model of Eilers and Peeters, and the photosynthesis parameters alpha,
// ETRmax and Ik that follow from it.
#pragma once

#include "fit_core/simplex.h"

namespace zovo {

/// ETR = kETRFactor x Y(II) x PAR.
constexpr double kETRFactor = 0.42;

/// A simplex over a light curve (x = PAR, y = yield).
class Lightcurve_Simplex : public TSimplex {
 public:
  using TSimplex::TSimplex;
  /// Base: all three 0.
  virtual void getPSParameter(const Parvec& Parameter, double& alpha, double& ETRmax, double& Ik);
};

/// Y(I) = 1 / (k (a I^2 + b I + c)) with k = kETRFactor, which corresponds to
/// ETR(I) = I / (a I^2 + b I + c). Parameters 1 = a, 2 = b, 3 = c; further
/// positions do not enter the model.
class EP_Yieldcurve_Simplex : public Lightcurve_Simplex {
 public:
  using Lightcurve_Simplex::Lightcurve_Simplex;
  /// sum(w (m_i - y_i)^2) x 1e9 / sum(w) (the plain sum with no positive
  /// weight sum), where m_i is the model at x_i, or 0 when a c < 0 or c <= 0.
  double Gauss_Fehler(const VECTOR& X) override;
  /// alpha = 1/c (0 for c = 0); with d = b + 2 sqrt(a c) (0 when a c < 0):
  /// ETRmax = 1/d, Ik = c/d (both 0 for d = 0).
  void getPSParameter(const Parvec& P, double& alpha, double& ETRmax, double& Ik) override;
  /// The yield at I: 1 / (kETRFactor d), d = EA I^2 + EB I + EC; 0 when d = 0.
  virtual double Fkt(double EA, double EB, double EC, double I);
};

}  // namespace zovo
