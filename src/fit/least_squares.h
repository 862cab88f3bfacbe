// General linear least squares: a model that is a sum of basis functions,
// fitted through the normal equations by Gaussian elimination with partial
// pivoting, with fitted values, residuals and the standard deviation.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zovo {

constexpr int kMaxLsqPoints = 64;
constexpr int kMaxLsqTerms = 10;

/// One value per data point, positions 1..64 (position 0 unused).
using TNColumnVector = std::array<double, kMaxLsqPoints + 1>;
/// One value per term, positions 1..10 (position 0 unused).
using TNRowVector = std::array<double, kMaxLsqTerms + 1>;
/// [point 1..64][term 1..10].
using TNmatrix = std::array<TNRowVector, kMaxLsqPoints + 1>;

/// Error codes of the least-squares fits.
enum : uint8_t {
  kLsqOk = 0,
  kLsqTooFewPoints = 1,   ///< fewer than 2 points
  kLsqTooFewTerms = 2,    ///< fewer than 1 term
  kLsqTermsAbovePoints = 3,
  kLsqSingular = 4,       ///< the normal equations are singular
  kLsqOutsideData = 5,    ///< more than 64 points or 10 terms, or a basis that needs data the problem lacks
};

/// The framework: data transform, basis and back-transform are virtual. One
/// object carries the x data and the basis of one problem and fits any
/// number of y vectors. Main thread.
class Gauss_Fit {
 public:
  Gauss_Fit() = default;
  virtual ~Gauss_Fit() = default;

  /// Stores the counts and the x data, checks the sizes (the last failing
  /// check of 1, 2, 3 wins; 5 for a problem beyond the fixed arrays), and,
  /// when they are fine, transforms the x data and builds the basis. May be
  /// called again for new x data. Answers the error code.
  uint8_t Init(int NumPoints, const TNColumnVector& XData, int& NumTerms);

  /// Fits YData[1..NumPoints]. On an error (from Init or a singular system)
  /// Solution is 0 and the other outputs are left as they were.
  void LeastSquares(const TNColumnVector& YData, TNRowVector& Solution, TNColumnVector& YFit,
                    TNColumnVector& Residuals, double& StandardDeviation, uint8_t& Error);
  /// LeastSquares keeping the by-products in this fitter (LastError ...).
  void DoFitting(const TNColumnVector& YData, TNRowVector& Solution);
  /// Column N (1..TheNumTerms) of the basis := newBasis[1..TheNumPoints];
  /// other N are ignored.
  void changeBasisFunction(int N, const TNColumnVector& newBasis);

  /// Base: WData := XData, ZData := YData.
  virtual void Transform(int NumPoints, const TNColumnVector& XData, const TNColumnVector& YData,
                         double& Multiplier, double& Constant, TNColumnVector& WData, TNColumnVector& ZData,
                         uint8_t& Error);
  /// Base: nothing.
  virtual void InverseTransform(double Multiplier, double Constant, double& YFit);
  /// Base: nothing.
  virtual void CreateBasisFunctions(int NumPoints, int& NumTerms, const TNColumnVector& XData, TNmatrix& TheBasis);
  /// Base: NewSolution := OldSolution.
  virtual void TransformSolution(int NumTerms, const TNRowVector& OldSolution, double Multiplier, double Constant,
                                 TNRowVector& NewSolution);
  virtual std::string ModuleName() const { return "undefined Funktion"; }

  int TheNumPoints = 0;
  int TheNumTerms = 0;
  TNmatrix Basis{};
  TNColumnVector TheXData{};

  /// By-products of the last DoFitting.
  uint8_t LastError = 0;
  double LastStandardDeviation = 0;
  TNColumnVector LastResiduals{};
  TNColumnVector LastYFit{};

 protected:
  /// A further size check of a derived basis (kLsqOk when it can be built).
  virtual uint8_t checkBasis(int NumPoints, int NumTerms) const;

 private:
  uint8_t initError_ = kLsqTooFewPoints;  // no problem set yet
};

/// Powers of x: x^0 .. x^(NumTerms - 1).
class Polynom_LSQ : public Gauss_Fit {
 public:
  void CreateBasisFunctions(int NumPoints, int& NumTerms, const TNColumnVector& XData, TNmatrix& TheBasis) override;
  std::string ModuleName() const override { return "Polynom Regression"; }
};

/// The straight line: Solution[1] intercept, Solution[2] slope.
class Regression_LSQ : public Polynom_LSQ {
 public:
  using Gauss_Fit::Init;
  /// Init with two terms (the error code is not passed on; a later fit
  /// answers it).
  void Init(int NumPoints, const TNColumnVector& XData);
  std::string ModuleName() const override { return "Lineare Regression"; }
};

}  // namespace zovo
