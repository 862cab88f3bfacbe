// The Eilers-Peeters yield model and its error measure.
#include "fit/light_curve_fit.h"

#include <cmath>

namespace zovo {

void Lightcurve_Simplex::getPSParameter(const Parvec&, double& alpha, double& ETRmax, double& Ik) {
  alpha = ETRmax = Ik = 0;
}

double EP_Yieldcurve_Simplex::Fkt(double EA, double EB, double EC, double I) {
  const double d = EA * I * I + EB * I + EC;
  // A zero divisor answers 0 rather than an infinite yield; with a = b = 0 and c = 1 the yield is
  // 1 / 0.42, about 2.38.
  return d == 0 ? 0 : (1 / kETRFactor) / d;
}

void EP_Yieldcurve_Simplex::getPSParameter(const Parvec& P, double& alpha, double& ETRmax, double& Ik) {
  const double a = P[1], b = P[2], c = P[3];
  alpha = c == 0 ? 0 : 1 / c;
  // The guard keeps the square root real. a = 1, b = 0, c = 4 gives alpha 0.25, d 4, ETRmax 0.25,
  // Ik 1.
  const double d = a * c >= 0 ? b + 2 * std::sqrt(a * c) : 0;
  ETRmax = d != 0 ? 1 / d : 0;
  Ik = d != 0 ? c / d : 0;
}

double EP_Yieldcurve_Simplex::Gauss_Fehler(const VECTOR& X) {
  const double a = X[1], b = X[2], c = X[3];
  // Parameters outside the model's range cost the full squared yields.
  const bool outside = a * c < 0 || c <= 0;
  double sum = 0, sumW = 0;
  for (int i = 1; i <= NN; ++i) {
    const double w = weight(i);
    const double m = outside ? 0 : Fkt(a, b, c, A[size_t(i)].x);
    const double d = m - A[size_t(i)].y;
    sum += w * d * d;
    sumW += w;
  }
  return scaledError(sum, sumW, 1e9);
}

}  // namespace zovo
