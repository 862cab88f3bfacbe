// The Eilers-Peeters light-curve fit.
#include "fit/light_curve_fit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zovo;

namespace {

// Packs a 1-based parameter vector. The fourth entry defaults to 0.
Parvec abc(double a, double b, double c, double d = 0) {
  Parvec p{};
  p[1] = a;
  p[2] = b;
  p[3] = c;
  p[4] = d;
  return p;
}

}  // namespace

// For a = 1e-4, b = 1e-3 and c = 3.5, the maximum of I / (aI² + bI + c) is 1 / (b + 2√(ac)) = 1 /
// 0.038417 ≈ 26.03, and alpha = 1/c. Then Ik = ETRmax / alpha = 26.03 · 3.5 ≈ 91.1. With c = 0 the
// maximum is 1/b = 250.
TEST(EP_Yieldcurve_Simplex, PhotosynthesisParameters) {
  EP_Yieldcurve_Simplex fit(Gewichte(2, 1.0), 4);
  const struct {
    double a, b, c;
    double alpha, etrmax, ik;
  } cases[] = {
      {0.0001, 0.001, 3.5, 1 / 3.5, 26.030, 91.107},
      {0.0001, 0.004, 0, 0, 250, 0},       // c = 0: d = b
      {-0.0001, 0.004, 3.5, 1 / 3.5, 0, 0},  // a c < 0
      {0, 0, 0, 0, 0, 0},
  };
  for (auto c : cases) {
    double alpha = -1, etrmax = -1, ik = -1;
    fit.getPSParameter(abc(c.a, c.b, c.c), alpha, etrmax, ik);
    EXPECT_NEAR(alpha, c.alpha, 1e-4) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(etrmax, c.etrmax, 1e-3) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(ik, c.ik, 1e-3) << c.a << " " << c.b << " " << c.c;
  }
  // Starting from -1 each, the base class's outputs must end with a sum of 0.
  Lightcurve_Simplex base(Gewichte(2, 1.0), 4);
  double alpha = -1, etrmax = -1, ik = -1;
  base.getPSParameter(abc(0.0001, 0.001, 3.5), alpha, etrmax, ik);
  EXPECT_EQ(alpha + etrmax + ik, 0);
}

// At I = 0 the model reduces to 1 / (0.42 c). With all parameters zero it answers 0.
TEST(EP_Yieldcurve_Simplex, ModelAndErrorMeasure) {
  EP_Yieldcurve_Simplex fit(Gewichte(3, 1.0), 4);
  EXPECT_DOUBLE_EQ(fit.Fkt(0.0001, 0.001, 3.5, 0), 1 / (0.42 * 3.5));
  EXPECT_EQ(fit.Fkt(0, 0, 0, 100), 0);
  // ETR = 0.42 Y I = I / (a I^2 + b I + c).
  const double I = 300;
  EXPECT_NEAR(0.42 * fit.Fkt(0.0001, 0.001, 3.5, I) * I, I / (0.0001 * I * I + 0.001 * I + 3.5), 1e-12);

  // Element 0 is unused, because points are 1-based. For a < 0 or c = 0, each yield is squared,
  // scaled by 1e9 and divided by the 2 points: (0.36 + 0.04) · 1e9 / 2.
  PlotArray pts = {{}, {0, 0.6}, {500, 0.2}};
  // Out-of-range parameters cost the full squared yields.
  const double full = (0.36 + 0.04) * 1e9 / 2;
  EXPECT_NEAR(fit.CurrentError(2, pts, abc(-0.0001, 0.001, 3.5)), full, 1e-3);
  EXPECT_NEAR(fit.CurrentError(2, pts, abc(0.0001, 0.001, 0)), full, 1e-3);
}

// Noiseless yields from known parameters are fitted from a start 50 % off. The derived alpha,
// ETRmax and Ik must match the true ones.
TEST(EP_Yieldcurve_Simplex, RecoversANoiselessLightCurve) {
  EP_Yieldcurve_Simplex truth(Gewichte(2, 1.0), 4);
  PlotArray pts(14);
  const double par[] = {0, 20, 50, 90, 140, 200, 280, 380, 500, 650, 820, 1000, 1200};
  for (size_t i = 1; i <= 13; ++i) pts[i] = {par[i - 1], truth.Fkt(0.0001, 0.001, 3.5, par[i - 1])};

  EP_Yieldcurve_Simplex fit(Gewichte(14, 1.0), 4);
  Parvec p = abc(0.00015, 0.0015, 3.0);
  int iter = 0;
  double err = 0;
  fit.SIMPLEX_Prc(13, pts, p, iter, err);
  EXPECT_LT(iter, 1000);
  double alpha = 0, etrmax = 0, ik = 0;
  fit.getPSParameter(p, alpha, etrmax, ik);
  EXPECT_NEAR(alpha, 0.2857, 0.0005);
  EXPECT_NEAR(etrmax, 26.030, 0.05);
  EXPECT_NEAR(ik, 91.107, 0.2);
  EXPECT_EQ(p[4], 0);  // a fourth parameter does not enter the model
}
