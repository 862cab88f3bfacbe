// The hyperbolic saturation models.
#include "fit_core/hyperbolic_fit_obj.h"

#include <cmath>

namespace zovo {

// Xnull starts at X0min, and valid() needs XnullMIN < Xnull strictly, so RecFkt answers Fnull
// until Xnull has been set inside the open interval.
THyperbolicExp_FitObj::THyperbolicExp_FitObj(bool BS, double Transmittance, double X0min, double X0max)
    : Xnull(X0min), Trans(Transmittance), BothSides(BS), XnullMIN(X0min), XnullMAX(X0max) {}

CommonFactors THyperbolicExp_FitObj::Get_CF() {
  CommonFactors cf;
  // Each position 1..25 gets the factor 1.0 for sets 1..8, so a common value reaches those sets
  // unchanged; ApplyCommonFactors also leaves sets 9 and above unchanged, since they have no
  // factor.
  for (size_t p = 1; p <= 25; ++p) cf[p].assign(8, 1.0);
  return cf;
}

int THyperbolicExp_FitObj::Get_FO_Paranzahl() { return 3; }

// The three values go into the model's own fields rather than the FP records, so the order here
// must match RecordToParvec.
void THyperbolicExp_FitObj::ParvecToRecord(const VECTOR& PV) {
  Fnull = PV[1];
  Fmax = PV[2];
  Xnull = PV[3];
}

void THyperbolicExp_FitObj::RecordToParvec(VECTOR& PV) {
  PV[1] = Fnull;
  PV[2] = Fmax;
  PV[3] = Xnull;
}

void THyperbolicExp_FitObj::SortParameter(const Parvec& xin, Parvec& xout) {
  for (size_t p = 1; p <= 3; ++p) xout[p] = xin[p];
}

void THyperbolicExp_FitObj::dFkt(OdeState& s) {
  if (s.dy.empty()) return;
  // For x <= 0 the 1/x^2 slope is undefined, so a large finite slope is used. Example: Fmax 1,
  // Xnull 4, x 2 gives dy 1.
  s.dy[0] = s.x > 0 ? Fmax * Xnull / (s.x * s.x) : Fmax * Xnull * 100000;
}

std::unique_ptr<TFitObj> THyperbolicExp_FitObj::Klone() const {
  return std::make_unique<THyperbolicExp_FitObj>(BothSides, Trans, XnullMIN, XnullMAX);
}

bool THyperbolicExp_FitObj::valid(double t) const {
  return XnullMIN < Xnull && Xnull < XnullMAX && Xnull > 0 && Fmax > 0 && Fnull > 0 && Fmax > Fnull && t > 0;
}

double THyperbolicExp_FitObj::RecFkt(double t) {
  if (!valid(t)) return Fnull;
  const double u = t / Xnull;
  // Example: Fmax 1, Fnull 0.5, Xnull 1, t 1 gives u 1 and 1 - 0.632 x 0.5 = 0.684. As t
  // approaches 0, (1 - exp(-u)) / u approaches 1 and the value approaches Fnull; for large t it
  // approaches Fmax.
  return Fmax * (1 - (1 - std::exp(-u)) * ((Fmax - Fnull) / Fmax) / u);
}

// Reads equation 0 of the last solveODE, so it is current only after a solve with the present
// parameters.
double THyperbolicExp_FitObj::RecFktdF(int i) { return ODE->Fkt(i, 0); }

// Fnull is not copied, and objects of any other class are left untouched.
void THyperbolicExp_FitObj::copyTo(TFitObj* x) const {
  if (auto* h = dynamic_cast<THyperbolicExp_FitObj*>(x)) {
    h->Fmax = Fmax;
    h->Xnull = Xnull;
  }
}

void THyperbolicExp_FitObj::solveODE(int points, const PlotArray& A) {
  const double y0[] = {Fmax};
  checkandsolve(1, points, A, y0);
}

std::unique_ptr<TFitObj> THyperbolicSat_FitObj::Klone() const {
  return std::make_unique<THyperbolicSat_FitObj>(BothSides, Trans, XnullMIN, XnullMAX);
}

double THyperbolicSat_FitObj::layer(double I) const {
  constexpr double d = 3.0;
  const double u = I / Xnull;
  // Example: u 1 gives g = (1 - 1/3 - 1 - 1/3) / 2 = -1/3 and e = -1/3 + sqrt(1/9 + 1/3) = 1/3, so
  // the layer answers Fmax/3 + 2 Fnull/3.
  const double g = (1 - 1 / d - 1 / u - 1 / (d * u)) / 2;
  const double e = g + std::sqrt(g * g + 1 / d);
  return Fmax * e + (1 - e) * Fnull;
}

double THyperbolicSat_FitObj::RecFkt(double t) {
  if (!valid(t)) return Fnull;
  // Trans 1 would make the logarithm 0 and k infinite, so it is handled as one layer.
  if (Trans == 1.0) return layer(t);
  // Ten layers; each absorbs so that the whole sample passes `Trans`.
  const double k = -10 / std::log(Trans);
  double sum = 0;
  for (int i = 0; i < 10; ++i) {
    double I = t * std::exp(-i / k);
    // The back-side term is t at layer 9 and falls toward layer 0, mirroring the front.
    if (BothSides) I += t * std::exp((i - 9) / k);
    sum += layer(I) / 10;
  }
  return sum;
}

}  // namespace zovo
