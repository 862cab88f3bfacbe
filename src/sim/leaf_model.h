// The sample: a leaf on a dark background with per-pixel true Fo and Fm (a
// healthy area and a stressed patch), red and near-infrared remission, and
// photosystem II kinetics that answer the light the controller gives.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/config.h"

namespace zovo::sim {

/// The light on the sample during an interval.
struct SampleLight {
  double actinicPar = 0;  ///< continuous actinic light, µmol m-2 s-1
  double pulsePar = 0;    ///< saturation or extra pulse lit
  double farRed = 0;      ///< far-red, 0 .. 1 of full intensity
  /// The controller's pulse runs: the frames it marks as the pulse's, the
  /// unlit ones among them included (the extended pulse's frames between
  /// its curve and its saturation pulse).
  bool pulseRun = false;
};

/// The state of one population of photosystems.
struct PsiiState {
  double qp = 1;   ///< fraction of open centres (before a pulse lit now closes more)
  double npq = 0;  ///< non-photochemical quenching (Fm / Fm' - 1)
};

/// Fluorescence yields of a population, in counts (camera units) at the
/// reference settings.
struct PopulationYields {
  double fo = 0, fm = 0;            ///< dark-adapted
  double foPrime = 0, fmPrime = 0;  ///< under the present NPQ
  double f = 0;                     ///< now
};

/// The measuring head's light at the point (x, y) of a sensor of this size
/// (pixel centres at +0.5), relative to the sensor's centre: it falls off
/// towards the corners, to 0.78 there.
double illumination(double x, double y, uint32_t sensorWidth, uint32_t sensorHeight);

/// Scene arrays are laid out row by row at the sensor's resolution. A pixel
/// holds a mixture of the two populations: its fluorescence is
/// healthy(x) * F_healthy + stressed(x) * F_stressed, so its true
/// Fo = healthy(x) Fo_h + stressed(x) Fo_s and likewise Fm.
class LeafModel {
 public:
  enum Population { kHealthy = 0, kStressed = 1 };

  LeafModel(const LeafConfig& config, uint32_t width, uint32_t height, uint64_t seed);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<float>& healthyWeight() const { return healthy_; }
  const std::vector<float>& stressedWeight() const { return stressed_; }
  const std::vector<float>& redRemission() const { return red_; }
  const std::vector<float>& nirRemission() const { return nir_; }
  /// The fluorescence standard in place of the leaf: the head's light on
  /// its flat face (1 at the centre).
  const std::vector<float>& standardLayer() const { return standard_; }

  /// Integrates the kinetics over `seconds` of constant `light` (exact for
  /// constant light, any step length). A pulse's light closes the centres
  /// still open at once, by the hyperbolic law of the extended pulse's fit;
  /// what the pulse's last lit light closed stays closed when the pulse has
  /// run and reopens in the dark as the centres do.
  void advance(double seconds, const SampleLight& light);
  /// Back to the dark-adapted state.
  void darkAdapt();

  const PsiiState& state(Population p) const { return state_[p]; }
  PopulationYields yields(Population p) const;

  /// True values of a pixel of the sensor grid.
  double trueFo(uint32_t x, uint32_t y) const;
  double trueFm(uint32_t x, uint32_t y) const;
  /// 1 - red / NIR remission; 0 on the background.
  double trueAbsorptivity(uint32_t x, uint32_t y) const;
  /// Whether the pixel lies on the leaf (more than half covered).
  bool onLeaf(uint32_t x, uint32_t y) const;

 private:
  struct Params {
    double fo, fm, npqMax, qpHalfPar, pulseSaturationPar;
  };
  /// The share of the open centres a pulse of this PAR closes.
  double pulseClosure(Population p, double pulsePar) const;
  void buildScene(uint64_t seed);

  LeafConfig config_;
  uint32_t width_, height_;
  Params params_[2];
  PsiiState state_[2];
  double pulsePar_ = 0;        ///< the pulse lit now
  bool inPulse_ = false;       ///< a pulse runs
  double pulseClosed_[2] = {}; ///< what its last lit light closed
  std::vector<float> healthy_, stressed_, red_, nir_, standard_;
};

}  // namespace zovo::sim
