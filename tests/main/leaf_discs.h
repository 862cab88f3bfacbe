// Areas of interest on the simulated leaf: a disc that lies wholly in one
// population of the leaf, placed where the program's image shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "instrument/camera.h"
#include "main/program.h"
#include "model/aoi.h"
#include "model/frames.h"
#include "model/video_record_set.h"
#include "sim/bench.h"

namespace zovo::test {

// Where a bench pixel lands in the program's image: mirrored in x, in y or
// both (turned by 180 degrees).
struct Orientation {
  bool flipX = false, flipY = false;
  size_t map(uint32_t x, uint32_t y) const {
    return size_t(flipX ? kImageWidth - 1 - x : x) + size_t(flipY ? kImageHeight - 1 - y : y) * kImageWidth;
  }
};

class LeafDiscs {
 public:
  static constexpr int kDiameter = 24;

  // The pure disc of the AOI's size nearest to the centre of the pixels of
  // one population (true Fv/Fm in [lo, hi]): all its pixels lie on the leaf
  // in that population.
  static std::pair<int, int> pureDisc(const sim::BenchTruth& t, double lo, double hi) {
    auto fvfm = [&](size_t p) { return t.fm[p] > 0 ? (t.fm[p] - t.fo[p]) / t.fm[p] : 0.0; };
    auto inside = [&](size_t p) { return t.leaf[p] && fvfm(p) >= lo && fvfm(p) <= hi; };
    double cx = 0, cy = 0, n = 0;
    for (uint32_t y = 0; y < t.height; ++y)
      for (uint32_t x = 0; x < t.width; ++x)
        if (inside(size_t(x) + size_t(y) * t.width)) cx += x, cy += y, ++n;
    if (n == 0) return {-1, -1};
    cx /= n, cy /= n;
    const int r = kDiameter / 2 + 3;
    std::pair<int, int> best{-1, -1};
    double bestDistance = 1e18;
    for (int y = r; y < int(t.height) - r; y += 2)
      for (int x = r; x < int(t.width) - r; x += 2) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d >= bestDistance) continue;
        bool pure = true;
        for (int dy = -r; dy <= r && pure; ++dy)
          for (int dx = -r; dx <= r && pure; ++dx) pure = inside(size_t(x + dx) + size_t(y + dy) * t.width);
        if (pure) best = {x, y}, bestDistance = d;
      }
    return best;
  }

  // Correlates the live image with the truth to see how the image lies.
  static Orientation orientation(Program& program, const sim::BenchTruth& t) {
    FrameBuffer live;
    program.camera()->currentFrame(Frametyp::diff, live);
    Orientation best;
    double bestSum = -1;
    for (int k = 0; k < 4; ++k) {
      const Orientation o{(k & 1) != 0, (k & 2) != 0};
      double sum = 0;
      for (uint32_t y = 0; y < kImageHeight; y += 2)
        for (uint32_t x = 0; x < kImageWidth; x += 2) sum += (*live)[o.map(x, y)] * t.fo[size_t(x) + size_t(y) * t.width];
      if (sum > bestSum) bestSum = sum, best = o;
    }
    return best;
  }

  static void addCircle(Program& program, int x, int y) {
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    static_cast<TBCir&>(*c).setDiameter(kDiameter);
    c->addPoint(x, y);
    ASSERT_TRUE(program.recordSet().addRange(c));
  }

  /// A disc AOI added on the healthy leaf (Fv/Fm 0.795 to 0.805) of the
  /// dark leaf `dark`, whose image lies as `o` says; false where the leaf
  /// has no such disc.
  static bool addDiscOnTheHealthyLeaf(Program& program, const sim::BenchTruth& dark, const Orientation& o) {
    const auto healthy = pureDisc(dark, 0.795, 0.805);
    if (healthy.first < 0) return false;
    const size_t c = o.map(uint32_t(healthy.first), uint32_t(healthy.second));
    const int before = program.recordSet().Rangecount();
    addCircle(program, int(c % kImageWidth), int(c / kImageWidth));
    return program.recordSet().Rangecount() == before + 1;
  }

  /// The set's one AOI, a disc on the healthy leaf of the dark leaf `dark`.
  static bool oneAoiOnTheHealthyLeaf(Program& program, const sim::BenchTruth& dark) {
    const Orientation o = orientation(program, dark);
    program.recordSet().clearRanges();
    return addDiscOnTheHealthyLeaf(program, dark, o);
  }
};

}  // namespace zovo::test
