// The Cash-Karp solver loop over ALGLIB's reverse-communication interface.
#include "fit_core/ode_fkt.h"

#include <diffequations.h>

#include "platform/numerics.h"

namespace zovo {

namespace {
constexpr long long kMaxRequests = 10'000'000;
constexpr double kStepTolerance = 1e-5;
}  // namespace

void TOdeFkt::dFkt(OdeState& s) {
  // Only the first equation gets a derivative, dy[0] = -y[0]; for y[0] = 2 it writes -2, and any
  // further entries of dy stay as the solver left them. Empty spans are skipped.
  if (!s.y.empty() && !s.dy.empty()) s.dy[0] = -s.y[0];
}

int TOdeFkt::solve(int ordnung, int points, std::span<const double> x, std::span<const double> y0) {
  // The table and the request count are cleared before the arguments are checked, so a refused
  // call leaves both empty.
  Yout.clear();
  requests_ = 0;
  int termination = -1;
  // ALGLIB refuses bad arguments by throwing; the caller gets -1 as from
  // the solver's own argument check.
  if (ordnung >= 1 && points >= 1 && x.size() >= size_t(points) && y0.size() >= size_t(ordnung)) {
    try {
      alglib::real_1d_array ay, ax;
      ay.setcontent(ordnung, y0.data());
      ax.setcontent(points, x.data());
      alglib::odesolverstate state;
      // An initial step of 0.0 leaves the choice of the first step to the solver.
      alglib::odesolverrkck(ay, ordnung, ax, points, kStepTolerance, 0.0, state);
      while (alglib::odesolveriteration(state)) {
        if (!state.needdy) continue;
        // The spans look straight into the solver's own arrays, so dFkt writes the derivative in
        // place.
        OdeState s{state.x, {state.y.getcontent(), size_t(ordnung)},
                   {state.dy.getcontent(), size_t(ordnung)}};
        dFkt(s);
        // The request is served before the count and the abort flag are tested, so the loop only
        // breaks after a full derivative.
        if (++requests_ > kMaxRequests || Fabort) break;
      }
      alglib::ae_int_t m = 0;
      alglib::real_1d_array xtbl;
      alglib::real_2d_array ytbl;
      alglib::odesolverreport rep;
      alglib::odesolverresults(state, m, xtbl, ytbl, rep);
      termination = int(rep.terminationtype);
      if (termination > 0) {
        // Rows are filled only for a positive termination type; otherwise Yout stays empty from
        // the start of the call.
        Yout.assign(size_t(m), std::vector<double>(size_t(ordnung)));
        for (alglib::ae_int_t i = 0; i < m; ++i)
          for (int j = 0; j < ordnung; ++j) Yout[size_t(i)][size_t(j)] = ytbl[i][j];
      }
    } catch (const alglib::ap_error&) {
      termination = -1;
    }
  }
  // The flag is cleared on every exit, including refused arguments and caught exceptions.
  Fabort = false;
  return termination;
}

double TOdeFkt::Fkt(int index, int Ynr) const {
  // For example, index 1 reads row 0; index 0, an index past the last row, or Ynr outside that row
  // throws.
  if (index < 1 || size_t(index) > Yout.size() || Ynr < 0 || size_t(Ynr) >= Yout[size_t(index) - 1].size())
    throw ERangeError("ODE solution index out of range");
  return Yout[size_t(index) - 1][size_t(Ynr)];
}

}  // namespace zovo
