// The pulse-intensity calibration table.
#include "instrument/i1_par_table.h"

#include <fstream>
#include <mutex>

#include "instrument/device.h"
#include "model/par_sensor.h"
#include "platform/paths.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// The program's table, its folder and its warning (a part of the program
// state).
struct State {
  std::mutex mu;  // guards everything below
  std::optional<std::filesystem::path> folder;
  std::function<void(const std::string&)> warn;
  std::array<double, I1ParTable::kSteps + 1> table{};  // index 1..63
  bool warned = false;
};

State& state() { return programPart<State>(); }

}  // namespace

void I1ParTable::setFolder(const std::filesystem::path& folder) {
  std::lock_guard lk(state().mu);
  state().folder = folder;
}

void I1ParTable::setWarning(std::function<void(const std::string&)> warn) {
  std::lock_guard lk(state().mu);
  state().warn = std::move(warn);
}

bool I1ParTable::load() {
  State& s = state();
  std::unique_lock lk(s.mu);
  const std::filesystem::path file = (s.folder ? *s.folder : programFolder()) / kFileName;
  std::array<double, kSteps + 1> t{};
  std::ifstream in(file);
  std::string problem;
  if (!in) {
    problem = std::string(kFileName) + " not found";
  } else {
    std::string line;
    int n = 0;
    while (n < kSteps && std::getline(in, line)) {
      if (trimBlanks(line).empty()) continue;
      auto v = parseReal(line);
      if (!v) {
        problem = std::string(kFileName) + ": line " + std::to_string(n + 1) + " is no number";
        break;
      }
      t[++n] = *v;
    }
    if (problem.empty() && n < kSteps)
      problem = std::string(kFileName) + " holds " + std::to_string(n) + " of 63 numbers";
    // Every step is taken relative to step 63: a zero there makes every PAR infinite.
    if (problem.empty() && t[kSteps] == 0) problem = std::string(kFileName) + ": the reference of step 63 is 0";
  }
  if (problem.empty()) {
    s.table = t;
    s.warned = false;
    return true;
  }
  s.table.fill(-1.0);
  if (!s.warned && s.warn) {
    s.warned = true;
    auto warn = s.warn;
    lk.unlock();
    warn(problem);
  }
  return false;
}

double I1ParTable::at(int step) {
  if (step < 1 || step > kSteps) return 0;
  std::lock_guard lk(state().mu);
  return state().table[step];
}

double I1ParTable::Intstep2PAR(int step, const TVovozuzi& device) {
  TPAR_Sensor* sensor = PARSensor();
  const double p20 = sensor ? sensor->getALIntens(1, 20) : 0;
  const double c20 = device.getALstrom(20);
  const double reference = at(kSteps);
  // An actinic table whose step 20 is 0 has no light to scale by, and a
  // table that was never read has no reference: no PAR.
  if (c20 == 0 || reference == 0) return 0;
  return (p20 * 1023.0 / c20) * at(step) / reference;
}

}  // namespace zovo
