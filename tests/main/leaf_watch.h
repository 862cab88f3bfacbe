// The simulated leaf watched while a test asks for records: its true Y(II)
// and the pulses lit on it at every frame, so that a record can be held
// against what the leaf gave just before its pulse.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/bench.h"

namespace zovo::test {

class LeafWatch {
 public:
  /// Watches one population of the leaf from now on.
  explicit LeafWatch(sim::Bench& bench, sim::LeafModel::Population population = sim::LeafModel::kHealthy)
      : bench_(bench), population_(population) {
    bench_.keepFrameTruths(true);
  }
  ~LeafWatch() { bench_.keepFrameTruths(false); }
  LeafWatch(const LeafWatch&) = delete;
  LeafWatch& operator=(const LeafWatch&) = delete;

  /// The bench's time.
  int64_t nowMs() const { return bench_.nowNs() / 1000000; }

  /// The frame time (bench ms) at which the last pulse lit before `ms`
  /// began; -1: none.
  int64_t pulseBefore(int64_t ms) const {
    int64_t start = -1;
    bool lit = false;
    for (const sim::Bench::FrameTruth& f : bench_.frameTruths()) {
      if (f.ns / 1000000 > ms) break;
      if (f.pulsePar > 0 && !lit) start = f.ns / 1000000;
      lit = f.pulsePar > 0;
    }
    return start;
  }
  /// The lowest and highest Y(II) the leaf had in the frames from `spanMs`
  /// before the pulse lit last before `ms` until that pulse: the frames a
  /// record's F is taken from lie there. {1, 0} without such a pulse.
  std::pair<double, double> yieldBeforePulse(int64_t ms, int spanMs) const {
    const int64_t pulse = pulseBefore(ms);
    double lo = 1, hi = 0;
    if (pulse < 0) return {lo, hi};
    for (const sim::Bench::FrameTruth& f : bench_.frameTruths()) {
      const int64_t t = f.ns / 1000000;
      if (t < pulse - spanMs || t >= pulse) continue;
      const sim::PopulationYields& y = population_ == sim::LeafModel::kHealthy ? f.healthy : f.stressed;
      const double yield = y.fmPrime > 0 ? (y.fmPrime - y.f) / y.fmPrime : 0.0;
      lo = std::min(lo, yield);
      hi = std::max(hi, yield);
    }
    return {lo, hi};
  }

  /// The lowest and highest Y(II) a record of the pulse lit last before
  /// `ms` can rightly have where the leaf's state moves fast (just after a
  /// light change): F from the frames `spanMs` before the pulse, Fm' from
  /// those and the pulse's own lit frames, each paired the worst way.
  std::pair<double, double> yieldAroundPulse(int64_t ms, int spanMs) const {
    const int64_t pulse = pulseBefore(ms);
    double fLo = 1e9, fHi = 0, fmLo = 1e9, fmHi = 0;
    if (pulse < 0) return {1, 0};
    for (const sim::Bench::FrameTruth& f : bench_.frameTruths()) {
      const int64_t t = f.ns / 1000000;
      if (t < pulse - spanMs) continue;
      if (t >= pulse && f.pulsePar <= 0) break;
      const sim::PopulationYields& y = population_ == sim::LeafModel::kHealthy ? f.healthy : f.stressed;
      fmLo = std::min(fmLo, y.fmPrime);
      fmHi = std::max(fmHi, y.fmPrime);
      if (t >= pulse) continue;
      fLo = std::min(fLo, y.f);
      fHi = std::max(fHi, y.f);
    }
    if (fmLo <= 0 || fHi <= 0) return {1, 0};
    return {1 - fHi / fmLo, 1 - fLo / fmHi};
  }

 private:
  sim::Bench& bench_;
  sim::LeafModel::Population population_;
};

}  // namespace zovo::test
