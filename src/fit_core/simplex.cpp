// The downhill simplex and the Levenberg-Marquardt run of TSimplex.
#include "fit_core/simplex.h"

#include <interpolation.h>

#include <cmath>

#include "platform/numerics.h"

namespace zovo {

// For example, a weighted sum of 2 over a weight sum of 4 at scale 100000 gives 50000.
double scaledError(double weightedSquares, double weightSum, double scale) {
  if (weightSum > 0) return weightedSquares * scale / weightSum;
  return weightedSquares;
}

TSimplex::TSimplex(Gewichte Gewicht, int ParAnzahl) : GG(std::move(Gewicht)) {
  if (ParAnzahl < 0 || ParAnzahl > kMaxFitParams) throw ERangeError("Fit parameter count out of range");
  M = ParAnzahl;
  N = ParAnzahl + 1;
}

double TSimplex::fkt(const VECTOR& x, double t) {
  // Outside 0 < x[3] < 10000 the model is 0, which makes the error of such a vector large instead
  // of overflowing exp.
  if (x[3] > 0 && x[3] < 10000) return x[1] + x[2] * std::exp(-x[3] * t);
  return 0;
}

double TSimplex::iFkt(const VECTOR& v, int i) { return fkt(v, A[size_t(i)].x); }

double TSimplex::weight(int i) const {
  if (i < 0 || size_t(i) >= GG.size()) throw ERangeError("Fit weight index out of range");
  return GG[size_t(i)];
}

void TSimplex::checkData(int Anzahl, const PlotArray& Ain) const {
  // Element 0 is unused, so Anzahl points need more than Anzahl elements: Anzahl 5 needs at least
  // 6 points and 6 weights. Anzahl 0 passes with any sizes.
  if (Anzahl < 0 || (Anzahl > 0 && (size_t(Anzahl) >= Ain.size() || size_t(Anzahl) >= GG.size())))
    throw ERangeError("Fit data shorter than the point count");
}

double TSimplex::Gauss_Fehler(const VECTOR& X) {
  double sum = 0, sumW = 0;
  // With NN = 0 both sums stay 0 and the error is 0.
  for (int i = 1; i <= NN; ++i) {
    const double w = weight(i);
    const double d = iFkt(X, i) - A[size_t(i)].y;
    sum += w * d * d;
    sumW += w;
  }
  return scaledError(sum, sumW, 100000.0);
}

double TSimplex::CurrentError(int Anzahl, const PlotArray& Ain, const Parvec& PV) {
  checkData(Anzahl, Ain);
  NN = Anzahl;
  A = Ain;
  XP = PV;
  return Gauss_Fehler(PV);
}

int TSimplex::tindex(double t) const {
  // The scan takes the first point in index order, so unsorted x gives the first match rather than
  // the nearest.
  for (int i = 1; i <= NN; ++i)
    if (A[size_t(i)].x >= t) return i;
  return NN;
}

void TSimplex::SIMPLEX_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err) {
  checkData(Anzahl, Ain);
  Fabort = false;
  NN = Anzahl;
  A = Ain;
  XP = Result;
  // With no parameter there is nothing to move: only the error of the start values is answered.
  if (M == 0) {
    err = Gauss_Fehler(XP);
    Result = XP;
    iter = 0;
    return;
  }

  // Vertices 1..N; component N of a vertex is its error.
  std::array<VECTOR, 26> v{};
  // l[j] and h[j] hold the vertex with the lowest and highest value of component j; only component
  // N, the error, is read later.
  std::array<int, 26> l{}, h{};
  auto evaluate = [this](VECTOR& x) { x[size_t(N)] = Gauss_Fehler(x); };
  // order does not reset l and h: the previous choice is the first candidate, and on ties it
  // stays.
  auto order = [&] {
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= N; ++i) {
        if (v[size_t(i)][size_t(j)] < v[size_t(l[size_t(j)])][size_t(j)]) l[size_t(j)] = i;
        if (v[size_t(i)][size_t(j)] > v[size_t(h[size_t(j)])][size_t(j)]) h[size_t(j)] = i;
      }
  };

  v[1] = XP;
  evaluate(v[1]);
  VECTOR p{}, q{};
  const double sqrtN = std::sqrt(double(N));
  // Fixed simplex offsets: for M = 2, sqrt(3) is about 1.732, so p is about 0.966 s and q about
  // 0.259 s, with s a tenth of the start value.
  for (int j = 1; j <= M; ++j) {
    const double s = 0.1 * XP[size_t(j)];  // a start value of 0 never moves
    p[size_t(j)] = s * (sqrtN + M - 1) / (M * 1.414214);
    q[size_t(j)] = s * (sqrtN - 1) / (M * 1.414214);
  }
  for (int i = 2; i <= N; ++i) {
    v[size_t(i)] = v[1];
    for (int j = 1; j <= M; ++j) v[size_t(i)][size_t(j)] = v[1][size_t(j)] + q[size_t(j)];
    // Vertex i moves every parameter by q, except parameter i - 1, which moves by p instead.
    v[size_t(i)][size_t(i - 1)] = v[1][size_t(i - 1)] + p[size_t(i - 1)];
    evaluate(v[size_t(i)]);
  }
  for (int j = 1; j <= N; ++j) l[size_t(j)] = h[size_t(j)] = 1;
  order();

  const size_t E = size_t(N);  // error component
  int counter = 0;
  double oldBest = 0;
  VECTOR c{}, r{}, e{}, k{};
  bool done = false;
  do {
    // Taken before the step; this is the error that err answers at the end.
    oldBest = v[size_t(l[E])][E];
    done = true;
    ++counter;
    const size_t hi = size_t(h[E]);
    for (int j = 1; j <= M; ++j) {
      double sum = 0;
      for (int i = 1; i <= N; ++i)
        if (size_t(i) != hi) sum += v[size_t(i)][size_t(j)];
      // The centroid of the N - 1 = M vertices other than the worst.
      c[size_t(j)] = sum / M;
    }
    r = v[hi];
    for (int j = 1; j <= M; ++j) r[size_t(j)] = 2 * c[size_t(j)] - v[hi][size_t(j)];
    evaluate(r);
    // The reflection 2c - worst beats or ties the best vertex, so an expansion one step further,
    // 2r - c, is tried.
    if (r[E] <= v[size_t(l[E])][E]) {
      v[hi] = r;
      e = v[hi];
      for (int j = 1; j <= M; ++j) e[size_t(j)] = 2 * v[hi][size_t(j)] - c[size_t(j)];
      evaluate(e);
      if (e[E] <= v[hi][E]) v[hi] = e;
    } else if (r[E] <= v[hi][E]) {
      v[hi] = r;
    } else {
      k = v[hi];
      // Contraction halfway between the worst vertex and the centroid.
      for (int j = 1; j <= M; ++j) k[size_t(j)] = 0.5 * v[hi][size_t(j)] + 0.5 * c[size_t(j)];
      evaluate(k);
      if (k[E] <= v[hi][E]) {
        v[hi] = k;
      } else {
        // The best vertex is copied first so that every vertex shrinks halfway toward the same
        // point even after the best's row is rewritten.
        const VECTOR best = v[size_t(l[E])];
        for (int i = 1; i <= N; ++i) {
          for (int j = 1; j <= M; ++j) v[size_t(i)][size_t(j)] = (v[size_t(i)][size_t(j)] + best[size_t(j)]) * 0.5;
          evaluate(v[size_t(i)]);
        }
      }
    }
    order();
    // Only the error is tested: the run ends in the first iteration that
    // lowers the best error while the spread stays at 1.0 or less.
    const double lowest = v[size_t(l[E])][E], highest = v[size_t(h[E])][E];
    if (lowest == oldBest || highest - lowest > 1.0) done = false;
  } while (!Fabort && !done && counter != MAXITER);

  const size_t best = size_t(l[E]);
  for (int j = 1; j <= M; ++j) XP[size_t(j)] = v[best][size_t(j)];
  // The best vertex is evaluated last, so an error function that keeps
  // state is left at it.
  for (int i = 1; i <= N; ++i) evaluate(v[size_t(i)]);
  evaluate(v[best]);
  Result = XP;
  iter = counter;
  // err is the best error at the start of the last iteration, which may be higher than that of the
  // vertex answered in Result.
  err = oldBest;
}

void TSimplex::LVM_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err) {
  checkData(Anzahl, Ain);
  NN = Anzahl;
  A = Ain;
  XP = Result;
  iter = 0;

  // Weights only select the points; the fit itself is unweighted.
  std::vector<double> xs, ys;
  // Points of weight 0 or less are left out; the weight value itself does not enter the fit.
  for (int i = 1; i <= Anzahl; ++i)
    if (weight(i) > 0) {
      xs.push_back(A[size_t(i)].x);
      ys.push_back(A[size_t(i)].y);
    }

  try {
    const auto n = alglib::ae_int_t(xs.size());
    alglib::real_2d_array X;
    X.setlength(n, 1);
    for (alglib::ae_int_t i = 0; i < n; ++i) X[i][0] = xs[size_t(i)];
    alglib::real_1d_array Y, C;
    Y.setcontent(n, ys.data());
    // The parameters start at XP[1], position 0 being unused.
    C.setcontent(M, &XP[1]);
    alglib::lsfitstate state;
    // One x dimension per point and M parameters, starting from C.
    alglib::lsfitcreatefg(X, Y, C, n, 1, M, true, state);
    // The fitter of this ALGLIB has no function-change test any more: the
    // step test (0 = off) and the iteration cap remain.
    alglib::lsfitsetcond(state, 0.0, 10);
    VECTOR cv = XP;
    auto load = [&](const alglib::real_1d_array& src) {
      // Converts the fitter's 0-based parameters to the 1-based positions of the model vector.
      for (int j = 0; j < M; ++j) cv[size_t(j + 1)] = src[j];
    };
    while (alglib::lsfititeration(state)) {
      if (!state.needf && !state.needfg) continue;
      load(state.c);
      const double t = state.x[0];
      const double f = fkt(cv, t);
      state.f = f;
      if (state.needfg) {
        for (int j = 1; j <= M; ++j) {
          const double cj = cv[size_t(j)];
          // A backward difference: for cj = 2 the step is 0.02, the model is taken at 1.98, and g
          // = (f(2) - f(1.98)) / 0.02; zero parameters step by 0.001.
          const double step = cj != 0 ? cj / 100 : 0.001;
          cv[size_t(j)] = cj - step;
          state.g[j - 1] = (f - fkt(cv, t)) / step;
          // Restored at once so that the next parameter's difference is taken about the unchanged
          // vector.
          cv[size_t(j)] = cj;
        }
      }
    }
    alglib::ae_int_t info = 0;
    alglib::lsfitreport rep;
    alglib::lsfitresults(state, info, C, rep);
    iter = int(rep.iterationscount);
    // Only a positive completion code takes the fitted parameters; otherwise the start values
    // stay.
    if (info > 0)
      for (int j = 0; j < M; ++j) XP[size_t(j + 1)] = C[j];
  } catch (const alglib::ap_error&) {
    // Refused arguments (no point of positive weight, no parameter): the
    // start values stay.
  }
  // The error is the class's weighted one over all Anzahl points, even though the fit ignored the
  // weights.
  err = Gauss_Fehler(XP);
  Result = XP;
}

}  // namespace zovo
