// The leaf scene and its photosystem II kinetics.
#include "sim/leaf_model.h"

#include <algorithm>
#include <cmath>

#include "sim/random.h"

namespace zovo::sim {

namespace {

constexpr double kPi = 3.141592653589793;
/// Rate at which closed centres reopen in the dark (1/s).
constexpr double kReopenRate = 2.0;
/// Closure under continuous light grows steeper than the light: the
/// plastoquinone pool runs full under strong light.
constexpr double kClosureExponent = 1.6;

/// The hyperbolic law of the extended pulse's fit (connectivity d = 3): the
/// share of the open centres closed at u = PAR / saturation PAR, from u / 4
/// in weak light to 1 - 1 / u in strong light. Written so that weak light
/// loses no digits.
double hyperbolicClosure(double u) {
  if (!(u > 0)) return 0;
  constexpr double d = 3;
  const double g = (1 - 1 / d - 1 / u - 1 / (d * u)) / 2;
  const double r = std::sqrt(g * g + 1 / d);
  return g >= 0 ? g + r : (1 / d) / (r - g);
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// Smooth value noise in -1..1 on a coarse grid, bilinearly interpolated.
class ValueNoise {
 public:
  ValueNoise(uint32_t w, uint32_t h, uint32_t cell, uint64_t seed) : cell_(cell) {
    gw_ = w / cell + 2;
    gh_ = h / cell + 2;
    Rng rng(seed, 7);
    grid_.resize(static_cast<size_t>(gw_) * gh_);
    for (auto& g : grid_) g = static_cast<float>(rng.uniform() * 2 - 1);
  }
  double at(double x, double y) const {
    const double gx = x / cell_, gy = y / cell_;
    const auto ix = static_cast<uint32_t>(gx), iy = static_cast<uint32_t>(gy);
    const double fx = smoothstep(0, 1, gx - ix), fy = smoothstep(0, 1, gy - iy);
    auto g = [&](uint32_t a, uint32_t b) { return grid_[std::min(b, gh_ - 1) * gw_ + std::min(a, gw_ - 1)]; };
    const double top = g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx;
    const double bottom = g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }

 private:
  uint32_t cell_, gw_, gh_;
  std::vector<float> grid_;
};

}  // namespace

double illumination(double x, double y, uint32_t sensorWidth, uint32_t sensorHeight) {
  const double cx = sensorWidth / 2.0, cy = sensorHeight / 2.0;
  const double dx = x - cx, dy = y - cy;
  return 1 - 0.22 * (dx * dx + dy * dy) / (cx * cx + cy * cy);
}

LeafModel::LeafModel(const LeafConfig& config, uint32_t width, uint32_t height, uint64_t seed)
    : config_(config), width_(width), height_(height) {
  params_[kHealthy] = {config.fo, config.fo / (1 - config.fvfm), config.npqMax, config.qpHalfPar,
                       config.pulseSaturationPar};
  params_[kStressed] = {config.stressedFo, config.stressedFo / (1 - config.stressedFvfm), config.stressedNpqMax,
                        config.stressedQpHalfPar, config.stressedPulseSaturationPar};
  buildScene(seed);
}

void LeafModel::buildScene(uint64_t seed) {
  const size_t n = static_cast<size_t>(width_) * height_;
  healthy_.assign(n, 0);
  stressed_.assign(n, 0);
  red_.assign(n, 0);
  nir_.assign(n, 0);
  standard_.assign(n, 0);
  // Geometry in the units of the shorter side, centred, the leaf axis turned by 12 degrees.
  const double unit = std::min(width_, height_);
  const double cx = width_ / 2.0, cy = height_ / 2.0;
  const double halfLength = config_.leafLength * width_ / 2;
  const double halfWidth = config_.leafWidth * height_ / 2;
  const double angle = 12 * kPi / 180, ca = std::cos(angle), sa = std::sin(angle);
  const double px = config_.patchX * width_, py = config_.patchY * height_;
  const double pr = config_.patchRadius * unit;
  const double pixel = unit / 480.0;  // edges stay about one working-image pixel wide
  ValueNoise texture(width_, height_, std::max<uint32_t>(8, static_cast<uint32_t>(12 * pixel)), seed);
  ValueNoise fine(width_, height_, std::max<uint32_t>(2, static_cast<uint32_t>(3 * pixel)), seed + 1);

  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) {
      const size_t i = static_cast<size_t>(y) * width_ + x;
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double along = dx * ca + dy * sa;   // along the axis
      const double across = -dx * sa + dy * ca; // across it
      const double s = (along + halfLength) / (2 * halfLength);
      double coverage = 0;
      if (s > 0 && s < 1) {
        const double hw = halfWidth * std::pow(std::sin(kPi * s), 0.75) * (1 - 0.25 * s);
        coverage = std::clamp((hw - std::abs(across)) / pixel + 0.5, 0.0, 1.0);
      }
      const double lit = illumination(x + 0.5, y + 0.5, width_, height_);
      standard_[i] = static_cast<float>(lit);
      const double background = config_.backgroundRemission * lit;
      if (coverage <= 0) {
        red_[i] = nir_[i] = static_cast<float>(background);
        continue;
      }
      const double midrib = 1 - 0.3 * std::exp(-across * across / (2 * 2.0 * pixel * 2.0 * pixel));
      const double brightness =
          lit * midrib * (1 + 0.06 * texture.at(x, y) + 0.02 * fine.at(x, y)) * coverage;
      const double r = std::hypot(x + 0.5 - px, y + 0.5 - py);
      const double w = pr > 0 ? 1 - smoothstep(0.8 * pr, 1.2 * pr, r) : 0;
      healthy_[i] = static_cast<float>(brightness * (1 - w));
      stressed_[i] = static_cast<float>(brightness * w);
      const double absorptivity = config_.absorptivity * (1 - w) + config_.stressedAbsorptivity * w;
      const double leafNir = config_.nirRemission * lit * (1 + 0.03 * texture.at(y, x));
      nir_[i] = static_cast<float>(leafNir * coverage + background * (1 - coverage));
      red_[i] = static_cast<float>(leafNir * (1 - absorptivity) * coverage + background * (1 - coverage));
    }
  }
}

double LeafModel::pulseClosure(Population p, double pulsePar) const {
  return hyperbolicClosure(pulsePar / params_[p].pulseSaturationPar);
}

void LeafModel::advance(double seconds, const SampleLight& light) {
  // A pulse closes the open centres within a millisecond or so: while it
  // lights, the centres open before it are closed by its law at once, and
  // each of its steps answers its own light alone. When it has run, what
  // its last light closed stays closed, and reopens as the centres do.
  const bool pulse = light.pulseRun || light.pulsePar > 0;
  if (inPulse_ && !pulse)
    for (int p = 0; p < 2; ++p) {
      state_[p].qp *= 1 - pulseClosed_[p];
      pulseClosed_[p] = 0;
    }
  inPulse_ = pulse;
  pulsePar_ = light.pulsePar;
  if (light.pulsePar > 0)
    for (int p = 0; p < 2; ++p) pulseClosed_[p] = pulseClosure(Population(p), light.pulsePar);
  if (seconds <= 0) return;
  // Continuous light closes centres as the pool behind them fills.
  const double par = light.actinicPar;
  for (int p = 0; p < 2; ++p) {
    PsiiState& s = state_[p];
    const double ko = kReopenRate * (1 + 2 * light.farRed);
    const double kc = kReopenRate * std::pow(par / params_[p].qpHalfPar, kClosureExponent);
    const double qpTarget = ko / (ko + kc);
    s.qp = qpTarget + (s.qp - qpTarget) * std::exp(-(ko + kc) * seconds);
    // NPQ needs a lasting proton gradient: the continuous light drives it, a
    // pulse of a fraction of a second does not.
    const double npqTarget =
        params_[p].npqMax * light.actinicPar / (light.actinicPar + config_.npqHalfPar);
    const double tau = npqTarget > s.npq ? config_.npqOnSeconds : config_.npqOffSeconds;
    s.npq = npqTarget + (s.npq - npqTarget) * std::exp(-seconds / tau);
  }
}

void LeafModel::darkAdapt() {
  state_[kHealthy] = PsiiState{};
  state_[kStressed] = PsiiState{};
  pulsePar_ = 0;
  inPulse_ = false;
  pulseClosed_[kHealthy] = pulseClosed_[kStressed] = 0;
}

PopulationYields LeafModel::yields(Population p) const {
  const Params& q = params_[p];
  const PsiiState& s = state_[p];
  PopulationYields y;
  y.fo = q.fo;
  y.fm = q.fm;
  y.fmPrime = q.fm / (1 + s.npq);
  y.foPrime = q.fo * q.fm / (q.fm + s.npq * q.fo);
  const double open = s.qp * (1 - pulseClosure(p, pulsePar_));
  y.f = y.fmPrime - open * (y.fmPrime - y.foPrime);
  return y;
}

double LeafModel::trueFo(uint32_t x, uint32_t y) const {
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return healthy_[i] * params_[kHealthy].fo + stressed_[i] * params_[kStressed].fo;
}

double LeafModel::trueFm(uint32_t x, uint32_t y) const {
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return healthy_[i] * params_[kHealthy].fm + stressed_[i] * params_[kStressed].fm;
}

double LeafModel::trueAbsorptivity(uint32_t x, uint32_t y) const {
  const size_t i = static_cast<size_t>(y) * width_ + x;
  if (healthy_[i] + stressed_[i] <= 0 || nir_[i] <= 0) return 0;
  return 1.0 - red_[i] / nir_[i];
}

bool LeafModel::onLeaf(uint32_t x, uint32_t y) const {
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return healthy_[i] + stressed_[i] > 0.3f;
}

}  // namespace zovo::sim
