// Frames of the bench through the camera-SDK layer: the leaf's Fo and Fm
// recovered against the true values, a saturation pulse in the frames,
// pixel formats, and the same frames for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/controller_protocol.h"
#include "sim_test_support.h"

namespace zovo {
namespace {

using test::FrameCollector;
using test::SdkOverBench;

/// One delivered frame's pixels (12-bit) and its measuring-light bit.
struct Pixels {
  std::vector<uint16_t> v;
  bool ml = false;
  uint64_t id = 0;
};

Pixels unpack(const sdk::FramePtr& f) {
  Pixels p;
  uint32_t w, h, size;
  f->getWidth(w);
  f->getHeight(h);
  f->getImageSize(size);
  f->getFrameId(p.id);
  uint8_t* d;
  f->getImage(d);
  const std::string& fmt = f->content().pixelFormat;
  p.v.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.v.size(); ++i) {
    if (fmt == "Mono8") p.v[i] = d[i];
    else if (fmt == "Mono12") p.v[i] = static_cast<uint16_t>(d[2 * i] | d[2 * i + 1] << 8);
    else {
      const uint8_t* g = d + i / 2 * 3;
      p.v[i] = static_cast<uint16_t>(i % 2 == 0 ? g[0] << 4 | (g[1] & 0x0F) : g[2] << 4 | g[1] >> 4);
    }
  }
  sdk::AncillaryDataPtr a;
  if (f->getAncillaryData(a) == sdk::kSuccess) {
    const uint8_t* b;
    a->getBuffer(b);
    p.ml = (b[17] & 0x02) != 0;
  }
  return p;
}

void setFeature(const sdk::CameraPtr& cam, const char* name, auto value) {
  sdk::FeaturePtr f;
  ASSERT_EQ(cam->getFeatureByName(name, f), sdk::kSuccess) << name;
  ASSERT_EQ(f->setValue(value), sdk::kSuccess) << name;
}

/// A streaming camera in Mono12 at the reference gain, measuring light on.
struct Streaming : SdkOverBench {
  explicit Streaming(sim::BenchConfig c = {}, const char* format = "Mono12") : SdkOverBench(std::move(c)) {
    cam = openFirst();
    setFeature(cam, "PixelFormat", format);
    setFeature(cam, "Gain", 5.0);
    setFeature(cam, "ChunkModeActive", true);
    controller({224 + 1, 165, 4});
    cam->startContinuousImageAcquisition(8, frames);
  }
  ~Streaming() { cam->stopContinuousImageAcquisition(); }
  void controller(std::vector<uint8_t> bytes) {
    bench->controllerReceive(sim::Line::CameraUart, bytes.data(), bytes.size());
  }
  /// The next `n` frames (one at a time, so the buffers never run out).
  std::vector<Pixels> take(int n) {
    std::vector<Pixels> out;
    for (int i = 0; i < n; ++i) {
      bench->advanceFrames(1);
      auto f = frames->take();
      if (!f) break;
      out.push_back(unpack(f));
      cam->queueFrame(f);
    }
    return out;
  }
  sdk::CameraPtr cam;
  std::shared_ptr<FrameCollector> frames = std::make_shared<FrameCollector>();
};

/// Per pixel: measuring-light frame minus the dark frame before it, averaged over the pairs.
std::vector<double> meanDifference(const std::vector<Pixels>& f) {
  std::vector<double> sum(f.at(0).v.size(), 0.0);
  int pairs = 0;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i].ml && !f[i - 1].ml) {
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += f[i].v[k] - double(f[i - 1].v[k]);
      ++pairs;
    }
  for (auto& s : sum) s /= pairs;
  return sum;
}

double leafMean(const std::vector<double>& img, const sim::BenchTruth& t) {
  double s = 0;
  int n = 0;
  for (size_t i = 0; i < img.size(); ++i)
    if (t.leaf[i]) s += img[i], ++n;
  return s / n;
}

double leafMean(const std::vector<float>& img, const sim::BenchTruth& t) {
  return leafMean(std::vector<double>(img.begin(), img.end()), t);
}

TEST(BenchFrames, FoRecoveredFromFramesMatchesTheTrueFo) {
  Streaming s;
  const auto f = s.take(16);
  ASSERT_EQ(f.size(), 16u);
  const sim::BenchTruth t = s.bench->truth();
  ASSERT_EQ(t.width, 640u);
  const auto fo = meanDifference(f);
  EXPECT_NEAR(leafMean(fo, t) / leafMean(t.fo, t), 1.0, 0.01);
  // Pixel by pixel the difference of 8 pairs stays within the camera noise.
  double err = 0;
  for (size_t i = 0; i < fo.size(); ++i) err += (fo[i] - t.fo[i]) * (fo[i] - t.fo[i]);
  EXPECT_LT(std::sqrt(err / fo.size()), 6.0);
}

// Each head's measuring light suits its start-up settings (the flash's
// width step and the camera gain), as a real head's does. The program reads
// the camera's 12-bit counts against its full scale of 1023: there the dark
// leaf's Fm at the centre of the image lies near half of it, as near as
// lets the two steps above keep the leaf's brightest Fm below it (a step is
// a width unit, so step 3 is three times step 1, but where the head's flash
// droops). Ruvik's special pulse routine takes Fm' at step 20 and 1 dB.
TEST(BenchFrames, EachHeadsMeasuringLightSuitsItsStartUpSettings) {
  const struct {
    const char* head;
    int width;
    double gainDb, share;
  } cases[] = {{"TRILB", 4, 5, 0.52}, {"VEDA", 2, 5, 0.41}, {"RODUD", 1, 2, 0.27}, {"ZUZE", 1, 2, 0.27},
               {"RGB", 3, 9, 0.46},   {"Ruvik", 3, 9, 0.31}, {"Ruvik", 20, 1, 0.35}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.head) + " at step " + std::to_string(k.width));
    sim::BenchConfig c;
    c.controller.head = k.head;
    c.controller.rgbHead = std::string(k.head) == "RGB";  // blue from the controller's start
    Streaming s(c);
    if (c.controller.rgbHead) s.controller({64 + ctrl::rgb::kOff});  // blue, as the program starts it
    setFeature(s.cam, "Gain", k.gainDb);
    setFeature(s.cam, "ExposureTimeAbs", 20.0 * (k.width + 2));  // the program's window round the flash
    s.controller({165, uint8_t(k.width)});
    s.take(2);
    const auto fo = meanDifference(s.take(16));
    const sim::BenchTruth t = s.bench->truth();
    // The healthy leaf near the centre: Fm is Fo / (1 - 0.8) there.
    double sum = 0, truthSum = 0;
    int n = 0;
    for (uint32_t y = 200; y < 280; ++y)
      for (uint32_t x = 280; x < 360; ++x) {
        const size_t i = x + size_t(y) * t.width;
        if (t.leaf[i] && (t.fm[i] - t.fo[i]) / t.fm[i] > 0.795) sum += fo[i], truthSum += t.fo[i], ++n;
      }
    ASSERT_GT(n, 2000);
    const double fm = sum / n / 0.2;
    EXPECT_NEAR(fm / 1023, k.share, 0.03);
    // The leaf's brightest pixels two steps above (Ruvik's special routine:
    // at its own step), over the black level: the truth's Fm as the frames
    // show it (the RGB head's blue excites the leaf by a share of white).
    std::vector<double> leaf;
    for (size_t i = 0; i < fo.size(); ++i)
      if (t.leaf[i]) leaf.push_back(t.fm[i] * sum / truthSum);
    std::nth_element(leaf.begin(), leaf.begin() + ptrdiff_t(leaf.size() * 999 / 1000), leaf.end());
    const int above = k.width >= 20 ? 0 : 2;
    const sim::MeasuringHead& head = sim::fittedHead(c.controller);
    const double top =
        leaf[leaf.size() * 999 / 1000] * head.mlLight(k.width + above) / head.mlLight(k.width) + c.leaf.blackLevel;
    EXPECT_LT(top, 1000) << "Fm of the brightest pixels of the leaf, against the program's clipping at 1020";
  }
}

TEST(BenchFrames, SaturationPulseRaisesFluorescenceToFm) {
  Streaming s;
  s.take(4);
  s.controller({196, 4, 203, 254, 193});  // four cycles at intensity 1019
  const auto f = s.take(20);
  const sim::BenchTruth t = s.bench->truth();
  std::vector<double> pairMeans;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i].ml && !f[i - 1].ml) pairMeans.push_back(leafMean(meanDifference({f[i - 1], f[i]}), t));
  ASSERT_GE(pairMeans.size(), 8u);
  const double fo = leafMean(t.fo, t), fm = leafMean(t.fm, t);
  EXPECT_NEAR(pairMeans.front() / fo, 1.0, 0.03) << "before the pulse";
  const double peak = *std::max_element(pairMeans.begin(), pairMeans.end());
  EXPECT_NEAR(peak / fm, 1.0, 0.03) << "during the pulse";
  EXPECT_LT(pairMeans.back(), 0.8 * peak) << "after the pulse the centres reopen";
}

// The fluorescence standard in place of the leaf: one fluorescence over its
// face, lit by the head's light (the truth's Fo and Fm alike, no leaf),
// which a pulse does not change; the leaf waits in the dark meanwhile. On
// the Ruvik head the special pulse routine's two settings (F at step 3 and
// 9 dB, Fm' at step 20 and 1 dB) read it 0.880 to 1: the Fm normalization
// factor the program starts with.
TEST(BenchFrames, TheStandardShowsOneFluorescenceThatRuviksRoutineReadsAtTheFactor) {
  sim::BenchConfig c;
  c.controller.head = "Ruvik";
  Streaming s(c);
  s.take(4);
  s.bench->placeStandard(true);
  ASSERT_TRUE(s.bench->standardPlaced());
  const auto centre = [](const std::vector<double>& img, uint32_t width) {
    double sum = 0;
    int n = 0;
    for (uint32_t y = 200; y < 280; ++y)
      for (uint32_t x = 280; x < 360; ++x, ++n) sum += img[x + size_t(y) * width];
    return sum / n;
  };
  const auto at = [&](int step, double gainDb) {
    setFeature(s.cam, "Gain", gainDb);
    setFeature(s.cam, "ExposureTimeAbs", 20.0 * (step + 2));  // the program's window round the flash
    s.controller({165, uint8_t(step)});
    s.take(2);
    return meanDifference(s.take(16));
  };
  const std::vector<double> f = at(3, 9);
  const sim::BenchTruth t = s.bench->truth();
  EXPECT_EQ(std::count(t.leaf.begin(), t.leaf.end(), uint8_t(1)), 0) << "no leaf under the head";
  EXPECT_EQ(t.fo, t.fm) << "no variable fluorescence";
  const double shown = centre(f, t.width);
  EXPECT_NEAR(shown, centre(std::vector<double>(t.fo.begin(), t.fo.end()), t.width), 0.01 * shown);
  EXPECT_NEAR(shown / 1023, 0.31, 0.03) << "as bright as the dark leaf's Fm";

  // A pulse (four cycles at intensity 1019) leaves it as it is.
  s.controller({196, 4, 203, 254, 193});
  const auto pulse = s.take(12);
  for (size_t i = 1; i < pulse.size(); ++i) {
    if (!pulse[i].ml || pulse[i - 1].ml) continue;
    EXPECT_NEAR(centre(meanDifference({pulse[i - 1], pulse[i]}), t.width), shown, 0.03 * shown) << "pair " << i;
  }

  const double fm = centre(at(20, 1), t.width);
  EXPECT_NEAR(shown / fm, 0.880, 0.003) << "F at the routine's F settings against Fm' at its Fm' settings";

  // The leaf back, as dark-adapted as it was: the pulse did not reach it.
  s.bench->placeStandard(false);
  EXPECT_DOUBLE_EQ(s.bench->psiiState(sim::LeafModel::kHealthy).qp, 1.0);
  const sim::BenchTruth leaf = s.bench->truth();
  EXPECT_GT(std::count(leaf.leaf.begin(), leaf.leaf.end(), uint8_t(1)), 50000);
}

// A bench on a loaded machine: its frame loop stands still for a while
// right after the host asked for a pulse, while the host goes on polling the
// camera at the clock's time, and then handles the frames that fell due at
// once. Those frames show the leaf closing under the pulse as on a bench
// that keeps up. (A leaf brought ahead to the host's time met them past and
// never saw their light: the pulse's frames showed the leaf from before.)
TEST(BenchFrames, APulseReachesTheLeafAlsoWhereTheFrameLoopStalls) {
  // The leaf's F at each frame lit by the pulse, and its Fm.
  auto underThePulse = [](bool stall, double& fm) {
    sim::BenchConfig c;
    c.frameRate = 200;  // the pulse's frames lie within the stall
    Streaming s(c);
    s.take(4);
    s.bench->keepFrameTruths(true);
    if (stall) {
      const int64_t ms = s.bench->nowNs() / 1000000;
      s.bench->withFaults([&](sim::FaultPlan& f) { f.addStall({ms + 1, ms + 61}); });
    }
    s.controller({196, 4, 203, 254, 193});
    if (stall) {
      for (int i = 0; i < 10; ++i) {
        s.clock.advance(std::chrono::milliseconds(5));  // within the stall: the bench sleeps on
        s.bench->withCamera(0, [](sim::SimCamera& cam) { return cam.acquiring(); });
      }
    }
    s.take(24);
    std::vector<double> lit;
    for (const sim::Bench::FrameTruth& f : s.bench->frameTruths())
      if (f.pulsePar > 0) lit.push_back(f.healthy.f);
    fm = s.bench->truth().healthyYields.fm;
    return lit;
  };
  double fm = 0;
  const std::vector<double> keepingUp = underThePulse(false, fm);
  ASSERT_EQ(keepingUp.size(), 8u) << "four cycles";
  EXPECT_GT(keepingUp.back(), 0.95 * fm) << "the pulse closes the leaf";
  const std::vector<double> stalled = underThePulse(true, fm);
  ASSERT_EQ(stalled.size(), keepingUp.size());
  for (size_t i = 0; i < stalled.size(); ++i) EXPECT_NEAR(stalled[i], keepingUp[i], 0.01 * fm) << "lit frame " << i;
}

TEST(BenchFrames, RgbHeadColoursTheMeasuringLightOtherHeadsIgnoreIt) {
  for (const bool rgbHead : {false, true}) {
    SCOPED_TRACE(rgbHead);
    sim::BenchConfig c;
    c.controller.rgbHead = rgbHead;
    c.leaf.patchRadius = 0;  // the healthy leaf only
    Streaming s(c);
    const sim::BenchTruth t = s.bench->truth();
    // The leaf's fluorescence under each colour (command 64 + c), against
    // white; the start-up's command 64 (blue, "off") comes first.
    auto under = [&](uint8_t code) {
      s.controller({uint8_t(64 + code)});
      s.take(2);
      return leafMean(meanDifference(s.take(16)), t);
    };
    const double white = under(ctrl::rgb::kWhite);
    const std::pair<uint8_t, size_t> colours[] = {{ctrl::rgb::kRed, 0}, {ctrl::rgb::kGreen, 1}, {ctrl::rgb::kOff, 2}};
    for (const auto& [code, k] : colours)
      EXPECT_NEAR(under(code) / white, rgbHead ? c.leaf.rgbExcitation[k] : 1.0, 0.02) << int(code);
  }
}

// The absorptivity measurement's flashes as the program sends them by
// default, NIR 13 and red 25 at one gain: the head comes adjusted so that
// they read a white standard alike, and 1 - red / NIR is the leaf's
// absorptivity (with the same width the red flash would give half the red
// image, and an absorptivity too high).
TEST(BenchFrames, RedAndInfraredRemissionGiveTheAbsorptivity) {
  Streaming s;
  setFeature(s.cam, "ExposureTimeAbs", 600.0);  // the whole flash inside the exposure
  s.controller({224 + 8, 165, 13});  // infrared flashes in place of the measuring light
  s.take(2);
  const auto nir = meanDifference(s.take(16));
  s.controller({224 + 4, 165, 25});
  s.take(2);
  const auto red = meanDifference(s.take(16));
  const sim::BenchTruth t = s.bench->truth();
  double err = 0, nirSum = 0, redSum = 0, trueSum = 0;
  int n = 0;
  for (size_t i = 0; i < nir.size(); ++i)
    if (t.leaf[i] && nir[i] > 200) {
      err += std::abs(1 - red[i] / nir[i] - t.absorptivity[i]);
      nirSum += nir[i], redSum += red[i], trueSum += t.absorptivity[i];
      ++n;
    }
  ASSERT_GT(n, 10000);
  EXPECT_LT(err / n, 0.03) << "per pixel";
  EXPECT_NEAR(1 - redSum / nirSum, trueSum / n, 0.005) << "over the leaf, as over an AOI";
  EXPECT_LT(*std::max_element(nir.begin(), nir.end()), 0.8 * 1023) << "the NIR image within full scale";
}

TEST(BenchFrames, PixelFormatsCarryTheSameImage) {
  auto grab = [](const char* format) {
    Streaming s(sim::BenchConfig{}, format);
    return s.take(3)[2];
  };
  const Pixels m12 = grab("Mono12"), packed = grab("Mono12Packed"), m8 = grab("Mono8");
  ASSERT_EQ(m12.v.size(), 640u * 480);
  EXPECT_EQ(m12.v, packed.v);
  for (size_t i = 0; i < m8.v.size(); i += 97) EXPECT_EQ(m8.v[i], m12.v[i] >> 4);
}

TEST(BenchFrames, SameSeedGivesTheSameFramesAndAnotherSeedOthers) {
  auto run = [](uint64_t seed) {
    sim::BenchConfig c;
    c.seed = seed;
    Streaming s(c);
    s.controller({205, 50, 224 + 3});
    std::vector<uint16_t> all;
    for (const auto& p : s.take(6)) all.insert(all.end(), p.v.begin(), p.v.end());
    return all;
  };
  const auto a = run(11), b = run(11), c = run(12);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(BenchFrames, BinningAndRegionFollowTheFeatures) {
  Streaming s;
  s.cam->stopContinuousImageAcquisition();
  setFeature(s.cam, "BinningHorizontal", int64_t{2});
  setFeature(s.cam, "BinningVertical", int64_t{2});
  sdk::FeaturePtr w;
  s.cam->getFeatureByName("Width", w);
  int64_t width;
  w->getValue(width);
  EXPECT_EQ(width, 328) << "the image shrinks to the binned sensor";
  setFeature(s.cam, "Width", int64_t{320});
  setFeature(s.cam, "Height", int64_t{240});
  ASSERT_EQ(s.cam->startContinuousImageAcquisition(4, s.frames), sdk::kSuccess);
  const auto f = s.take(4);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].v.size(), 320u * 240);
  const sim::BenchTruth t = s.bench->truth();
  EXPECT_NEAR(leafMean(meanDifference(f), t) / leafMean(t.fo, t), 1.0, 0.02);
}

}  // namespace
}  // namespace zovo
