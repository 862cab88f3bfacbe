// Joint fits of several data sets, fit objects and the hyperbolic models.
#include "fit_core/multi_simplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "fit_core/fit_obj.h"
#include "fit_core/hyperbolic_fit_obj.h"

using namespace zovo;

namespace {

double rise(double A, double tau, double t0, double t) { return t >= t0 ? A * (1 - std::exp(-(t - t0) / tau)) : 0; }

// Rows 1..21 at t = 0..20; set f (1-based) follows rise(A[f], tau[f], 1).
MultiSimplexData riseSets(std::initializer_list<std::pair<double, double>> sets) {
  MultiSimplexData d(22);
  for (int j = 1; j <= 21; ++j) {
    d[size_t(j)].x = j - 1;
    size_t f = 1;
    for (auto [A, tau] : sets) d[size_t(j)].y[f++] = rise(A, tau, 1.0, j - 1);
  }
  return d;
}

// A fit object over records 0 = A, 1 = tau, 2 = t0 of the rise model.
class RiseObj : public TFitObj {
 public:
  explicit RiseObj(bool commonTau) {
    Fitparanz = 3;
    SetParameter(FP[0], 2.5, true, true, false, 0, 100);
    SetParameter(FP[1], 4.0, true, true, commonTau, 0, 100);
    SetParameter(FP[2], 0.8, true, true, false, 0, 100);
  }
  double RecFkt(double t) override { return rise(FP[0].value, FP[1].value, FP[2].value, t); }
  void dFkt(OdeState&) override {}
  std::unique_ptr<TFitObj> Klone() const override { return std::make_unique<RiseObj>(FP[1].common); }
  void solveODE(int, const PlotArray&) override {}
};

// The start vector A = 2.5, tau = 4, t0 = 0.8 as the one entry of a result array.
VectorArray riseStart() {
  VectorArray result(1);
  result[0][1] = 2.5;
  result[0][2] = 4.0;
  result[0][3] = 0.8;
  return result;
}

}  // namespace

TEST(TMultiSimplex, RecoversTwoSetsWithOneCommonParameter) {
  CommVector cv{};
  cv[2] = true;  // the time constant
  TMultiSimplex fit(Gewichte(22, 1.0), 3, cv);
  EXPECT_EQ(fit.Ncommon, 1);
  EXPECT_EQ(fit.Nfree, 2);
  CommonFactors cf;
  cf[2] = {1.0, 1.0};
  VectorArray result = riseStart();
  int iter = 0;
  Fiterrors err;
  fit.Multi_SIMPLEX_Prc(2, 21, cf, riseSets({{2, 5}, {3, 5}}), result, iter, err);
  ASSERT_EQ(result.size(), 2u);
  ASSERT_EQ(err.size(), 2u);
  EXPECT_LT(iter, 1000);
  const double want[2][4] = {{0, 2, 5, 1}, {0, 3, 5, 1}};
  for (size_t f = 0; f < 2; ++f)
    for (size_t p = 1; p <= 3; ++p) EXPECT_NEAR(result[f][p], want[f][p], 2e-3) << "set " << f + 1 << " p " << p;
}

TEST(TMultiSimplex, WithoutCommonParametersEverySetGetsSetOnesResult) {
  TMultiSimplex fit(Gewichte(22, 1.0), 3, CommVector{});
  VectorArray result = riseStart();
  int iter = 0;
  Fiterrors err;
  fit.Multi_SIMPLEX_Prc(3, 21, CommonFactors{}, riseSets({{2, 5}, {3, 7}, {4, 9}}), result, iter, err);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_NEAR(result[0][1], 2.0, 1e-3);
  EXPECT_NEAR(result[0][2], 5.0, 1e-3);
  EXPECT_EQ(result[1], result[0]);
  EXPECT_EQ(result[2], result[0]);
}

TEST(TFitObj, JointFitAppliesCommonFactorsPerSet) {
  RiseObj obj(true);
  obj.FP[1].commonFactors = {1.0, 2.0};  // set 2's time constant is twice the common value
  int iter = 0;
  Fiterrors err;
  obj.FitObj_Prc(Gewichte(22, 1.0), 2, 21, riseSets({{2, 5}, {3, 10}}), iter, err, false);
  ASSERT_TRUE(obj.ObjSpx);
  EXPECT_LT(iter, 1000);
  EXPECT_NEAR(obj.FP[0].value, 2.0, 2e-3);  // set 1 is left in the records
  EXPECT_NEAR(obj.FP[1].value, 5.0, 2e-3);
  EXPECT_NEAR(obj.FP[2].value, 1.0, 2e-3);
  obj.GetFitParRec(2);
  EXPECT_NEAR(obj.FP[0].value, 3.0, 2e-3);
  EXPECT_NEAR(obj.FP[1].value, 10.0, 4e-3);
}

TEST(TFitObj, EachObjectKeepsItsOwnLastFit) {
  RiseObj a(false), b(false);
  int iter = 0;
  Fiterrors err;
  a.FitObj_Prc(Gewichte(22, 1.0), 1, 21, riseSets({{2, 5}}), iter, err, false);
  const Parvec aResult = a.ObjSpx->selectParVec(1);
  b.FitObj_Prc(Gewichte(22, 1.0), 1, 21, riseSets({{3, 7}}), iter, err, false);
  ASSERT_TRUE(a.ObjSpx);
  EXPECT_EQ(a.ObjSpx->selectParVec(1), aResult);
  a.GetFitParRec(1);
  EXPECT_NEAR(a.FP[0].value, 2.0, 1e-3);
  EXPECT_NEAR(b.FP[0].value, 3.0, 1e-3);
}

TEST(TFitObj, MessageHandlingDuringAJointFit) {
  RiseObj obj(true);
  obj.FP[1].commonFactors = {1.0, 1.0};
  const MultiSimplexData data = riseSets({{2, 5}, {3, 5}});
  int calls = 0, nested = 0;
  bool refused = false;
  obj.onProcessMessages = [&] {
    ++calls;
    // A nested request to process messages does not recurse.
    processPendingMessages(obj.onProcessMessages);
    ++nested;
    // A handler may not start a second fit on the running object.
    try {
      int i = 0;
      Fiterrors e;
      obj.FitObj_Prc(Gewichte(22, 1.0), 2, 21, data, i, e, false);
    } catch (const std::logic_error&) {
      refused = true;
    }
    obj.ObjSpx->abort();
  };
  int iter = 0;
  Fiterrors err;
  obj.FitObj_Prc(Gewichte(22, 1.0), 2, 21, data, iter, err, false);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(nested, calls);
  EXPECT_TRUE(refused);
  EXPECT_EQ(iter, 1);  // aborted in the first outer iteration
}

TEST(TFitObj, LimitsByPenaltyOrByClipping) {
  RiseObj obj(false);
  EXPECT_EQ(obj.LimitPenalty(5, 0, 10), 0);
  EXPECT_EQ(obj.LimitPenalty(10, 0, 10), 0);
  EXPECT_EQ(obj.LimitPenalty(12, 0, 10), 1200);
  EXPECT_EQ(obj.LimitPenalty(-1, 0, 10), 1100);

  obj.FP[0].value = 150;  // limit 100
  obj.FP[2].value = -2;   // limit 0
  double penalty = -1;
  EXPECT_FALSE(obj.CheckLimits(penalty));
  EXPECT_EQ(penalty, 100 * (10 + 50) + 100 * (10 + 2));
  EXPECT_EQ(obj.FP[0].value, 150);

  obj.ClipToLimit = true;
  EXPECT_FALSE(obj.CheckLimits(penalty));
  EXPECT_EQ(penalty, 0);
  EXPECT_EQ(obj.FP[0].value, 100);
  EXPECT_EQ(obj.FP[2].value, 0);
  EXPECT_TRUE(obj.CheckLimits(penalty));
}

TEST(TFitObj, VariationAnalysisFindsTheStepThatRaisesTheErrorByTheChange) {
  // y = a + (b - 1)^2: the error rises with the square of a change of a but
  // with the fourth power of a change of b, whose refinement never settles
  // (each pass overshoots by the same ratio) and ends at the pass limit.
  struct Quartic : TFitObj {
    Quartic() {
      Fitparanz = 2;
      SetParameter(FP[0], 1.5, true, true, false, -100, 100);
      SetParameter(FP[1], 1.2, true, true, false, -100, 100);
    }
    double RecFkt(double) override { return FP[0].value + (FP[1].value - 1) * (FP[1].value - 1); }
    void dFkt(OdeState&) override {}
    std::unique_ptr<TFitObj> Klone() const override { return std::make_unique<Quartic>(); }
    void solveODE(int, const PlotArray&) override {}
  };
  MultiSimplexData d(9);
  const double noise[] = {0.1, -0.1, 0.05, -0.05, 0.2, -0.2, 0.03, -0.03};
  for (int j = 1; j <= 8; ++j) {
    d[size_t(j)].x = j;
    d[size_t(j)].y[1] = 2 + noise[j - 1];  // residuals of a = 2 sum to 0
  }
  Quartic obj;
  int iter = 0, pumps = 0;
  Fiterrors err;
  obj.FitObj_Prc(Gewichte(9, 1.0), 1, 8, d, iter, err, false);
  obj.onProcessMessages = [&] { ++pumps; };
  obj.ObjSpx->onProcessMessages = obj.onProcessMessages;
  obj.ObjSpx->FPV[0][1] = 2.0;  // the exact optimum
  obj.ObjSpx->FPV[0][2] = 1.0;

  Parvec ev{};
  EXPECT_TRUE(obj.ObjSpx->ErrorVariation(1, 5, ev));
  EXPECT_GT(ev[1], 0);

  Parvec step{};
  obj.ObjSpx->ParVecVariation(1, 10, step);
  EXPECT_GT(pumps, TObjSimplex::kMaxVariationPasses);
  EXPECT_GT(step[1], 0);
  EXPECT_EQ(step[2], 0);  // not found within the pass limit
  // Changing a by the step found raises the error by about 10 %.
  const double E0 = obj.ObjSpx->freeSimplex->Gauss_Fehler(Parvec{0, 2.0, 1.0});
  const double E1 = obj.ObjSpx->freeSimplex->Gauss_Fehler(Parvec{0, 2.0 * (1 + step[1] / 100), 1.0});
  EXPECT_NEAR((E1 - E0) * 100 / E0, 10.0, 0.6);

  EXPECT_TRUE(obj.GetFitParVariation(1, 10));
  EXPECT_TRUE(obj.FP[0].minfound);
  EXPECT_FALSE(obj.FP[1].minfound);
}

TEST(THyperbolicModels, RecFktForms) {
  THyperbolicExp_FitObj exp(false, 1.0, 1.0, 10000);
  EXPECT_EQ(exp.RecFkt(100), 0.5);  // Xnull = XnullMIN right after creation
  exp.Fnull = 0.2;
  exp.Fmax = 0.8;
  exp.Xnull = 100;
  EXPECT_NEAR(exp.RecFkt(100), 0.8 * (1 - (1 - std::exp(-1.0)) * 0.75), 1e-12);
  EXPECT_NEAR(exp.RecFkt(1e-6), 0.2, 1e-6);
  EXPECT_NEAR(exp.RecFkt(1e9), 0.8, 1e-6);

  THyperbolicSat_FitObj sat(true, 1.0, 1.0, 10000);  // one layer: BothSides has no effect
  sat.Fnull = 0.2;
  sat.Fmax = 0.8;
  sat.Xnull = 100;
  EXPECT_NEAR(sat.RecFkt(100), 0.4, 1e-12);  // at I = Xnull a layer reaches a third
  EXPECT_NEAR(sat.RecFkt(1e-6), 0.2, 1e-6);
  EXPECT_NEAR(sat.RecFkt(1e9), 0.8, 1e-6);

  // Invalid parameters answer Fnull.
  const struct {
    double fnull, fmax, xnull, t;
  } invalid[] = {{0.2, 0.8, 1.0, 50}, {0.2, 0.8, 10000, 50}, {0.8, 0.8, 100, 50},
                 {0.0, 0.8, 100, 50}, {0.2, 0.8, 100, 0},    {0.2, 0.8, 100, -5}};
  for (auto c : invalid)
    for (THyperbolicExp_FitObj* m : {&exp, static_cast<THyperbolicExp_FitObj*>(&sat)}) {
      m->Fnull = c.fnull;
      m->Fmax = c.fmax;
      m->Xnull = c.xnull;
      EXPECT_EQ(m->RecFkt(c.t), c.fnull) << c.fnull << " " << c.fmax << " " << c.xnull << " " << c.t;
    }
}

TEST(THyperbolicModels, LayeredSampleAveragesTenLayers) {
  THyperbolicSat_FitObj single(false, 1.0, 1.0, 10000);
  auto set = [](THyperbolicExp_FitObj& m) {
    m.Fnull = 0.2;
    m.Fmax = 0.8;
    m.Xnull = 300;
  };
  set(single);
  for (bool both : {false, true}) {
    THyperbolicSat_FitObj layered(both, 0.5, 1.0, 10000);
    set(layered);
    const double t = 400;
    double mean = 0;
    for (int i = 0; i < 10; ++i) {
      double I = t * std::pow(2.0, -i / 10.0);
      if (both) I += t * std::pow(2.0, (i - 9) / 10.0);
      mean += single.RecFkt(I) / 10;
    }
    EXPECT_NEAR(layered.RecFkt(t), mean, 1e-12) << both;
  }
}

TEST(THyperbolicModels, KloneAndCopyTo) {
  THyperbolicSat_FitObj src(true, 0.7, 2.0, 900);
  src.Fmax = 0.9;
  src.Fnull = 0.3;
  src.Xnull = 250;
  auto k = src.Klone();
  auto* sat = dynamic_cast<THyperbolicSat_FitObj*>(k.get());
  ASSERT_NE(sat, nullptr);
  EXPECT_TRUE(sat->BothSides);
  EXPECT_EQ(sat->Trans, 0.7);
  EXPECT_EQ(sat->XnullMIN, 2.0);
  EXPECT_EQ(sat->XnullMAX, 900);
  EXPECT_EQ(sat->Fmax, 1.0);
  EXPECT_EQ(sat->Xnull, 2.0);
  src.copyTo(sat);
  EXPECT_EQ(sat->Fmax, 0.9);
  EXPECT_EQ(sat->Xnull, 250);
  EXPECT_EQ(sat->Fnull, 0.5);  // not copied
}

TEST(THyperbolicModels, DifferentialEquationFormSolvesAndFits) {
  // y' = Fmax Xnull / x^2 from y(x1) = Fmax: y = Fmax (1 + Xnull (1/x1 - 1/x)).
  auto exact = [](double fmax, double xnull, double x1, double x) { return fmax * (1 + xnull * (1 / x1 - 1 / x)); };
  THyperbolicExp_FitObj obj(false, 1.0, 1.0, 1000);
  obj.Fmax = 0.6;
  obj.Xnull = 3;
  PlotArray line(11);
  for (int i = 1; i <= 10; ++i) line[size_t(i)].x = 10.0 * i;
  obj.newTimeline(10, line);
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(obj.FktY(i, 0), exact(0.6, 3, 10, 10.0 * i), 1e-4) << i;

  MultiSimplexData d(11);
  for (int i = 1; i <= 10; ++i) {
    d[size_t(i)].x = 10.0 * i;
    d[size_t(i)].y[1] = exact(0.8, 5, 10, 10.0 * i);
  }
  obj.Fnull = 0.3;
  int iter = 0;
  Fiterrors err;
  obj.FitObj_Prc(Gewichte(11, 1.0), 1, 10, d, iter, err, true);
  EXPECT_LT(iter, 1000);
  EXPECT_NEAR(obj.Fmax, 0.8, 1e-2);
  EXPECT_NEAR(obj.Xnull, 5, 0.1);
}
