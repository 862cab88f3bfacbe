// Normal equations and Gaussian elimination of the linear least squares.
#include "fit/least_squares.h"

#include <cmath>

namespace zovo {

namespace {
// Pivots whose magnitude falls below this count as zero, so the elimination answers kLsqSingular
// instead of dividing by them.
constexpr double kTiny = 1e-15;
}

// The base accepts every size that passed the plain checks; a derived basis may refuse here.
uint8_t Gauss_Fit::checkBasis(int, int) const { return kLsqOk; }

uint8_t Gauss_Fit::Init(int NumPoints, const TNColumnVector& XData, int& NumTerms) {
  TheNumPoints = NumPoints;
  TheNumTerms = NumTerms;
  TheXData = XData;
  uint8_t error = kLsqOk;
  // Each failing check overwrites the one before: 1 point with 3 terms fails all three tests and
  // ends as kLsqTermsAbovePoints.
  if (NumPoints < 2) error = kLsqTooFewPoints;
  if (NumTerms < 1) error = kLsqTooFewTerms;
  if (NumTerms > NumPoints) error = kLsqTermsAbovePoints;
  // Points and terms beyond the fixed arrays, or a basis that would read
  // data the problem does not have, are refused before anything is built.
  if (error == kLsqOk && (NumPoints > kMaxLsqPoints || NumTerms > kMaxLsqTerms)) error = kLsqOutsideData;
  if (error == kLsqOk) error = checkBasis(NumPoints, NumTerms);
  // Remembered so that every later LeastSquares call answers this code at once without fitting,
  // until Init runs again.
  initError_ = error;
  if (error != kLsqOk) return error;
  TNColumnVector y{}, w{}, z{};
  double multiplier = 1, constant = 0;
  // Only the transformed x data reach the basis; the zero y vector, z and the scaling values exist
  // for Transform's signature and are dropped.
  Transform(NumPoints, TheXData, y, multiplier, constant, w, z, error);
  CreateBasisFunctions(NumPoints, NumTerms, w, Basis);
  return error;
}

void Gauss_Fit::LeastSquares(const TNColumnVector& YData, TNRowVector& Solution, TNColumnVector& YFit,
                             TNColumnVector& Residuals, double& StandardDeviation, uint8_t& Error) {
  // Cleared first, so each early return below leaves a zero solution.
  Solution = {};
  Error = initError_;
  if (Error != kLsqOk) return;
  const int np = TheNumPoints, nt = TheNumTerms;

  double multiplier = 1, constant = 0;
  TNColumnVector w{}, z{};
  // The y data are transformed on every fit; multiplier and constant feed InverseTransform and
  // TransformSolution below.
  Transform(np, TheXData, YData, multiplier, constant, w, z, Error);

  // Normal equations.
  std::array<TNRowVector, kMaxLsqTerms + 1> a{};
  TNRowVector b{};
  // Builds a = B^T B and b = B^T z; a is symmetric, so each sum fills both mirrored cells. A line
  // through x = 1, 2, 3 gives a = [[3, 6], [6, 14]].
  for (int i = 1; i <= nt; ++i) {
    for (int j = i; j <= nt; ++j) {
      double s = 0;
      for (int k = 1; k <= np; ++k) s += Basis[size_t(k)][size_t(i)] * Basis[size_t(k)][size_t(j)];
      a[size_t(i)][size_t(j)] = a[size_t(j)][size_t(i)] = s;
    }
    double s = 0;
    for (int k = 1; k <= np; ++k) s += Basis[size_t(k)][size_t(i)] * z[size_t(k)];
    b[size_t(i)] = s;
  }

  // Gaussian elimination with partial pivoting, then back substitution.
  TNRowVector x{};
  auto at = [&](int r, int c) -> double& { return a[size_t(r)][size_t(c)]; };
  // One term needs no elimination: the single normal equation is divided out directly.
  if (nt == 1) {
    if (std::fabs(at(1, 1)) < kTiny) {
      Error = kLsqSingular;
      return;
    }
    x[1] = b[1] / at(1, 1);
  } else {
    // Each column's pivot is the row from i down with the largest magnitude; that row of a and
    // entry of b swap with row i.
    for (int i = 1; i < nt; ++i) {
      int r = i;
      for (int j = i + 1; j <= nt; ++j)
        if (std::fabs(at(j, i)) > std::fabs(at(r, i))) r = j;
      if (r != i) {
        std::swap(a[size_t(r)], a[size_t(i)]);
        std::swap(b[size_t(r)], b[size_t(i)]);
      } else if (std::fabs(at(i, i)) < kTiny) {
        Error = kLsqSingular;
        return;
      }
      for (int j = i + 1; j <= nt; ++j) {
        if (std::fabs(at(j, i)) <= kTiny) continue;
        const double factor = -at(j, i) / at(i, i);
        for (int c = 1; c <= nt; ++c) at(j, c) += factor * at(i, c);
        b[size_t(j)] += factor * b[size_t(i)];
      }
    }
    // The loop above stops before the last pivot, which back substitution divides by.
    if (std::fabs(at(nt, nt)) < kTiny) {
      Error = kLsqSingular;
      return;
    }
    for (int i = nt; i >= 1; --i) {
      double s = b[size_t(i)];
      for (int c = i + 1; c <= nt; ++c) s -= at(i, c) * x[size_t(c)];
      x[size_t(i)] = s / at(i, i);
    }
  }

  // Fitted values are built in transformed space and mapped back before the residual, fit minus
  // data, is taken.
  double squares = 0;
  for (int i = 1; i <= np; ++i) {
    double f = 0;
    for (int j = 1; j <= nt; ++j) f += x[size_t(j)] * Basis[size_t(i)][size_t(j)];
    InverseTransform(multiplier, constant, f);
    YFit[size_t(i)] = f;
    Residuals[size_t(i)] = f - YData[size_t(i)];
    squares += Residuals[size_t(i)] * Residuals[size_t(i)];
  }
  // np - nt degrees of freedom; as many terms as points leaves none and reports 0. Three points on
  // a line: sqrt(squares / 1).
  StandardDeviation = np == nt ? 0 : std::sqrt(squares / (np - nt));
  TransformSolution(nt, x, multiplier, constant, Solution);
}

void Gauss_Fit::DoFitting(const TNColumnVector& YData, TNRowVector& Solution) {
  LeastSquares(YData, Solution, LastYFit, LastResiduals, LastStandardDeviation, LastError);
}

void Gauss_Fit::changeBasisFunction(int N, const TNColumnVector& newBasis) {
  if (N < 1 || N > TheNumTerms || N > kMaxLsqTerms) return;
  for (int i = 1; i <= TheNumPoints && i <= kMaxLsqPoints; ++i) Basis[size_t(i)][size_t(N)] = newBasis[size_t(i)];
}

void Gauss_Fit::Transform(int, const TNColumnVector& XData, const TNColumnVector& YData, double&, double&,
                          TNColumnVector& WData, TNColumnVector& ZData, uint8_t&) {
  WData = XData;
  ZData = YData;
}

void Gauss_Fit::InverseTransform(double, double, double&) {}

void Gauss_Fit::CreateBasisFunctions(int, int&, const TNColumnVector&, TNmatrix&) {}

void Gauss_Fit::TransformSolution(int, const TNRowVector& OldSolution, double, double, TNRowVector& NewSolution) {
  NewSolution = OldSolution;
}

void Polynom_LSQ::CreateBasisFunctions(int NumPoints, int& NumTerms, const TNColumnVector& XData,
                                       TNmatrix& TheBasis) {
  // Column 1 is 1 and each further column multiplies the one before by x: x = 2 with three terms
  // gives 1, 2, 4.
  for (int i = 1; i <= NumPoints; ++i) {
    TheBasis[size_t(i)][1] = 1;
    for (int j = 2; j <= NumTerms; ++j)
      TheBasis[size_t(i)][size_t(j)] = XData[size_t(i)] * TheBasis[size_t(i)][size_t(j - 1)];
  }
}

void Regression_LSQ::Init(int NumPoints, const TNColumnVector& XData) {
  // A local count because Init takes it by reference; the error code stays in initError_ and the
  // next fit answers it.
  int terms = 2;
  Gauss_Fit::Init(NumPoints, XData, terms);
}

}  // namespace zovo
