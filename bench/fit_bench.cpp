// Fits: the hyperbolic saturation-pulse fit of one AOI and of 100 AOIs,
// beside one pass of the model over the curve's points; the light-curve fit.
#include <benchmark/benchmark.h>

#include <memory>

#include "fit_core/hyperbolic_fit_obj.h"
#include "fit/light_curve_fit.h"
#include "model/sat_curve.h"

namespace {

using namespace zovo;

double response(double par, double scale) {
  THyperbolicSat_FitObj m(false, 1.0, 1.0, 1e9);
  m.Fnull = 0.2 * scale;
  m.Fmax = 0.8 * scale;
  m.Xnull = 1500;
  return m.RecFkt(par);
}

// A list of `aois` curves of 5 MT steps up and down, each on the saturation
// response with its own amplitude.
std::unique_ptr<TSatCurveList> pulseCurves(int aois) {
  auto list = std::make_unique<TSatCurveList>();
  list->AddSatCurve(5, 0, 1);
  for (int a = 1; a < aois; ++a) list->AddSC(list->GetSatCurve(0)->Klone());
  for (int a = 0; a < aois; ++a) {
    TSatCurve* c = list->GetSatCurve(a);
    for (int i = 0; i < c->Count(); ++i) {
      TSatCurvePoint* p = c->Items(i);
      p->PAR_AL = 100;
      p->PAR_ML = 1;
      if (p->Typ == "MT") p->PAR_MT = 300 * p->GetIntStep();
      p->Fm = response(p->PAR(), 0.5 + a * 0.005);
    }
  }
  return list;
}

// Baseline: one evaluation of the model at the 11 fitted points.
void BM_HyperbolicModelPass(benchmark::State& state) {
  THyperbolicSat_FitObj m(false, 1.0, 1.0, 1e9);
  m.Fnull = 0.2;
  m.Fmax = 0.8;
  m.Xnull = 1500;
  for (auto _ : state) {
    double sum = 0;
    for (int s = 0; s <= 10; ++s) sum += m.RecFkt(101 + 300.0 * (1 + s * 1.6));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HyperbolicModelPass);

void BM_HyperbolicPulseFit(benchmark::State& state) {
  const int aois = int(state.range(0));
  auto list = pulseCurves(aois);
  for (auto _ : state)
    for (int a = 0; a < aois; ++a) benchmark::DoNotOptimize(list->GetSatCurve(a)->HyperbolicFit(6000));
  state.SetItemsProcessed(state.iterations() * aois);
}
BENCHMARK(BM_HyperbolicPulseFit)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// One light curve of 13 PAR steps fitted from the usual start values.
void BM_LightCurveFit(benchmark::State& state) {
  EP_Yieldcurve_Simplex truth(Gewichte(2, 1.0), 4);
  PlotArray pts(14);
  const double par[] = {0, 20, 50, 90, 140, 200, 280, 380, 500, 650, 820, 1000, 1200};
  for (size_t i = 1; i <= 13; ++i) pts[i] = {par[i - 1], truth.Fkt(0.00012, 0.0015, 3.2, par[i - 1])};
  for (auto _ : state) {
    EP_Yieldcurve_Simplex fit(Gewichte(14, 1.0), 4);
    Parvec p{};
    p[1] = 0.0001;
    p[2] = 0.001;
    p[3] = 3.5;
    int iter = 0;
    double err = 0;
    fit.SIMPLEX_Prc(13, pts, p, iter, err);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_LightCurveFit)->Unit(benchmark::kMicrosecond);

}  // namespace
