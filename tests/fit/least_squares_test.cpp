// Linear least squares, the spectral bases and the spectral simplex.
#include "fit/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fit/spektral_lsq.h"

using namespace zovo;

namespace {

// Fills a 1-based column vector from the list: index 0 stays zero, and entries past the list stay
// zero because the vector is value-initialised. For example, column({1, 2, 3}) gives c[1] = 1,
// c[2] = 2 and c[3] = 3.
TNColumnVector column(std::initializer_list<double> v) {
  TNColumnVector c{};
  size_t i = 1;
  for (double x : v) c[i++] = x;
  return c;
}

// The defaults sd = -1 and error = 99 are values that no fit writes. A test can therefore tell
// whether LeastSquares filled these outputs.
struct Fit {
  TNRowVector solution{};
  TNColumnVector yfit{}, residuals{};
  double sd = -1;
  uint8_t error = 99;
};

// Every call fills a fresh Fit, so the results of one run never leak into the next.
Fit run(Gauss_Fit& g, const TNColumnVector& y) {
  Fit f;
  g.LeastSquares(y, f.solution, f.yfit, f.residuals, f.sd, f.error);
  return f;
}

// Reference k's signals at the three points.
RefSpekTyp references(std::initializer_list<std::array<double, 3>> refs) {
  // Each point i of reference k is stored as {0, i, signal}. The fits read the signal at index 2,
  // as in refs[k][i][2].
  RefSpekTyp r{};
  size_t k = 1;
  for (const auto& s : refs) {
    for (size_t i = 1; i <= 3; ++i) r[k][i] = {0, double(i), s[i - 1]};
    ++k;
  }
  return r;
}

// Places the basis kinds at 1-based positions, leaving position 0 default.
FitBasis kinds(std::initializer_list<TFitBasisKind> v) {
  FitBasis b{};
  size_t j = 1;
  for (auto k : v) b[j++] = k;
  return b;
}

}  // namespace

// The points (1, 3), (2, 5) and (3, 7) lie on y = 1 + 2x. So solution[1] is the constant term 1
// and solution[2] is the slope 2.
TEST(Regression_LSQ, ExactLineThroughThreePoints) {
  Regression_LSQ r;
  r.Init(3, column({1, 2, 3}));
  const Fit f = run(r, column({3, 5, 7}));
  EXPECT_EQ(f.error, kLsqOk);
  EXPECT_NEAR(f.solution[1], 1, 1e-12);
  EXPECT_NEAR(f.solution[2], 2, 1e-12);
  for (size_t i = 1; i <= 3; ++i) EXPECT_NEAR(f.residuals[i], 0, 1e-12);
  EXPECT_NEAR(f.sd, 0, 1e-12);
  EXPECT_EQ(r.ModuleName(), "Lineare Regression");
}

// For x = 0..3 and y = 1, 2, 2, 4, the means are 1.5 and 2.25, Sxy = 4.5 and Sxx = 5. That gives
// slope 0.9 and intercept 2.25 - 1.35 = 0.9. The fitted values 0.9, 1.8, 2.7 and 3.6 minus y give
// the residuals. Their squares sum to 0.7, and 4 points minus 2 terms leave 2 degrees of freedom.
TEST(Regression_LSQ, ResidualsAreFittedMinusMeasuredAndTheDeviationUsesTheDegreesOfFreedom) {
  Regression_LSQ r;
  r.Init(4, column({0, 1, 2, 3}));
  TNRowVector s{};
  r.DoFitting(column({1, 2, 2, 4}), s);
  EXPECT_EQ(r.LastError, kLsqOk);
  EXPECT_NEAR(s[1], 0.9, 1e-12);
  EXPECT_NEAR(s[2], 0.9, 1e-12);
  const double want[] = {-0.1, -0.2, 0.7, -0.4};
  for (size_t i = 1; i <= 4; ++i) {
    EXPECT_NEAR(r.LastResiduals[i], want[i - 1], 1e-12) << i;
    EXPECT_NEAR(r.LastYFit[i], 0.9 * double(i), 1e-12) << i;
  }
  EXPECT_NEAR(r.LastStandardDeviation, std::sqrt(0.7 / 2), 1e-12);

  // Two points, two terms: exact, and the deviation is 0 by rule.
  r.Init(2, column({1, 3}));
  // The slope is (5 - 1) / (3 - 1) = 2, with no freedom left for a deviation.
  r.DoFitting(column({1, 5}), s);
  EXPECT_NEAR(s[2], 2, 1e-12);
  EXPECT_EQ(r.LastStandardDeviation, 0);
}

// (1, 0) answers kLsqTooFewTerms and (1, 3) answers kLsqTermsAbovePoints. So those two checks come
// before the one-point check. 65 points or 11 terms are beyond the sizes the fit holds.
TEST(Gauss_Fit, SizeErrorCodes) {
  const struct {
    int points, terms;
    uint8_t error;
  } cases[] = {
      {5, 3, kLsqOk},     {1, 1, kLsqTooFewPoints}, {3, 0, kLsqTooFewTerms},      {1, 0, kLsqTooFewTerms},
      {1, 3, kLsqTermsAbovePoints}, {2, 3, kLsqTermsAbovePoints}, {65, 2, kLsqOutsideData}, {20, 11, kLsqOutsideData},
  };
  for (auto c : cases) {
    Polynom_LSQ p;
    int terms = c.terms;
    EXPECT_EQ(p.Init(c.points, column({1, 2, 3, 4, 5}), terms), c.error) << c.points << " " << c.terms;
    // A fit of a problem that failed its checks answers the same code and 0.
    const Fit f = run(p, column({1, 2, 3, 4, 5}));
    EXPECT_EQ(f.error, c.error);
    if (c.error != kLsqOk) {
      for (double s : f.solution) EXPECT_EQ(s, 0);
    }
  }
}

// Zeroing the second basis column leaves a matrix without full rank. The fit reports kLsqSingular
// and leaves the solution at 0.
TEST(Gauss_Fit, SingularSystems) {
  Polynom_LSQ p;
  int terms = 2;
  ASSERT_EQ(p.Init(3, column({1, 2, 3}), terms), kLsqOk);
  p.changeBasisFunction(2, TNColumnVector{});  // a column of zeros
  Fit f = run(p, column({1, 2, 3}));
  EXPECT_EQ(f.error, kLsqSingular);
  EXPECT_EQ(f.solution[1], 0);

  // With every x equal to 2, the x column is twice the constant column.
  Polynom_LSQ q;  // all x equal: x and 1 are the same column
  ASSERT_EQ(q.Init(3, column({2, 2, 2}), terms), kLsqOk);
  EXPECT_EQ(run(q, column({1, 2, 3})).error, kLsqSingular);

  // A single constant term fits the mean of 3 and 5, which is 4. Zeroing that one column makes
  // even this system singular.
  Polynom_LSQ one;  // one term: the constant column
  int single = 1;
  ASSERT_EQ(one.Init(2, column({0, 0}), single), kLsqOk);
  f = run(one, column({3, 5}));
  EXPECT_EQ(f.error, kLsqOk);
  EXPECT_NEAR(f.solution[1], 4, 1e-12);
  one.changeBasisFunction(1, TNColumnVector{});
  EXPECT_EQ(run(one, column({3, 5})).error, kLsqSingular);
}

// x runs from -3 to 5. The coefficients come back in rising powers: constant, linear, quadratic.
TEST(Polynom_LSQ, RecoversAQuadratic) {
  Polynom_LSQ p;
  int terms = 3;
  TNColumnVector x{}, y{};
  for (int i = 1; i <= 9; ++i) {
    x[size_t(i)] = i - 4;
    y[size_t(i)] = 1 - 2 * x[size_t(i)] + 0.5 * x[size_t(i)] * x[size_t(i)];
  }
  ASSERT_EQ(p.Init(9, x, terms), kLsqOk);
  const Fit f = run(p, y);
  EXPECT_NEAR(f.solution[1], 1, 1e-10);
  EXPECT_NEAR(f.solution[2], -2, 1e-10);
  EXPECT_NEAR(f.solution[3], 0.5, 1e-10);
  EXPECT_EQ(p.ModuleName(), "Polynom Regression");
}

// y is built exactly as 2 ref1 + 3 ref2, so the spectral fit must return the amplitudes 2 and 3.
TEST(SP_LSQ, ReferenceSpectraAmplitudesAndTheRawZero) {
  const RefSpekTyp refs = references({{1.0, 0.5, 0.1}, {0.2, 0.6, 1.0}});
  const FitBasis basis = kinds({TFitBasisKind::MessSpektren, TFitBasisKind::MessSpektren});
  TNColumnVector y{};
  for (size_t i = 1; i <= 3; ++i) y[i] = 2 * refs[1][i][2] + 3 * refs[2][i][2];

  SP_LSQ sp;
  int terms = 2;
  ASSERT_EQ(sp.Init(3, column({1, 2, 3}), terms, basis, refs), kLsqOk);
  Fit f = run(sp, y);
  EXPECT_NEAR(f.solution[1], 2, 1e-12);
  EXPECT_NEAR(f.solution[2], 3, 1e-12);
  EXPECT_EQ(sp.ModuleName(), "  User's Fit - Gaussspektren");

  // Raw data with the zero at 2048; the coefficients come back shifted too.
  Vidade_LSQ raw;
  // Vidade_LSQ works on data offset by 2048. It subtracts that offset before fitting and adds it
  // back to the coefficients and the fitted values, so 2 and 3 come back as 2050 and 2051.
  ASSERT_EQ(raw.Init(3, column({1, 2, 3}), terms, basis, refs), kLsqOk);
  TNColumnVector yr = y;
  for (size_t i = 1; i <= 3; ++i) yr[i] += 2048;
  f = run(raw, yr);
  EXPECT_NEAR(f.solution[1], 2050, 1e-9);
  EXPECT_NEAR(f.solution[2], 2051, 1e-9);
  EXPECT_NEAR(f.yfit[2], yr[2], 1e-9);

  f = run(raw, column({2048, 2048, 2048}));  // zeros before the back-transform
  EXPECT_EQ(f.solution[1], 2048);
  EXPECT_EQ(f.solution[2], 2048);
  EXPECT_EQ(f.yfit[1], 2048);
}

// A basis is refused when it would index past the data it samples.
TEST(SP_LSQ, BasesThatWouldReadPastTheDataAreRefused) {
  const RefSpekTyp refs = references({{1.0, 0.5, 0.1}});
  int terms = 2;
  SP_LSQ a;  // a measured spectrum has three points only
  EXPECT_EQ(a.Init(4, column({1, 2, 3, 4}), terms, kinds({TFitBasisKind::MessSpektren, TFitBasisKind::Polynome}), refs),
            kLsqOutsideData);
  SP_LSQ b;  // polynomial powers are taken about the eighth x value
  EXPECT_EQ(b.Init(7, column({1, 2, 3, 4, 5, 6, 7}), terms, kinds({TFitBasisKind::Polynome, TFitBasisKind::Polynome}),
                   refs),
            kLsqOutsideData);

  // With x = 1..8, the powers are taken about x[8] = 8. So y = 1 + 2(x - 8) gives the coefficients
  // 1 and 2.
  SP_LSQ c;
  TNColumnVector x{}, y{};
  for (int i = 1; i <= 8; ++i) {
    x[size_t(i)] = i;
    y[size_t(i)] = 1 + 2 * (i - 8);
  }
  ASSERT_EQ(c.Init(8, x, terms, kinds({TFitBasisKind::Polynome, TFitBasisKind::Polynome}), refs), kLsqOk);
  const Fit f = run(c, y);
  EXPECT_NEAR(f.solution[1], 1, 1e-10);
  EXPECT_NEAR(f.solution[2], 2, 1e-10);
}

// Ref_Summe holds each reference's signal sum: 1 + 0.5 + 0.1 = 1.6 and 0.2 + 0.6 + 1.0 = 1.8. The
// simplex starts every amplitude at 1. With all weights 0, the error is 0 whatever the parameters.
TEST(Spek_Simplex, FitsReferenceAmplitudes) {
  const RefSpekTyp refs = references({{1.0, 0.5, 0.1}, {0.2, 0.6, 1.0}});
  Spek_Simplex s(Gewichte(4, 1.0), 3, 2, refs);
  EXPECT_DOUBLE_EQ(s.Ref_Summe[1], 1.6);
  EXPECT_DOUBLE_EQ(s.Ref_Summe[2], 1.8);
  PlotArray data(4);
  for (size_t i = 1; i <= 3; ++i) data[i] = {double(i), 2 * refs[1][i][2] + 3 * refs[2][i][2]};
  Parvec p{};
  p[1] = p[2] = p[3] = 1;
  int iter = 0;
  double err = 0;
  s.SIMPLEX_Prc(3, data, p, iter, err);
  EXPECT_LT(iter, 1000);
  EXPECT_NEAR(p[1], 2, 1e-2);
  EXPECT_NEAR(p[2], 3, 1e-2);

  Spek_Simplex unweighted(Gewichte(4, 0.0), 3, 2, refs);
  EXPECT_EQ(unweighted.CurrentError(3, data, p), 0.0);
}
