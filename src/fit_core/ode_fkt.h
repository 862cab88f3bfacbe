// Systems of ordinary differential equations solved by the Cash-Karp
// Runge-Kutta method, with the right-hand side as a virtual operation.
#pragma once

#include <span>
#include <vector>

namespace zovo {

/// One derivative request of the solver: compute `dy` (one entry per
/// equation) at `x` from `y`.
struct OdeState {
  double x = 0;
  std::span<const double> y;
  std::span<double> dy;
};

/// The differential-equation solver. Main thread.
class TOdeFkt {
 public:
  TOdeFkt() = default;
  virtual ~TOdeFkt() = default;
  TOdeFkt(const TOdeFkt&) = delete;
  TOdeFkt& operator=(const TOdeFkt&) = delete;

  /// The right-hand side: fills s.dy from s.x and s.y. The base is the test
  /// equation dy/dx = -y for one equation.
  virtual void dFkt(OdeState& s);

  /// Requests a running `solve` to stop at its next derivative request.
  void abort() { Fabort = true; }

  /// Solves `ordnung` equations from the start values y0 over the first
  /// `points` entries of x (ascending) with an absolute tolerance of 1e-5 per
  /// step, and keeps the solution in `Yout`. Answers the solver's termination
  /// type: 1 = solved, -1 = bad arguments (no equation, no point, fewer x or
  /// start values than asked for), -2 = x not strictly ordered, 0 = stopped
  /// by `abort` or by the cap of 10,000,000 derivative requests (Yout empty).
  /// Fabort is false afterwards.
  int solve(int ordnung, int points, std::span<const double> x, std::span<const double> y0);

  /// The solution at x point `index` (1-based) and equation `Ynr` (0-based);
  /// throws ERangeError outside the table.
  double Fkt(int index, int Ynr) const;

  /// The solution table: row = x point (0-based), column = equation (0-based).
  std::vector<std::vector<double>> Yout;
  bool Fabort = false;

  /// Derivative requests served by the last `solve`.
  long long requests() const { return requests_; }

 private:
  long long requests_ = 0;
};

}  // namespace zovo
