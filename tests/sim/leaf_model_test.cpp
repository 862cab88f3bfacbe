// The leaf: its true parameters per pixel and photosystem II answering light.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/leaf_model.h"

namespace zovo {
namespace {

using sim::LeafModel;

// Effective PSII yield as (Fm' - F) / Fm'. For example, F = 300 and Fm' = 1000 give 0.7. The next
// tests compare these values across light levels.
double yieldII(const sim::PopulationYields& y) { return (y.fmPrime - y.f) / y.fmPrime; }

TEST(LeafModel, DarkAdaptedLeafShowsFoAndSaturatesToFmUnderAPulse) {
  sim::LeafConfig cfg;
  // The last argument seeds the scene. SceneIsTheSameForTheSameSeed checks that one seed gives one
  // scene and another seed gives a different one.
  LeafModel leaf(cfg, 64, 48, 1);
  const auto dark = leaf.yields(LeafModel::kHealthy);
  EXPECT_DOUBLE_EQ(dark.f, cfg.fo);
  // Fv/Fm = (Fm - Fo) / Fm gives Fm = Fo / (1 - Fv/Fm). For example, Fo = 200 with Fv/Fm = 0.8
  // gives Fm = 1000.
  EXPECT_DOUBLE_EQ(dark.fm, cfg.fo / (1 - cfg.fvfm));
  leaf.advance(0.2, {0, 8000, 0});
  const auto pulse = leaf.yields(LeafModel::kHealthy);
  EXPECT_NEAR(pulse.f / pulse.fm, 1.0, 0.01) << "a 200 ms saturating pulse closes the centres";
  EXPECT_LT(leaf.state(LeafModel::kHealthy).npq, 0.05) << "a pulse hardly builds NPQ";
  leaf.advance(5, {});
  EXPECT_NEAR(leaf.yields(LeafModel::kHealthy).f, cfg.fo, 1.0) << "the centres reopen in the dark";
}

// A pulse closes the centres still open at once, by the hyperbolic law of
// the extended pulse's fit: a third of them at its saturation PAR, all but
// about 1 / n at n times it. Each step of a pulse's curve answers its own
// light, whatever lit before it in the same pulse; what the pulse's last
// light closed stays closed when it has run and reopens in the dark.
TEST(LeafModel, APulseClosesTheOpenCentresByTheHyperbolicLawAndWhatItClosedReopens) {
  sim::LeafConfig cfg;
  LeafModel leaf(cfg, 8, 8, 1);
  leaf.advance(600, {200, 0, 0});  // steady under actinic light
  const auto before = leaf.yields(LeafModel::kHealthy);
  const double qp = leaf.state(LeafModel::kHealthy).qp;
  ASSERT_LT(qp, 0.95);
  // Share of the centres open before the pulse that it has closed. It is 0 at the steady F and 1
  // when F reaches that step's Fm'.
  auto closed = [&](const sim::PopulationYields& y) { return (y.f - before.f) / (y.fmPrime - before.f); };
  const double k = cfg.pulseSaturationPar;
  struct Step {
    double par, share;
  } const curve[] = {{k, 1.0 / 3}, {100 * k, 0.99003}, {10 * k, 0.90263}, {k, 1.0 / 3}};
  for (const Step& s : curve) {
    leaf.advance(0.05, {200, s.par, 0, true});
    EXPECT_NEAR(closed(leaf.yields(LeafModel::kHealthy)), s.share, 1e-4) << "PAR " << s.par;
  }
  // A frame marked as inside the pulse but with no pulse light closes nothing, so F falls back
  // exactly to the steady value.
  leaf.advance(0.05, {200, 0, 0, true});
  EXPECT_NEAR(leaf.yields(LeafModel::kHealthy).f, before.f, 1e-9) << "an unlit frame inside the pulse";
  leaf.advance(0.05, {200, 100 * k, 0, true});
  // Advancing zero seconds without the pulse flag ends the pulse without reopening anything. qp
  // keeps only what the last light (100 k) left open: qp x (1 - 0.99003).
  leaf.advance(0, {200, 0, 0});
  EXPECT_NEAR(leaf.state(LeafModel::kHealthy).qp, qp * (1 - 0.99003), 1e-4) << "the pulse has run";
  leaf.advance(5, {200, 0, 0});
  EXPECT_NEAR(leaf.yields(LeafModel::kHealthy).f, before.f, 0.5) << "the centres reopened";
}

TEST(LeafModel, EffectiveYieldFallsWithActinicLight) {
  double last = 1;
  for (double par : {0.0, 50.0, 200.0, 600.0, 1500.0}) {
    LeafModel leaf(sim::LeafConfig{}, 8, 8, 1);
    // 600 s lets both NPQ and the centres settle, so each PAR is compared at steady state.
    leaf.advance(600, {par, 0, 0});  // steady state
    const double y = yieldII(leaf.yields(LeafModel::kHealthy));
    EXPECT_LT(y, last) << "PAR " << par;
    last = y;
  }
  EXPECT_LT(last, 0.25);
}

TEST(LeafModel, NpqBuildsUpOverTensOfSecondsAndRelaxesInTheDark) {
  sim::LeafConfig cfg;
  LeafModel leaf(cfg, 8, 8, 1);
  // Steady NPQ rises hyperbolically with PAR. At 1000 PAR with npqHalfPar = 1000 it would be half
  // of npqMax. After npqOnSeconds the first-order rise has reached 1 - e^-1, about 63 % of it.
  const double target = cfg.npqMax * 1000 / (1000 + cfg.npqHalfPar);
  leaf.advance(cfg.npqOnSeconds, {1000, 0, 0});
  EXPECT_NEAR(leaf.state(LeafModel::kHealthy).npq, target * (1 - std::exp(-1.0)), 1e-9);
  leaf.advance(300, {1000, 0, 0});
  EXPECT_NEAR(leaf.state(LeafModel::kHealthy).npq, target, 1e-3);
  EXPECT_LT(leaf.state(LeafModel::kStressed).npq, leaf.state(LeafModel::kHealthy).npq);
  const auto lit = leaf.yields(LeafModel::kHealthy);
  // NPQ lowers the maximal yield as Fm' = Fm / (1 + NPQ).
  EXPECT_NEAR(lit.fmPrime, lit.fm / (1 + target), 0.5);
  leaf.advance(cfg.npqOffSeconds, {});
  // In the dark NPQ decays with time constant npqOffSeconds, so about 37 % of the target is left
  // after it.
  EXPECT_NEAR(leaf.state(LeafModel::kHealthy).npq, target * std::exp(-1.0), 1e-3);
}

TEST(LeafModel, FarRedReopensTheCentresFaster) {
  auto reopened = [](double farRed) {
    LeafModel leaf(sim::LeafConfig{}, 8, 8, 1);
    leaf.advance(60, {800, 0, 0});
    // 0.3 s after 800 PAR, with only far-red or nothing, far-red must leave qp at least 0.1
    // higher.
    leaf.advance(0.3, {0, 0, farRed});
    return leaf.state(LeafModel::kHealthy).qp;
  };
  EXPECT_GT(reopened(1.0), reopened(0.0) + 0.1);
}

TEST(LeafModel, SceneHasHealthyLeafStressedPatchAndDarkBackground) {
  sim::LeafConfig cfg;
  LeafModel leaf(cfg, 640, 480, 3);
  auto fvfm = [&](uint32_t x, uint32_t y) { return 1 - leaf.trueFo(x, y) / leaf.trueFm(x, y); };
  // patchX and patchY are fractions of the scene's width and height.
  const uint32_t px = static_cast<uint32_t>(cfg.patchX * 640), py = static_cast<uint32_t>(cfg.patchY * 480);
  EXPECT_TRUE(leaf.onLeaf(320, 240));
  EXPECT_NEAR(fvfm(250, 250), cfg.fvfm, 1e-6);
  EXPECT_NEAR(fvfm(px, py), cfg.stressedFvfm, 1e-6);
  EXPECT_NEAR(leaf.trueAbsorptivity(250, 250), cfg.absorptivity, 0.04);
  EXPECT_FALSE(leaf.onLeaf(2, 2));
  EXPECT_EQ(leaf.trueFo(2, 2), 0);
  EXPECT_EQ(leaf.trueAbsorptivity(2, 2), 0);
  EXPECT_LT(leaf.trueFm(320, 240), 1000) << "full scale is 1023";
  int onLeaf = 0;
  for (uint32_t y = 0; y < 480; y += 4)
    for (uint32_t x = 0; x < 640; x += 4) onLeaf += leaf.onLeaf(x, y);
  // Every fourth pixel in each direction gives 640 x 480 / 16 = 19200 samples. Between a fifth and
  // two thirds of them must lie on the leaf.
  EXPECT_GT(onLeaf, 640 * 480 / 16 / 5);
  EXPECT_LT(onLeaf, 640 * 480 / 16 * 2 / 3);
}

TEST(LeafModel, SceneIsTheSameForTheSameSeed) {
  LeafModel a(sim::LeafConfig{}, 64, 48, 5), b(sim::LeafConfig{}, 64, 48, 5), c(sim::LeafConfig{}, 64, 48, 6);
  EXPECT_EQ(a.healthyWeight(), b.healthyWeight());
  EXPECT_NE(a.healthyWeight(), c.healthyWeight());
}

}  // namespace
}  // namespace zovo
