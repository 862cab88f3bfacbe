// Weighted curve fitting by the downhill simplex (Nelder-Mead with fixed
// coefficients) or by Levenberg-Marquardt, with the model and the error
// measure as virtual operations.
#pragma once

#include <array>
#include <vector>

namespace zovo {

/// Most parameters a fit may have (a vertex keeps its error behind them).
constexpr int kMaxFitParams = 24;

/// A parameter vector: positions 1..25 (position 0 unused). A vector of M
/// parameters uses 1..M; in a simplex vertex position M + 1 holds its error.
using VECTOR = std::array<double, 26>;
using Parvec = VECTOR;

/// One data point.
struct Fitpoints {
  double x = 0;
  double y = 0;
};
/// Data points: element 0 unused, the points are elements 1..NN.
using PlotArray = std::vector<Fitpoints>;
/// Weights: the weight of point i is element i (element 0 unused).
using Gewichte = std::vector<double>;

/// The error measure shared by the fits: scale x sum(w (model - y)^2) / sum(w),
/// given the weighted sum of squares and the weight sum. With no positive
/// weight sum (all points weighted 0, or none) the unscaled sum is answered,
/// which is 0 when every weight is 0, instead of the not-a-number of 0 / 0.
double scaledError(double weightedSquares, double weightSum, double scale);

/// The fitter. A run replaces `A`, `NN` and `XP`. Main thread; a message
/// handler must not start a second run on the same object while one runs.
class TSimplex {
 public:
  /// `init`: copies the weights (`GG`; the caller may change them through
  /// `GG` later), M = ParAnzahl (0..24, else ERangeError), N = M + 1,
  /// MAXITER 1000, neither Levenberg-Marquardt nor the differential-equation
  /// mode.
  TSimplex(Gewichte Gewicht, int ParAnzahl);
  virtual ~TSimplex() = default;
  TSimplex(const TSimplex&) = delete;
  TSimplex& operator=(const TSimplex&) = delete;

  /// The model at t. Base: x[1] + x[2] exp(-x[3] t) when 0 < x[3] < 10000, else 0.
  virtual double fkt(const VECTOR& x, double t);
  /// Fits points 1..Anzahl of Ain by the downhill simplex, starting from
  /// Result; answers the parameters in Result, the iteration count in iter
  /// (MAXITER = not converged) and the error of the best vertex as it stood
  /// at the start of the last iteration in err. Clears the abort flag first
  /// and stops after the iteration in which it is set. Throws ERangeError
  /// when Ain or the weights hold fewer than Anzahl points.
  virtual void SIMPLEX_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err);
  /// The error of parameter vector X. Base: 100000 x the weighted mean
  /// squared residual over points 1..NN (see `scaledError`).
  virtual double Gauss_Fehler(const VECTOR& X);
  /// As SIMPLEX_Prc, by Levenberg-Marquardt (at most 10 iterations) on the
  /// points of positive weight, unweighted. A failed fit (or arguments the
  /// fitter refuses, such as no point of positive weight) keeps the start
  /// values; err is the class's own error of the answered parameters and
  /// iter the fitter's iteration count (0 when refused).
  virtual void LVM_Prc(int Anzahl, const PlotArray& Ain, Parvec& Result, int& iter, double& err);
  /// fkt(v, A[i].x).
  virtual double iFkt(const VECTOR& v, int i);

  void setMaxIter(int max) { MAXITER = max; }
  void abort() { Fabort = true; }
  bool aborted() const { return Fabort; }
  /// NN := Anzahl, A := Ain, XP := PV; answers Gauss_Fehler(PV).
  double CurrentError(int Anzahl, const PlotArray& Ain, const Parvec& PV);
  /// The first point index i >= 1 with A[i].x >= t; NN when there is none.
  int tindex(double t) const;

  int NN = 0;          ///< data points in use
  Gewichte GG;         ///< weights, element i for point i
  PlotArray A;         ///< the data points of the current run
  bool Fabort = false;
  int M = 0;           ///< number of parameters
  int N = 1;           ///< M + 1, number of simplex vertices
  int MAXITER = 1000;
  int NumPoints = 0;   ///< kept for derived fits; no operation here uses it
  bool Use_LVM = false;
  double Xmin = 0, Xmax = 0;  ///< kept for derived fits; unused here
  Parvec XP{};         ///< the parameters: start values in, result out
  bool use_dF = false; ///< evaluate fit objects through their differential equation

 protected:
  /// Checks that points 1..Anzahl and their weights exist (ERangeError).
  void checkData(int Anzahl, const PlotArray& Ain) const;
  /// Weight of point i (checked).
  double weight(int i) const;
};

}  // namespace zovo
