// The downhill simplex, the Levenberg-Marquardt run and the ODE solver.
#include "fit_core/simplex.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fit_core/ode_fkt.h"
#include "platform/numerics.h"

using namespace zovo;

namespace {

// Points 1..n of y = 1 + 2 exp(-0.5 t) at t = 0, 0.5, 1, ...
PlotArray expDecay(int n) {
  // Index 0 is left unused and points sit at 1..n, so n = 20 gives 21 entries; this is why each
  // weight vector below has one entry more than the point count.
  PlotArray a(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    // Point i lies at t = 0.5 (i - 1): point 1 at t = 0, point 20 at t = 9.5.
    const double t = 0.5 * (i - 1);
    a[size_t(i)] = {t, 1 + 2 * std::exp(-0.5 * t)};
  }
  return a;
}

Parvec params(std::initializer_list<double> v) {
  // Value-initialized, so slots that get no value stay zero; the values fill slots from 1 upward.
  Parvec p{};
  size_t k = 1;
  for (double x : v) p[k++] = x;
  return p;
}

}  // namespace

TEST(TSimplex, RecoversNoiselessExponentialByBothFitters) {
  const PlotArray data = expDecay(20);
  for (bool lvm : {false, true}) {
    // The weights, like the data, are indexed 1..20; the 3 is the number of fitted parameters.
    TSimplex fit(Gewichte(21, 1.0), 3);
    Parvec p = params({0.8, 1.5, 0.4});
    // Starting at -1 shows that both fitters write the iteration count and the error.
    int iter = -1;
    double err = -1;
    if (lvm)
      fit.LVM_Prc(20, data, p, iter, err);
    else
      fit.SIMPLEX_Prc(20, data, p, iter, err);
    // The simplex stops on an error spread of 1.0 in units of 1e-5 of the
    // mean squared residual, so it gets a looser tolerance.
    const double tol = lvm ? 1e-6 : 1e-2;
    EXPECT_NEAR(p[1], 1.0, tol) << "lvm=" << lvm;
    EXPECT_NEAR(p[2], 2.0, tol) << "lvm=" << lvm;
    EXPECT_NEAR(p[3], 0.5, tol) << "lvm=" << lvm;
    EXPECT_GT(iter, 0);
    EXPECT_LT(iter, lvm ? 11 : 1000);
    EXPECT_LT(err, lvm ? 1e-6 : 1.0);
    // The fitter keeps its own copy of the answered parameters in XP.
    EXPECT_EQ(fit.XP, p);
  }
}

TEST(TSimplex, IterationCapAndReportedError) {
  const PlotArray data = expDecay(20);
  TSimplex fit(Gewichte(21, 1.0), 3);
  fit.setMaxIter(7);
  Parvec p = params({0.8, 1.5, 0.4});
  // The start error is taken before the run and compared with the reported error afterwards.
  const double startErr = fit.CurrentError(20, data, p);
  int iter = 0;
  double err = 0;
  fit.SIMPLEX_Prc(20, data, p, iter, err);
  EXPECT_EQ(iter, 7);
  // The error of the best vertex as it stood before the last iteration:
  // never better than the answered parameters, never worse than the start.
  EXPECT_GE(err, fit.CurrentError(20, data, p));
  EXPECT_LE(err, startErr);
}

TEST(TSimplex, NoParameterAnswersTheStartVectorAndItsError) {
  const PlotArray data = expDecay(4);
  // With zero parameters nothing is fitted; the start vector already equals the true curve, so its
  // error is about zero.
  TSimplex fit(Gewichte(5, 1.0), 0);
  Parvec p = params({1, 2, 0.5});
  int iter = -1;
  double err = -1;
  fit.SIMPLEX_Prc(4, data, p, iter, err);
  EXPECT_EQ(iter, 0);
  EXPECT_EQ(p, params({1, 2, 0.5}));
  EXPECT_NEAR(err, 0, 1e-20);
}

TEST(TSimplex, ZeroStartValueNeverMovesInTheSimplexButDoesInLevenbergMarquardt) {
  const PlotArray data = expDecay(20);
  TSimplex simplex(Gewichte(21, 1.0), 3);
  // The first parameter starts at exactly zero; the simplex leaves it there, while
  // Levenberg-Marquardt still reaches 1.0.
  Parvec p = params({0, 1.5, 0.4});
  int iter = 0;
  double err = 0;
  simplex.SIMPLEX_Prc(20, data, p, iter, err);
  EXPECT_EQ(p[1], 0.0);

  TSimplex lvm(Gewichte(21, 1.0), 3);
  Parvec q = params({0, 1.5, 0.4});
  lvm.LVM_Prc(20, data, q, iter, err);
  EXPECT_NEAR(q[1], 1.0, 1e-6);
}

TEST(TSimplex, WeightZeroPointsCountNowhere) {
  PlotArray data = expDecay(20);
  // Point 7 lies at t = 3; with weight 0 it leaves the error of the true parameters at about zero.
  data[7].y = 100;  // an outlier that weighs nothing
  Gewichte w(21, 1.0);
  w[7] = 0;
  const Parvec truth = params({1, 2, 0.5});

  TSimplex fit(w, 3);
  EXPECT_NEAR(fit.CurrentError(20, data, truth), 0, 1e-18);

  Parvec p = params({0.8, 1.5, 0.4});
  int iter = 0;
  double err = 0;
  fit.LVM_Prc(20, data, p, iter, err);
  EXPECT_NEAR(p[1], 1.0, 1e-6);
  EXPECT_NEAR(p[3], 0.5, 1e-6);
}

TEST(TSimplex, AllWeightsZeroGiveADefinedErrorAndAnUnconvergedRun) {
  const PlotArray data = expDecay(10);
  // Every weight is zero, so every error is 0 and no step ever lowers it.
  TSimplex fit(Gewichte(11, 0.0), 3);
  const Parvec start = params({0.8, 1.5, 0.4});
  EXPECT_EQ(fit.CurrentError(10, data, start), 0.0);

  Parvec p = start;
  int iter = 0;
  double err = 0;
  fit.SIMPLEX_Prc(10, data, p, iter, err);
  // setMaxIter is never called, so the run stops at the cap of 1000 iterations.
  EXPECT_EQ(iter, 1000);  // the error never falls: the sign of a failed fit
  EXPECT_FALSE(std::isnan(err));

  // Levenberg-Marquardt has no point to fit: the start values stay.
  Parvec q = start;
  fit.LVM_Prc(10, data, q, iter, err);
  EXPECT_EQ(q, start);
  EXPECT_EQ(iter, 0);
  EXPECT_EQ(err, 0.0);
}

TEST(TSimplex, DataShorterThanThePointCountIsARangeError) {
  const PlotArray data = expDecay(5);
  Parvec p = params({1, 2, 0.5});
  int iter = 0;
  double err = 0;
  // Four weights cannot cover points 1..5.
  TSimplex shortWeights(Gewichte(4, 1.0), 3);
  EXPECT_THROW(shortWeights.SIMPLEX_Prc(5, data, p, iter, err), ERangeError);
  TSimplex fit(Gewichte(10, 1.0), 3);
  // Six points need data indices 1..6, but expDecay(5) only has 0..5.
  EXPECT_THROW(fit.LVM_Prc(6, data, p, iter, err), ERangeError);
  // Asking for more parameters than kMaxFitParams fails in the constructor.
  EXPECT_THROW(TSimplex(Gewichte(2, 1.0), kMaxFitParams + 1), ERangeError);
}

TEST(TSimplex, TindexFindsTheFirstPointAtOrAfterT) {
  TSimplex fit(Gewichte(5, 1.0), 1);
  // The error evaluation loads the x values of the data, and tindex searches them.
  fit.CurrentError(4, expDecay(4), params({1}));  // x = 0, 0.5, 1, 1.5
  const struct {
    double t;
    int index;
  } cases[] = {{-1, 1}, {0, 1}, {0.2, 2}, {0.5, 2}, {1.2, 4}, {1.5, 4}, {9, 4}};
  // For example, t = 1.2 gives index 4 (x = 1.5). A t before the first point gives 1, and a t past
  // the last point gives the last index.
  for (auto c : cases) EXPECT_EQ(fit.tindex(c.t), c.index) << c.t;
}

TEST(TSimplex, AbortStopsAfterTheCurrentIterationAndIsClearedByTheNextRun) {
  // Aborts from inside the error evaluation, as a message handler would.
  struct Aborting : TSimplex {
    using TSimplex::TSimplex;
    int evaluations = 0, abortAt = 0;
    // Counts every error evaluation and aborts on the one numbered abortAt.
    double Gauss_Fehler(const VECTOR& X) override {
      if (++evaluations == abortAt) abort();
      return TSimplex::Gauss_Fehler(X);
    }
  };
  const PlotArray data = expDecay(20);
  Aborting fit(Gewichte(21, 1.0), 3);
  // Four evaluations build the simplex for 3 parameters, so the sixth falls in the first
  // iteration, and the run reports iter = 1.
  fit.abortAt = 6;  // the start simplex takes 4 evaluations
  Parvec p = params({0.8, 1.5, 0.4});
  int iter = 0;
  double err = 0;
  fit.SIMPLEX_Prc(20, data, p, iter, err);
  EXPECT_EQ(iter, 1);
  EXPECT_TRUE(fit.aborted());

  // The count only grows from 1, so -1 is never reached.
  fit.abortAt = -1;
  fit.SIMPLEX_Prc(20, data, p, iter, err);
  EXPECT_GT(iter, 1);
  EXPECT_FALSE(fit.aborted());
}

TEST(TSimplex, DerivedModelsAreUsedByBothFitters) {
  struct Line : TSimplex {
    using TSimplex::TSimplex;
    // Overriding fkt replaces the exponential model in both fitters.
    double fkt(const VECTOR& x, double t) override { return x[1] + x[2] * t; }
  };
  PlotArray data(6);
  // y = 3 - 0.5 t at t = 1..5, so y runs from 2.5 down to 0.5.
  for (int i = 1; i <= 5; ++i) data[size_t(i)] = {double(i), 3.0 - 0.5 * i};
  for (bool lvm : {false, true}) {
    Line fit(Gewichte(6, 1.0), 2);
    Parvec p = params({2, -1});
    int iter = 0;
    double err = 0;
    if (lvm)
      fit.LVM_Prc(5, data, p, iter, err);
    else
      fit.SIMPLEX_Prc(5, data, p, iter, err);
    EXPECT_NEAR(p[1], 3.0, lvm ? 1e-6 : 1e-2);
    EXPECT_NEAR(p[2], -0.5, lvm ? 1e-6 : 1e-2);
  }
}

TEST(TOdeFkt, SolvesTheTestEquationAgainstTheExponential) {
  TOdeFkt ode;
  std::vector<double> x;
  for (int i = 0; i <= 10; ++i) x.push_back(0.5 * i);
  const double y0[] = {1.0};
  // First order with 11 output points; 1 means success, and the exponential check shows the
  // derivative solves y' = -y from y(0) = 1.
  EXPECT_EQ(ode.solve(1, 11, x, y0), 1);
  ASSERT_EQ(ode.Yout.size(), 11u);
  // Fkt takes the point index from 1 and the component index from 0.
  for (int i = 1; i <= 11; ++i) EXPECT_NEAR(ode.Fkt(i, 0), std::exp(-x[size_t(i - 1)]), 1e-5) << i;
  EXPECT_THROW(ode.Fkt(0, 0), ERangeError);
  EXPECT_THROW(ode.Fkt(12, 0), ERangeError);
  EXPECT_THROW(ode.Fkt(1, 1), ERangeError);
}

TEST(TOdeFkt, BadArgumentsAnswerMinusOne) {
  TOdeFkt ode;
  const std::vector<double> x = {0, 1, 2};
  const std::vector<double> y0 = {1};
  const struct {
    int ordnung, points;
  } cases[] = {{0, 3}, {1, 0}, {1, 4}, {2, 3}};
  // The cases are order 0, zero points, more points than x holds, and order 2 with only one start
  // value.
  for (auto c : cases) {
    EXPECT_EQ(ode.solve(c.ordnung, c.points, x, y0), -1) << c.ordnung << " " << c.points;
    EXPECT_TRUE(ode.Yout.empty());
  }
  const std::vector<double> unordered = {0, 2, 1};
  // Unordered x values give a negative result.
  EXPECT_LT(ode.solve(1, 3, unordered, y0), 0);
}

TEST(TOdeFkt, AbortStopsAtTheNextDerivativeRequest) {
  struct Aborting : TOdeFkt {
    int calls = 0;
    void dFkt(OdeState& s) override {
      // The third derivative request aborts the run.
      if (++calls == 3) abort();
      TOdeFkt::dFkt(s);
    }
  };
  Aborting ode;
  const std::vector<double> x = {0, 1, 2, 3};
  const std::vector<double> y0 = {1};
  // An aborted solve answers 0, leaves Yout empty and clears Fabort, so the next solve succeeds.
  EXPECT_EQ(ode.solve(1, 4, x, y0), 0);
  EXPECT_EQ(ode.calls, 3);
  EXPECT_TRUE(ode.Yout.empty());
  EXPECT_FALSE(ode.Fabort);
  EXPECT_EQ(ode.solve(1, 4, x, y0), 1);
}
