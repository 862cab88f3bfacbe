// Parameter images: edge values of each routine and an independent check of
// the whole set against the published formulas on random pixel fields.
#include "instrument/param_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;
using test::uniformFrame;

class ParamImagesTest : public ::testing::Test {};

TEST_F(ParamImagesTest, NPQEdges) {
  struct Case {
    int fs, fm, fmp, expected;
  };
  // At 1023: t2 = 8, t5 = 20, t25 = 100.
  for (const Case c : {Case{1023, 1000, 500, 256},   // NPQ 1 -> 255.75
                       Case{1023, 508, 500, 0},      // Fm - Fm' = t2
                       Case{1023, 509, 500, 5},      // 9/500 x 1023/4 = 4.6
                       Case{1023, 101, 20, 1023},    // Fm' <= t5, Fm > t25
                       Case{1023, 100, 20, 0},       // Fm' <= t5, Fm <= t25
                       Case{1023, 300, 600, 0},      // Fm' above Fm
                       Case{65535, 65535, 1281, 65535}}) {  // NPQ 50 at large full scale
    setFullScale(c.fs);
    FrameBuffer fm = uniformFrame(c.fm), fmp = uniformFrame(c.fmp), dst = newFrame();
    calcNPQImage(fm.get(), fmp.get(), dst.get());
    EXPECT_EQ(at(*dst, 3, 4), c.expected) << c.fs << " " << c.fm << " " << c.fmp;
  }
  setFullScale(1023);
  FrameBuffer fm = uniformFrame(500), dst = uniformFrame(7);
  calcNPQImage(fm.get(), nullptr, dst.get());  // no Fm' frame
  EXPECT_TRUE(isEmptyFrame(dst.get()));
}

TEST_F(ParamImagesTest, YNPQIsTheRestOfTheEnergy) {
  FrameBuffer y = uniformFrame(600), yno = uniformFrame(300), dst = newFrame();
  calcYNPQImage(y.get(), yno.get(), dst.get());
  EXPECT_EQ(at(*dst, 0, 0), 123);
  *yno = *uniformFrame(500);
  calcYNPQImage(y.get(), yno.get(), dst.get());
  EXPECT_EQ(at(*dst, 0, 0), 0);
}

TEST_F(ParamImagesTest, AbsorptivityEdges) {
  struct Case {
    int red, nir, expected;
  };
  for (const Case c : {Case{100, 400, 767}, Case{0, 400, 0}, Case{400, 400, 0}, Case{500, 400, 0},
                       Case{10, 15, 0}, Case{10, 16, 384}}) {
    FrameBuffer red = uniformFrame(c.red), nir = uniformFrame(c.nir), dst = uniformFrame(3);
    at(*red, 0, 0) = 1;  // the red frame is never empty
    calcAbsorptivityImage(red.get(), nir.get(), dst.get());
    EXPECT_EQ(at(*dst, 9, 9), c.expected) << c.red << "/" << c.nir;
  }
  FrameBuffer nir = uniformFrame(400), dst = uniformFrame(3);
  calcAbsorptivityImage(newFrame().get(), nir.get(), dst.get());  // empty red frame
  EXPECT_TRUE(isEmptyFrame(dst.get()));
}

TEST_F(ParamImagesTest, ETRIsScaledByTheLimitAndSaturates) {
  struct Case {
    int y, a;
    double par, limit;
    int expected;
  };
  for (const Case c : {Case{1023, 1023, 100, 50, 1023},  // ETR 50 = the limit
                       Case{512, 818, 200, 50, 819},     // 0.5 x 0.8 x 200 / 2 = 40.0
                       Case{1023, 1023, 100, 0.5, 65535},  // 102,300 saturates
                       Case{1023, 1023, 100, 0, 0}, Case{1023, 1023, 100, -5, 0},
                       Case{0, 1023, 100, 50, 0}, Case{1023, 0, 100, 50, 0},
                       Case{1023, 1023, -100, 50, 0}}) {
    FrameBuffer y = uniformFrame(c.y), a = uniformFrame(c.a), dst = uniformFrame(1);
    calcETRImage(c.par, y.get(), a.get(), dst.get(), c.limit);
    EXPECT_EQ(at(*dst, 1, 1), c.expected) << c.y << " " << c.a << " " << c.par << " " << c.limit;
  }
  FrameBuffer y = uniformFrame(1);
  EXPECT_THROW(calcETRImage(std::nan(""), y.get(), y.get(), y.get(), 50), ERangeError);
}

TEST_F(ParamImagesTest, InhibitionAgainstAReferenceYield) {
  FrameBuffer y = test::frameOf([](int x, int) { return x == 0 ? 409 : (x == 1 ? 818 : 900); });
  FrameBuffer dst = newFrame();
  calcInhibitionImage(y.get(), dst.get(), 0.8);  // a = 818
  EXPECT_EQ(at(*dst, 0, 0), 512);  // 409/818 x 1023 = 511.5, ties to even
  EXPECT_EQ(at(*dst, 1, 0), 0);
  EXPECT_EQ(at(*dst, 2, 0), 0);
  calcInhibitionImage(y.get(), dst.get(), 0.0);
  EXPECT_TRUE(isEmptyFrame(dst.get()));
  EXPECT_THROW(calcInhibitionImage(y.get(), dst.get(), std::nan("")), ERangeError);
}

struct Quenching {
  FrameBuffer foStr = newFrame(), qN = newFrame(), qP = newFrame(), qL = newFrame(),
              yNO = newFrame(), npq = newFrame(), yII = newFrame(), yNPQ = newFrame();
  void compute(const Bildfeld* Fo, const Bildfeld* Fm, const Bildfeld* F, const Bildfeld* Fmp) {
    calcNPQImage(Fm, Fmp, npq.get());
    calcQuenchingImages({.Fo = Fo, .Fm = Fm, .F = F, .Fmp = Fmp, .NPQ = npq.get()},
                        {.FoStr = foStr.get(), .qN = qN.get(), .qP = qP.get(), .qL = qL.get(), .YNO = yNO.get()});
    calcYieldImage(nullptr, F, Fmp, yII.get());
    calcYNPQImage(yII.get(), yNO.get(), yNPQ.get());
  }
};

TEST_F(ParamImagesTest, QuenchingEdges) {
  Quenching q;
  // Fo = 0 with bright Fm and Fm': Y(NO) = 0.
  FrameBuffer fo = uniformFrame(0), fm = uniformFrame(800), f = uniformFrame(300),
              fmp = uniformFrame(600);
  q.compute(fo.get(), fm.get(), f.get(), fmp.get());
  EXPECT_EQ(at(*q.yNO, 5, 5), 0);
  // Dark Fm (not above t12 = 48): Y(NO) full, the coefficients 0.
  FrameBuffer dark = uniformFrame(48);
  q.compute(fo.get(), dark.get(), f.get(), fmp.get());
  EXPECT_EQ(at(*q.yNO, 5, 5), 1023);
  EXPECT_EQ(at(*q.qN, 5, 5), 0);
  EXPECT_EQ(at(*q.qP, 5, 5), 0);
  // Missing Fo: all five outputs cleared.
  *q.yNO = *uniformFrame(9);
  q.compute(nullptr, fm.get(), f.get(), fmp.get());
  for (const FrameBuffer* img : {&q.yNO, &q.qN, &q.qP, &q.qL, &q.foStr})
    EXPECT_TRUE(isEmptyFrame(img->get()));
}

TEST_F(ParamImagesTest, QPCountsFullForTheDarkAdaptedPairOnly) {
  // Fm - Fo = 5 <= t2: qP is full only when Fm' is the Fm frame itself.
  FrameBuffer fo = uniformFrame(200), fm = uniformFrame(205), f = uniformFrame(200);
  FrameBuffer copy = uniformFrame(205), qP = newFrame();
  calcQuenchingImages({.Fo = fo.get(), .Fm = fm.get(), .F = f.get(), .Fmp = fm.get()}, {.qP = qP.get()});
  EXPECT_EQ(at(*qP, 7, 7), 1023);
  calcQuenchingImages({.Fo = fo.get(), .Fm = fm.get(), .F = f.get(), .Fmp = copy.get()}, {.qP = qP.get()});
  EXPECT_EQ(at(*qP, 7, 7), 0);
}

// Random but plausible leaves: Fo < Fm, Fm' between Fo and Fm (clearly below Fm), F between the
// calculated Fo' and Fm'. With Oxborough and Baker's Fo', Kramer's Y(NO) is
// F/Fm and Y(NPQ) is F/Fm' - F/Fm; every coefficient follows its formula.
// Y(NO) is built from the rounded NPQ image and the rounded Fo', whose errors
// it amplifies by up to (Fm/Fo - 1); hence a few counts of tolerance there.
TEST_F(ParamImagesTest, WholeSetAgreesWithThePublishedFormulas) {
  for (int fs : {1023, 4095}) {
    setFullScale(fs);
    std::mt19937 rng(static_cast<uint32_t>(fs));
    std::uniform_real_distribution<double> u(0, 1);
    FrameBuffer Fo = newFrame(), Fm = newFrame(), F = newFrame(), Fmp = newFrame();
    for (size_t i = 0; i < kImagePixels; ++i) {
      const double fm = fs * (0.3 + 0.6 * u(rng));
      const double fo = fm * (0.15 + 0.15 * u(rng));
      const double fmp = fo + (fm - fo) * (0.4 + 0.5 * u(rng));
      const double foStr = fo / ((fm - fo) / fm + fo / fmp);
      const double f = foStr + (fmp - foStr) * (0.1 + 0.8 * u(rng));
      (*Fo)[i] = uint16_t(fo), (*Fm)[i] = uint16_t(fm), (*F)[i] = uint16_t(f);
      (*Fmp)[i] = uint16_t(fmp);
    }
    Quenching q;
    q.compute(Fo.get(), Fm.get(), F.get(), Fmp.get());
    const int t2 = fullScaleThreshold(2);
    const double kRounding = 0.5 + 1e-9;  // rounding, give or take the order of operations
    for (size_t i = 0; i < kImagePixels; i += 37) {
      const double fo = (*Fo)[i], fm = (*Fm)[i], f = (*F)[i], fmp = (*Fmp)[i];
      const double foStr = fo / ((fm - fo) / fm + fo / fmp);
      SCOPED_TRACE(testing::Message() << "FS " << fs << " Fo " << fo << " Fm " << fm << " F " << f
                                      << " Fm' " << fmp);
      ASSERT_NEAR((*q.foStr)[i], foStr, kRounding);
      const double fos = (*q.foStr)[i];  // the coefficients use the stored Fo'
      if (fmp - fos <= t2 || fmp - f <= t2) continue;
      ASSERT_NEAR((*q.npq)[i], (fm - fmp) / fmp * fs / 4, kRounding);
      ASSERT_NEAR((*q.qN)[i], (1 - (fmp - fos) / (fm - fo)) * fs, kRounding);
      const double qp = (fmp - f) / (fmp - fos);
      ASSERT_NEAR((*q.qP)[i], std::min(qp, 1.0) * fs, kRounding);
      ASSERT_NEAR((*q.qL)[i], std::min(qp, 1.0) * std::min(fos / f, 1.0) * fs, kRounding);
      ASSERT_NEAR((*q.yII)[i], (fmp - f) / fmp * fs, kRounding);
      ASSERT_NEAR((*q.yNO)[i], f / fm * fs, 3.5);
      ASSERT_NEAR((*q.yNPQ)[i], (f / fmp - f / fm) * fs, 4.0);
    }
  }
}

// ---- The images of a record made together.

// The twelve images, each in a frame of its own.
struct RecordImages {
  FrameBuffer f[12];
  RecordImages() {
    for (FrameBuffer& b : f) b = uniformFrame(0xABCD);  // every pixel must be written
  }
  void reset() {
    for (FrameBuffer& b : f) std::fill_n(b->begin(), kImagePixels, uint16_t{0xABCD});
  }
  RecordImageOutputs outputs() {
    return {f[0].get(), f[1].get(), f[2].get(), f[3].get(), f[4].get(), f[5].get(),
            f[6].get(), f[7].get(), f[8].get(), f[9].get(), f[10].get(), f[11].get()};
  }
};
constexpr const char* kImageNames[12] = {"FvFm", "Y(II)", "NPQ", "Fo'", "qN", "qP", "qL",
                                         "Y(NO)", "Y(NPQ)", "absorptivity", "ETR", "inhibition"};

// The routines one image at a time.
void imageByImage(const RecordImageInputs& in, RecordImages& images) {
  const RecordImageOutputs o = images.outputs();
  calcYieldImage(in.mask, in.Fo, in.Fm, o.FvFm);
  calcYieldImage(in.mask, in.F, in.Fmp, o.YII);
  calcNPQImage(in.Fm, in.Fmp, o.NPQ);
  calcQuenchingImages({.Fo = in.Fo, .Fm = in.Fm, .F = in.F, .Fmp = in.Fmp, .NPQ = o.NPQ},
                      {.FoStr = o.FoStr, .qN = o.qN, .qP = o.qP, .qL = o.qL, .YNO = o.YNO});
  calcYNPQImage(o.YII, o.YNO, o.YNPQ);
  calcAbsorptivityImage(in.red, in.NIR, o.absorptivity);
  calcETRImage(in.PAR, o.YII, in.A ? in.A : o.absorptivity, o.ETR, in.psLimit);
  calcInhibitionImage(o.YII, o.inhibition, in.Yref);
}

TEST_F(ParamImagesTest, TheImagesOfARecordTogetherAreTheImagesOneAtATime) {
  std::mt19937 rng(7);
  // A leaf with noise, its edges and the dark background, as a pulse leaves them.
  const auto leaf = [&](double inside, double outside, double noise) {
    std::normal_distribution<double> n(0, noise);
    return test::frameOf([&](int x, int y) {
      const double dx = (x - 320) / 250.0, dy = (y - 240) / 190.0;
      return int(std::clamp((dx * dx + dy * dy < 1 ? inside : outside) + n(rng), 0.0, 1023.0));
    });
  };
  FrameBuffer fo = leaf(150, 10, 6), fm = leaf(750, 12, 6), f = leaf(280, 11, 6), fmp = leaf(480, 12, 6),
              red = leaf(120, 300, 6), nir = leaf(700, 320, 6);
  // Values around every threshold, the whole 16-bit range, saturation.
  FrameBuffer lowA = test::randomFrame(rng, 0, 40), lowB = test::randomFrame(rng, 0, 40),
              lowC = test::randomFrame(rng, 0, 40), lowD = test::randomFrame(rng, 0, 40);
  FrameBuffer wideA = test::randomFrame(rng, 0, 65535), wideB = test::randomFrame(rng, 0, 65535),
              wideC = test::randomFrame(rng, 0, 65535), wideD = test::randomFrame(rng, 0, 65535);
  FrameBuffer tenA = test::randomFrame(rng, 0, 1023), tenB = test::randomFrame(rng, 0, 1023),
              tenC = test::randomFrame(rng, 0, 1023), tenD = test::randomFrame(rng, 0, 1023);
  FrameBuffer saturated = test::randomFrame(rng, 1010, 1023), full = uniformFrame(65535), zero = newFrame();
  // A mask around t12 at full scale 65535 (3072), where the 3 x 3 sums come
  // near the largest threshold.
  FrameBuffer maskAtT12 = test::randomFrame(rng, 2000, 4200);
  // Every pair of values below 554 (a varying fastest), and every quadruple
  // of 23 values, where the quotients meet their ties and the thresholds.
  const auto sweep = [](const std::function<int(int)>& value) {
    return test::frameOf([&](int x, int y) { return value(x + y * kImageWidth); });
  };
  const auto pairA = [](int i) { return i % 554; };
  const auto pairB = [](int i) { return std::min(i / 554, 553); };
  FrameBuffer pa = sweep(pairA), pb = sweep(pairB), pThird = sweep([&](int i) { return pairB(i) / 3; }),
              pMean = sweep([&](int i) { return (pairA(i) + pairB(i)) / 2; });
  const auto quad = [](int i, int k) { return i / int(std::pow(23, k)) % 23; };
  FrameBuffer q0 = sweep([&](int i) { return quad(i, 0); }), q1 = sweep([&](int i) { return quad(i, 1); }),
              q2 = sweep([&](int i) { return quad(i, 2); }), q3 = sweep([&](int i) { return quad(i, 3); });
  FrameBuffer qFo = sweep([&](int i) { return 4 * quad(i, 0); }), qFm = sweep([&](int i) { return 40 + 9 * quad(i, 1); }),
              qF = sweep([&](int i) { return 5 * quad(i, 2); }), qFmp = sweep([&](int i) { return 15 + 12 * quad(i, 3); });
  // Fo = Fm under a saturated Fm': Fo' comes out at exactly FS, where it is
  // Fo (as is Fo' not below FS).
  FrameBuffer ramp = sweep([](int i) { return i % 1024; }), atFullScale = uniformFrame(1023);
  // Random leaves and random values over the 12-bit range.
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> fmValues(kImagePixels), foValues(kImagePixels), fmpValues(kImagePixels);
  for (size_t i = 0; i < kImagePixels; ++i) {
    fmValues[i] = 4095 * (0.2 + 0.8 * unit(rng));
    foValues[i] = fmValues[i] * (0.1 + 0.3 * unit(rng));
    fmpValues[i] = foValues[i] + (fmValues[i] - foValues[i]) * (0.2 + 0.8 * unit(rng));
  }
  const auto px = [&](const std::vector<double>& v) { return sweep([&](int i) { return int(v[size_t(i)]); }); };
  FrameBuffer rFm = px(fmValues), rFo = px(foValues), rFmp = px(fmpValues),
              rF = sweep([&](int i) { return int(foValues[size_t(i)] + (fmpValues[size_t(i)] - foValues[size_t(i)]) * unit(rng)); });
  FrameBuffer twelveA = test::randomFrame(rng, 0, 4095), twelveB = test::randomFrame(rng, 0, 4095),
              twelveC = test::randomFrame(rng, 0, 4095), twelveD = test::randomFrame(rng, 0, 4095);
  // Masks: dark at the centre (ignored), half dark, the leaf.
  FrameBuffer centreDark = test::frameOf([](int x, int y) { return std::abs(x - 320) < 3 && std::abs(y - 240) < 3 ? 0 : 900; });
  FrameBuffer halfDark = test::frameOf([](int x, int y) { return (x / 7 + y / 5) % 2 ? 30 : 600; });

  struct Case {
    const char* name;
    RecordImageInputs in;
    int fs = 1023;
  };
  const Case cases[] = {
      {"leaf", {fm.get(), fo.get(), fm.get(), f.get(), fmp.get(), red.get(), nir.get(), nullptr, 300, 50, 0.75}},
      {"leaf, dark-adapted pair", {fm.get(), fo.get(), fm.get(), fo.get(), fm.get(), red.get(), nir.get(), nullptr, 300, 50, 0.75}},
      {"leaf, absorptivity given", {halfDark.get(), fo.get(), fm.get(), f.get(), fmp.get(), nullptr, nullptr, red.get(), 1200, 7, 0.5}},
      {"around the thresholds", {lowA.get(), lowA.get(), lowB.get(), lowC.get(), lowD.get(), lowC.get(), lowD.get(), nullptr, 100, 20, 0.02}},
      {"16-bit values", {wideA.get(), wideA.get(), wideB.get(), wideC.get(), wideD.get(), wideC.get(), wideD.get(), nullptr, 2000, 0.5, 0.9}},
      {"16-bit values at full scale 65535, mask around t12", {maskAtT12.get(), wideA.get(), wideB.get(), wideC.get(), wideD.get(), wideC.get(), wideD.get(), nullptr, 2000, 0.001, 0.3}, 65535},
      {"16-bit values at full scale 65535", {nullptr, wideA.get(), wideB.get(), wideC.get(), wideD.get(), wideC.get(), wideD.get(), nullptr, 2000, 0.001, 0.3}, 65535},
      {"10-bit values, mask dark at the centre", {centreDark.get(), tenA.get(), tenB.get(), tenC.get(), tenD.get(), tenA.get(), tenB.get(), nullptr, 500, 100, 0.6}},
      {"saturated Fm and Fm'", {saturated.get(), tenA.get(), saturated.get(), tenB.get(), full.get(), tenC.get(), full.get(), nullptr, 300, 50, 0.75}},
      {"zero frames", {zero.get(), zero.get(), zero.get(), zero.get(), zero.get(), zero.get(), zero.get(), nullptr, 300, 50, 0.75}},
      {"missing frames, no limit, no reference", {nullptr, fo.get(), nullptr, nullptr, fmp.get(), nullptr, nir.get(), nullptr, 300, 0, 0}},
      {"no Fo", {fm.get(), nullptr, fm.get(), f.get(), fmp.get(), zero.get(), nir.get(), nullptr, -5, 50, 0.75}},
      {"every pair below 554: yields, absorptivity", {nullptr, pa.get(), pb.get(), pa.get(), pb.get(), pa.get(), pb.get(), nullptr, 1023, 4, 0.5}},
      {"every pair below 554: NPQ and the coefficients", {pb.get(), pThird.get(), pa.get(), pMean.get(), pb.get(), pb.get(), pa.get(), nullptr, 300, 50, 0.37}},
      {"every pair below 554, dark-adapted pair", {nullptr, pThird.get(), pb.get(), pMean.get(), pb.get(), pa.get(), pb.get(), nullptr, 300, 50, 0.37}},
      {"every pair below 554 at full scale 4095", {nullptr, pThird.get(), pa.get(), pMean.get(), pb.get(), pa.get(), pb.get(), nullptr, 4095, 1, 0.61}, 4095},
      {"every pair below 554 at full scale 255", {nullptr, pThird.get(), pa.get(), pMean.get(), pb.get(), pa.get(), pb.get(), nullptr, 127.5, 1, 0.5}, 255},
      // ETR = Y A / 4 at full scale 255: ties of its own.
      {"every quadruple below 23 at full scale 255", {q1.get(), q0.get(), q1.get(), q2.get(), q3.get(), q2.get(), q3.get(), nullptr, 127.5, 1, 0.05}, 255},
      {"every quadruple below 23 at full scale 255, dark-adapted pair", {nullptr, q0.get(), q1.get(), q2.get(), q1.get(), q0.get(), q1.get(), nullptr, 127.5, 1, 0.05}, 255},
      {"Fo = Fm, saturated Fm'", {nullptr, ramp.get(), ramp.get(), pa.get(), atFullScale.get(), nullptr, nullptr, nullptr, 300, 50, 0.5}},
      {"quadruples across the thresholds", {qFm.get(), qFo.get(), qFm.get(), qF.get(), qFmp.get(), qF.get(), qFmp.get(), nullptr, 100, 20, 0.3}},
      {"12-bit leaves", {rFm.get(), rFo.get(), rFm.get(), rF.get(), rFmp.get(), rFo.get(), rFm.get(), nullptr, 1000, 30, 0.8}, 4095},
      {"12-bit values", {twelveA.get(), twelveA.get(), twelveB.get(), twelveC.get(), twelveD.get(), twelveC.get(), twelveD.get(), nullptr, 700, 30, 0.7}, 4095},
      {"12-bit values at full scale 1023", {nullptr, twelveA.get(), twelveB.get(), twelveC.get(), twelveD.get(), twelveC.get(), twelveD.get(), nullptr, 700, 30, 0.7}},
  };
  // Every build of the loop this processor runs (the portable one always),
  // on one thread, and the best of them in bands of rows on 4 threads.
  struct Build {
    RecordImagesBuild build;
    unsigned threads;
    const char* name;
  };
  std::vector<Build> builds;
  for (const Build& b : {Build{RecordImagesBuild::Portable, 1, "portable"}, Build{RecordImagesBuild::AVX2, 1, "AVX2"},
                         Build{RecordImagesBuild::AVX512, 1, "AVX-512"}})
    if (runsRecordImagesBuild(b.build)) builds.push_back(b);
  builds.push_back({builds.back().build, 4, "the best build on 4 threads"});
  RecordImages oneByOne, together;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setFullScale(c.fs);
    imageByImage(c.in, oneByOne);
    for (const Build& b : builds) {
      SCOPED_TRACE(b.name);
      together.reset();
      calcRecordImagesWith(b.build, c.in, together.outputs(), b.threads);
      for (size_t k = 0; k < 12; ++k) {
        size_t differing = 0, first = 0;
        for (size_t p = kImagePixels; p-- > 0;)
          if ((*oneByOne.f[k])[p] != (*together.f[k])[p]) ++differing, first = p;
        EXPECT_EQ(differing, 0u) << kImageNames[k] << ", first at pixel " << first << ": "
                                 << (*oneByOne.f[k])[first] << " one at a time, " << (*together.f[k])[first]
                                 << " together";
      }
    }
  }
  setFullScale(1023);
}

// Passes from several threads at once share the helper threads (one pass
// at a time; the others run on their own thread), and every one of them
// gives every pixel.
TEST_F(ParamImagesTest, TheImagesOfRecordsMadeOnSeveralThreadsAtOnceAreWhole) {
  std::mt19937 rng(11);
  FrameBuffer fo = test::randomFrame(rng, 50, 200), fm = test::randomFrame(rng, 400, 1000),
              f = test::randomFrame(rng, 100, 400), fmp = test::randomFrame(rng, 200, 700),
              red = test::randomFrame(rng, 0, 600), nir = test::randomFrame(rng, 300, 1023);
  const RecordImageInputs in{.mask = fm.get(), .Fo = fo.get(), .Fm = fm.get(), .F = f.get(), .Fmp = fmp.get(),
                             .red = red.get(), .NIR = nir.get(), .PAR = 250, .psLimit = 40, .Yref = 0.7};
  RecordImages expected;
  imageByImage(in, expected);
  constexpr int kCallers = 3, kPasses = 8;
  std::vector<RecordImages> images(kCallers);
  std::vector<int> wrong(kCallers, 0);
  {
    std::vector<std::jthread> callers;
    for (int k = 0; k < kCallers; ++k)
      callers.emplace_back([&, k] {
        for (int pass = 0; pass < kPasses; ++pass) {
          images[size_t(k)].reset();
          calcRecordImages(in, images[size_t(k)].outputs());
          for (size_t i = 0; i < 12; ++i)
            wrong[size_t(k)] += !std::equal(expected.f[i]->begin(), expected.f[i]->begin() + kImagePixels,
                                            images[size_t(k)].f[i]->begin());
        }
      });
  }
  for (int k = 0; k < kCallers; ++k) EXPECT_EQ(wrong[size_t(k)], 0) << "caller " << k;
}

TEST_F(ParamImagesTest, TheImagesOfARecordStoreOnlyWhatIsAskedForAndNothingOnAnError) {
  std::mt19937 rng(3);
  FrameBuffer fo = test::randomFrame(rng, 50, 200), fm = test::randomFrame(rng, 400, 1000),
              f = test::randomFrame(rng, 100, 400), fmp = test::randomFrame(rng, 200, 700),
              chl = test::randomFrame(rng, 0, 1023);
  const RecordImageInputs in{.mask = fm.get(), .Fo = fo.get(), .Fm = fm.get(), .F = f.get(), .Fmp = fmp.get(),
                             .A = chl.get(), .PAR = 250, .psLimit = 40};
  // The camera's images after a pulse without a measured Fm: Y(II) and ETR,
  // which need nothing else stored.
  RecordImages all, some;
  imageByImage(in, all);
  calcRecordImages(in, {.YII = some.f[1].get(), .ETR = some.f[10].get()});
  const FrameBuffer unwrittenFrame = uniformFrame(0xABCD);
  for (size_t k = 0; k < 12; ++k) {
    const bool asked = k == 1 || k == 10;
    const Bildfeld& expected = asked ? *all.f[k] : *unwrittenFrame;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + kImagePixels, some.f[k]->begin())) << kImageNames[k];
  }
  // An output that is an input, a PAR that is no number, a reference yield
  // that is none: refused before anything is written.
  RecordImages untouched;
  const auto unwritten = [&] {
    for (const FrameBuffer& b : untouched.f)
      if (std::any_of(b->begin(), b->begin() + kImagePixels, [](uint16_t v) { return v != 0xABCD; })) return false;
    return true;
  };
  RecordImageOutputs intoF = untouched.outputs();
  intoF.qP = f.get();
  EXPECT_THROW(calcRecordImages(in, intoF), std::invalid_argument);
  RecordImageInputs badPar = in;
  badPar.PAR = std::nan("");
  EXPECT_THROW(calcRecordImages(badPar, untouched.outputs()), ERangeError);
  RecordImageInputs badRef = in;
  badRef.Yref = INFINITY;
  EXPECT_THROW(calcRecordImages(badRef, untouched.outputs()), ERangeError);
  EXPECT_TRUE(unwritten());
}

}  // namespace
}  // namespace zovo
