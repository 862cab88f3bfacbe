// Areas of interest: point entry, rasterization, means, masks and drawing.
#include "model/aoi.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <clocale>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dib_canvas.h"
#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;

// An empty fixture: each test builds its own shapes, frames and bitmaps, so no state is set up
// here.
class AoiTest : public ::testing::Test {};

// Builds a default-constructed shape and feeds it the points in the order given, each through
// addPoint. For TBPoly that alone does not close the outline; the caller still has to call finish
// and add one more point.
template <typename T>
std::unique_ptr<T> shape(std::initializer_list<std::pair<int, int>> pts) {
  auto a = std::make_unique<T>();
  for (auto [x, y] : pts) a->addPoint(x, y);
  return a;
}

// Every (x, y) the runs take for the statistics (X1..X2).
std::set<std::pair<int, int>> pixelsOf(const TBereich& b) {
  // A set, so a pixel named by two runs is kept once. X2 is taken as inclusive, as the statistics
  // read it.
  std::set<std::pair<int, int>> s;
  for (const ThLine& r : b.lines())
    for (int x = r.X1; x <= r.X2; ++x) s.insert({x, r.Y});
  return s;
}

TEST_F(AoiTest, RectangleRunsIncludeTheRightOutlineOnly) {
  auto rect = shape<TBRec>({{10, 20}, {15, 30}});
  // Corners (10, 20) and (15, 30) give rows 21..28 and columns 11..14, so 8 runs of 4 pixels: 32
  // in all.
  ASSERT_EQ(rect->lines().size(), 8u);
  for (int y = 21; y <= 28; ++y) EXPECT_EQ(rect->lines()[size_t(y - 21)], (ThLine{y, 11, 14}));
  EXPECT_EQ(rect->Count(), 32);
  FrameBuffer f = newFrame();
  at(*f, 14, 25) = 320;  // right outline column: counted
  at(*f, 12, 20) = 999;  // top outline row: not counted
  at(*f, 12, 29) = 999;  // bottom outline row: not counted
  // Only the 320 at (14, 25) lies in the runs, so the mean is 320 / 32 = 10. Any 999 counted would
  // raise it.
  EXPECT_DOUBLE_EQ(rect->getBildfeldMean(f.get()), 10.0);
  EXPECT_TRUE(rect->isInside(14, 28));
  EXPECT_FALSE(rect->isInside(15, 28));
  EXPECT_FALSE(rect->isInside(12, 29));
}

TEST_F(AoiTest, RectangleCornersKeepThreePixelsApart) {
  struct Case {
    std::pair<int, int> first, second, storedFirst, storedSecond;
  };
  // A second corner closer than 3 pixels to the first on an axis is pushed to 3 apart, away from
  // the first: 101 becomes 103, 98 becomes 97, and an equal point becomes (103, 103). The first
  // corner is held the same way against (0, 0): 1 becomes 3 and -2 becomes -3.
  for (const Case& c : {Case{{100, 100}, {101, 150}, {100, 100}, {103, 150}},
                        Case{{100, 100}, {98, 150}, {100, 100}, {97, 150}},
                        Case{{100, 100}, {150, 102}, {100, 100}, {150, 103}},
                        Case{{100, 100}, {100, 100}, {100, 100}, {103, 103}},
                        Case{{1, 50}, {40, 90}, {3, 50}, {40, 90}},      // compared with (0, 0)
                        Case{{-2, 50}, {40, 90}, {-3, 50}, {40, 90}}}) {
    auto rect = shape<TBRec>({c.first, c.second});
    EXPECT_EQ(rect->getPointX(1), c.storedFirst.first);
    EXPECT_EQ(rect->getPointY(1), c.storedFirst.second);
    EXPECT_EQ(rect->getPointX(2), c.storedSecond.first);
    EXPECT_EQ(rect->getPointY(2), c.storedSecond.second);
  }
  // While the mouse moves, the moving corner obeys the same rule.
  TBRec r;
  r.addPoint(100, 100);
  int x = 101, y = 160;
  // replace takes the coordinates by reference and writes back the adjusted value, so the caller
  // sees 103 rather than 101.
  r.replace(x, y);
  EXPECT_EQ(x, 103);
}

TEST_F(AoiTest, CircleFromItsCentre) {
  TBCir c;
  c.addPoint(100, 100);
  // A single click at the centre (100, 100) stores (80, 100) and (120, 120), yet minY is 80. The
  // stored points are therefore not the bounding box.
  EXPECT_EQ(c.getPointX(1), 80);
  EXPECT_EQ(c.getPointY(1), 100);
  EXPECT_EQ(c.getPointX(2), 120);
  EXPECT_EQ(c.getPointY(2), 120);
  EXPECT_EQ(c.minY(), 80);
  EXPECT_EQ(c.maxY(), 120);
  // The outline covers 80..119 both ways; the runs lie inside it.
  Dib8 dib(640, 480);
  dib.setGreyPalette();
  c.drawOnDIB(dib, -1, false);
  // Start from an empty box (min above the image, max below it) and grow it over every white
  // pixel.
  int x0 = 640, x1 = -1, y0 = 480, y1 = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (dib.pixel(x, y) == 255) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_EQ(x0, 80);
  EXPECT_EQ(x1, 119);
  EXPECT_EQ(y0, 80);
  EXPECT_EQ(y1, 119);
  // The runs lie strictly inside the drawn outline, so X1 > 80 and Y falls in 81..118.
  for (const ThLine& r : c.lines()) {
    EXPECT_GT(r.X1, 80);
    EXPECT_LE(r.X2, 119);
    EXPECT_GT(r.Y, 80);
    EXPECT_LT(r.Y, 119);
  }
  // Its area: between the discs of radius 18 and 20.
  EXPECT_GT(c.Count(), std::numbers::pi * 18 * 18);
  EXPECT_LT(c.Count(), std::numbers::pi * 20 * 20);
  // A second click moves it.
  int cx = 300, cy = 200;
  // Clicking again moves the circle so that it is centred on (300, 200): its first x becomes 300 −
  // 20 = 280.
  c.replace(cx, cy);
  EXPECT_EQ(c.getPointX(1), 280);
  EXPECT_TRUE(c.isInside(300, 200));
  EXPECT_FALSE(c.isInside(100, 100));
}

TEST_F(AoiTest, EllipseIsSymmetricAboutItsAxisRow) {
  // Corners (100, 200) and (180, 230) give y bounds 170..230, centred on row 200. The half-axes
  // are about 40 by 30, so the area falls between π·38·28 ≈ 3343 and π·40·30 ≈ 3770.
  auto e = shape<TBEli>({{100, 200}, {180, 230}});
  EXPECT_EQ(e->minY(), 170);
  EXPECT_EQ(e->maxY(), 230);
  EXPECT_GT(e->Count(), std::numbers::pi * 38 * 28);
  EXPECT_LT(e->Count(), std::numbers::pi * 40 * 30);
  EXPECT_TRUE(e->isInside(140, 200));
  EXPECT_TRUE(e->isInside(140, 172));
  EXPECT_FALSE(e->isInside(102, 172));
  const std::set<std::pair<int, int>> px = pixelsOf(*e);
  // Row y mirrors to 399 − y, so the axis lies between rows 199 and 200. For example, row 170
  // pairs with 229.
  for (auto [x, y] : px) EXPECT_TRUE(px.count({x, 2 * 200 - y - 1})) << x << "," << y;
}

TEST_F(AoiTest, CircleSizeSteps) {
  TBCir c;
  c.addPoint(200, 200);
  std::vector<int> down;
  for (int i = 0; i < 5; ++i) c.decrease(), down.push_back(c.diameter());
  // The size shrinks 10, 7, 4, 3, 2 and then stays at 2, its floor. Increasing climbs back by the
  // same steps.
  EXPECT_EQ(down, (std::vector<int>{7, 4, 3, 2, 2}));
  std::vector<int> up;
  for (int i = 0; i < 4; ++i) c.increase(), up.push_back(c.diameter());
  EXPECT_EQ(up, (std::vector<int>{3, 4, 7, 10}));
  EXPECT_EQ(defaultDiameter(), 10);
  c.increase();
  // defaultDiameter is kept outside this circle, and an increase moves it too: 10 becomes 13.
  // Later code in the same process sees the new value.
  EXPECT_EQ(defaultDiameter(), 13);
  EXPECT_EQ((c.getPointX(1) + c.getPointX(2)) / 2, 200);  // still around its centre
  EXPECT_EQ(c.getPointY(1), 200);
}

// Even-odd rule at the pixel centre (x + 0.5, y + 0.5).
bool insideEvenOdd(const std::vector<std::pair<int, int>>& poly, int x, int y) {
  // Casts a ray to the right of the pixel centre and flips the result at each edge it crosses. The
  // half-open test (yi > py) != (yj > py) counts a vertex once and skips horizontal edges, so yj −
  // yi is never zero in the division. j starts at the last index, which closes the polygon.
  const double px = x + 0.5, py = y + 0.5;
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > py) != (yj > py) && px < xi + (py - yi) * double(xj - xi) / double(yj - yi)) in = !in;
  }
  return in;
}

TEST_F(AoiTest, ConcavePolygonFollowsTheEvenOddRule) {
  const std::vector<std::pair<int, int>> star = {{100, 50},  {120, 110}, {180, 110}, {130, 140},
                                                 {150, 200}, {100, 160}, {50, 200},  {70, 140},
                                                 {20, 110},  {80, 110}};
  TBPoly p;
  // With only two points, finish is ignored.
  for (size_t i = 0; i < 2; ++i) p.addPoint(star[i].first, star[i].second);
  p.finish();
  EXPECT_FALSE(p.isFinished());  // two points cannot be finished
  for (size_t i = 2; i < star.size() - 1; ++i) p.addPoint(star[i].first, star[i].second);
  // No runs exist until the outline is closed.
  EXPECT_TRUE(p.lines().empty());
  p.finish();
  EXPECT_TRUE(p.isFinished());
  // After finish, the next addPoint adds the last vertex, closes the outline and builds the runs.
  p.addPoint(star.back().first, star.back().second);  // closes and rasterizes
  ASSERT_FALSE(p.lines().empty());

  // The outline as the canvas draws it, to tell outline from interior.
  Dib8 outline(640, 480);
  for (size_t i = 0; i < star.size(); ++i) {
    const auto [ax, ay] = star[i];
    const auto [bx, by] = star[(i + 1) % star.size()];
    outline.line(ax, ay, bx, by, 1);
  }
  std::set<std::pair<int, int>> interior;
  int rowsWithTwoRuns = 0;
  std::map<int, int> runsPerRow;
  for (const ThLine& r : p.lines()) {
    ++runsPerRow[r.Y];
    // Runs are read here as half-open, X1 up to but not including X2, unlike pixelsOf. This set
    // must equal the even-odd interior less the outline pixels exactly.
    for (int x = r.X1; x < r.X2; ++x) interior.insert({x, r.Y});
  }
  for (auto [y, n] : runsPerRow) rowsWithTwoRuns += n > 1;
  // The star's points give rows that two separate runs cross.
  EXPECT_GT(rowsWithTwoRuns, 10);
  for (int y = 40; y < 210; ++y)
    for (int x = 10; x < 190; ++x) {
      const bool expected = insideEvenOdd(star, x, y) && outline.pixel(x, y) == 0;
      ASSERT_EQ(interior.count({x, y}) == 1, expected) << x << "," << y;
    }
}

TEST_F(AoiTest, AoiWithoutPointsOrRuns) {
  TBereich b;
  // An empty area reports inverted bounds, min 32000 and max 0, so any point added narrows them.
  EXPECT_EQ(b.minX(), 32000);
  EXPECT_EQ(b.maxX(), 0);
  EXPECT_EQ(b.minY(), 32000);
  EXPECT_EQ(b.maxY(), 0);
  TBRec r;
  r.loadFromStream({});
  EXPECT_TRUE(r.lines().empty());
  EXPECT_FALSE(r.isInside(0, 0));
  FrameBuffer f = test::uniformFrame(7);
  // With no runs, the mean is 0 rather than a division by zero.
  EXPECT_EQ(r.getBildfeldMean(f.get()), 0.0);
  auto rect = shape<TBRec>({{10, 20}, {15, 30}});
  EXPECT_EQ(rect->getBildfeldMean(nullptr), 0.0);
  // Point indices start at 1. Past the last point, 0 is returned; index 0 throws.
  EXPECT_EQ(rect->getPointX(3), 0);
  EXPECT_THROW(rect->getPointX(0), ERangeError);
}

TEST_F(AoiTest, MeansSumInSixtyFourBitsOverTheWholeImage) {
  // Corners one pixel outside the image cover all 640 × 480 = 307200 pixels. At 65535 each, the
  // sum is about 2.0e10, past the 32-bit range.
  auto all = shape<TBRec>({{-1, -1}, {641, 481}});
  EXPECT_EQ(all->Count(), int32_t(kImagePixels));
  FrameBuffer f = test::uniformFrame(65535);
  EXPECT_DOUBLE_EQ(all->getBildfeldMean(f.get()), 65535.0);
  Dib8 dib(640, 480);
  dib.fill(255);
  // A full 8-bit value of 255 reads as 1023 here.
  EXPECT_DOUBLE_EQ(all->getDIBMean(dib), 1023.0);
}

// Several images in one walk over the runs give each image's own mean, with
// a mask as without, for full frames and working frames alike.
TEST_F(AoiTest, MeansOfSeveralImagesInOneWalk) {
  // The same circle serves both passes. Once calcMask has run, its mask stays for the rest of the
  // loop.
  auto circle = shape<TBCir>({{320, 240}});
  const FrameBuffer a = test::frameOf([](int x, int y) { return (x * 31 + y * 17) % 1024; });
  const FrameBuffer b = test::frameOf([](int x, int y) { return 65535 - (x ^ y); });
  const SharedWorkingFrame w = workingCopy(a.get());
  // The mean as a plain sum over the AOI's pixels, apart from the routine.
  const auto plainMean = [&](const Bildfeld& f, const TBereich& runs) {
    double sum = 0, n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (runs.isInside(x, y)) sum += at(f, x, y), ++n;
    return sum / n;
  };
  for (const bool masked : {false, true}) {
    if (masked) circle->calcMask(a.get(), 200);
    const TBereich& runs = masked ? *circle->getMask() : *circle;
    // Ten entries exceed one batch of eight, so a second batch runs. The nullptr slot gets a mean
    // of 0, and the working copy w gives the same mean as its source a.
    const uint16_t* images[] = {a->data(), nullptr, b->data(), w->data(), a->data(), b->data(), a->data(),
                                b->data(), w->data(), a->data()};  // more than one batch
    double means[10];
    // The second argument is the length of each image in words. Runs that reach past it are
    // refused.
    circle->getMeans(images, kWorkingFrameWords, means);
    for (int k : {0, 4, 6, 9}) EXPECT_DOUBLE_EQ(means[k], plainMean(*a, runs)) << k;
    for (int k : {2, 5, 7}) EXPECT_DOUBLE_EQ(means[k], plainMean(*b, runs)) << k;
    EXPECT_EQ(means[1], 0.0);
    EXPECT_EQ(means[3], means[0]);
    EXPECT_EQ(circle->getBildfeldMean(w.get()), means[0]);
    EXPECT_EQ(circle->getBildfeldMean(a.get()), means[0]);
  }
  // A run beyond the image given is a range error.
  auto low = shape<TBRec>({{10, 470}, {20, 479}});
  double m;
  const uint16_t* image = a->data();
  EXPECT_NO_THROW(low->getMeans({&image, 1}, kWorkingFrameWords, &m));
  // Only 640 × 470 words are allowed, but the rectangle's runs lie in rows 471..478, beyond that.
  EXPECT_THROW(low->getMeans({&image, 1}, 640 * 470, &m), ERangeError);
}

// 16-bit images of the working size whose first pixel follows and whose
// last pixel precedes an unreadable page: a sum that reads a pixel outside
// its image ends the test.
class GuardedImages {
 public:
  // The static_assert makes the image end exactly at a page boundary. A read one word past the
  // last pixel then hits the guard page rather than slack.
  static constexpr size_t kPage = 4096, kBytes = kImagePixels * sizeof(uint16_t);
  static_assert(kBytes % kPage == 0);
  explicit GuardedImages(size_t n) {
    for (size_t k = 0; k < n; ++k) {
      // Each image gets its own mapping: one guard page, the image, then another guard page.
      void* m = mmap(nullptr, kBytes + 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) throw std::bad_alloc();
      char* base = static_cast<char*>(m);
      mprotect(base, kPage, PROT_NONE);
      mprotect(base + kPage + kBytes, kPage, PROT_NONE);
      maps_.push_back(base);
      images_.push_back(reinterpret_cast<uint16_t*>(base + kPage));
    }
  }
  ~GuardedImages() {
    for (char* m : maps_) munmap(m, kBytes + 2 * kPage);
  }
  // Copying is deleted because the destructor unmaps the pages; two copies would unmap them twice.
  GuardedImages(const GuardedImages&) = delete;
  GuardedImages& operator=(const GuardedImages&) = delete;
  uint16_t* operator[](size_t k) const { return images_[k]; }
  // Returns the image pointers as const, in a form that std::span can take for getMeansWith.
  const std::vector<const uint16_t*> all() const { return {images_.begin(), images_.end()}; }

 private:
  std::vector<char*> maps_;
  std::vector<uint16_t*> images_;
};

// The means of every build against a plain per-pixel sum over the runs, on
// random 16-bit images, for the shapes that matter and their masks. Masks of
// random frames give runs of every length, masks at the image's corners
// runs that start at its first pixel or end at its last, and a whole-image
// mask runs that continue across rows.
TEST_F(AoiTest, EveryBuildsMeansEqualPlainSumsOverTheRuns) {
  // The shapes are chosen so that runs touch each image edge, overlap, clip and split.
  std::vector<std::pair<std::string, std::unique_ptr<TBereich>>> shapes;
  shapes.emplace_back("small rectangle", shape<TBRec>({{10, 20}, {15, 30}}));
  shapes.emplace_back("whole image", shape<TBRec>({{-1, -1}, {641, 481}}));
  shapes.emplace_back("rectangle over the top left edge", shape<TBRec>({{-5, -5}, {40, 30}}));
  shapes.emplace_back("rectangle over the bottom right edge", shape<TBRec>({{600, 440}, {700, 500}}));
  shapes.emplace_back("overlapping rectangle A", shape<TBRec>({{100, 100}, {300, 200}}));
  shapes.emplace_back("overlapping rectangle B", shape<TBRec>({{200, 150}, {400, 300}}));
  shapes.emplace_back("ellipse", shape<TBEli>({{100, 200}, {300, 260}}));
  shapes.emplace_back("circle over the top left corner", shape<TBCir>({{5, 5}}));
  shapes.emplace_back("circle over the bottom right corner", shape<TBCir>({{630, 470}}));
  auto poly = shape<TBPoly>({{50, 300}, {250, 300}, {250, 470}, {200, 470}, {200, 350}, {100, 350}, {100, 470}});
  poly->finish();
  poly->addPoint(50, 470);  // a U: two runs a row in its lower part
  shapes.emplace_back("concave polygon", std::move(poly));
  shapes.emplace_back("no runs", std::make_unique<TBRec>());

  std::mt19937 rng(32);
  const FrameBuffer randomMask = test::randomFrame(rng, 0, 255);
  const FrameBuffer stripes = test::frameOf([](int x, int y) { return (x / 7 + y / 5) % 3 ? 200 : 0; });
  const FrameBuffer corners = test::frameOf([](int x, int y) {
    return (y == 0 && x < 5) || (x == 639 && y == 479) || (x == 320 && y == 240) ? 255 : 0;
  });
  const FrameBuffer allLit = test::uniformFrame(255);
  const std::pair<const char*, const Bildfeld*> masks[] = {
      {"no mask", nullptr}, {"random mask", randomMask.get()}, {"striped mask", stripes.get()},
      {"corner pixels", corners.get()}, {"whole AOI", allLit.get()}};

  constexpr size_t kImages = 9;  // one more than a batch
  GuardedImages images(kImages);
  std::uniform_int_distribution<int> pixel(0, 65535);
  for (size_t k = 0; k < kImages; ++k)
    for (size_t i = 0; i < kImagePixels; ++i) images[k][i] = uint16_t(k == 0 ? 65535 : pixel(rng));
  const std::vector<const uint16_t*> all = images.all();

  for (auto& [name, aoi] : shapes) {
    for (const auto& [maskName, maskFrame] : masks) {
      SCOPED_TRACE(name + ", " + maskName);
      // Threshold 0 with no frame leaves the shape without a mask, as ThresholdMask shows.
      aoi->calcMask(maskFrame, maskFrame ? 128 : 0);
      const TBereich& runs = aoi->getMask() ? *aoi->getMask() : *aoi;
      double expected[kImages];
      for (size_t k = 0; k < kImages; ++k) {
        // The reference sum is 64-bit and exact. Both builds must match it bit for bit, so the
        // test uses ASSERT_EQ, not a tolerance; an empty run set gives 0.
        uint64_t sum = 0, n = 0;
        for (const ThLine& r : runs.lines())
          for (int x = r.X1; x <= r.X2; ++x) sum += images[k][size_t(x) + size_t(r.Y) * kImageWidth], ++n;
        expected[k] = n ? double(sum) / double(n) : 0.0;
      }
      for (AoiSumsBuild build : {AoiSumsBuild::Portable, AoiSumsBuild::AVX2}) {
        // Builds this machine cannot run are skipped.
        if (!runsAoiSumsBuild(build)) continue;
        SCOPED_TRACE(int(build));
        // Every count from 1 to 9 covers a partial batch, a full batch and one image past it.
        for (size_t count = 1; count <= kImages; ++count) {
          double means[kImages];
          aoi->getMeansWith(build, std::span(all.data(), count), kImagePixels, means);
          for (size_t k = 0; k < count; ++k) ASSERT_EQ(means[k], expected[k]) << count << " images, image " << k;
        }
      }
      // A copy of the runs means the same.
      std::unique_ptr<TBereich> copy;
      // copyLines allocates a separate TBereich holding the same runs.
      runs.copyLines(copy);
      double m;
      copy->getMeans({all.data(), 1}, kImagePixels, &m);
      EXPECT_EQ(m, expected[0]);
    }
  }
  // The 3 runs at the corners and one in the middle.
  shapes[1].second->calcMask(corners.get(), 128);
  EXPECT_EQ(shapes[1].second->getMask()->lines().size(), 3u);
  EXPECT_EQ(shapes[1].second->getMask()->Count(), 7);
}

TEST_F(AoiTest, ShapesPastTheRightEdgeAreClipped) {
  auto wide = shape<TBRec>({{600, 10}, {700, 20}});
  // Runs are cut at column 639 rather than reaching 700.
  for (const ThLine& r : wide->lines()) EXPECT_EQ(r.X2, 639);
  FrameBuffer f = test::frameOf([](int x, int) { return x == 0 ? 60000 : 100; });
  // Column 0 holds 60000. A run that read past 639 into the next row would lift the mean above
  // 100.
  EXPECT_DOUBLE_EQ(wide->getBildfeldMean(f.get()), 100.0);  // never the next row's first pixel
  wide->calcMask(f.get(), 50);
  ASSERT_NE(wide->getMask(), nullptr);
  for (const ThLine& r : wide->getMask()->lines()) EXPECT_EQ(r.X2, 639);
}

TEST_F(AoiTest, ThresholdMask) {
  auto rect = shape<TBRec>({{10, 20}, {15, 30}});
  FrameBuffer f = test::frameOf([](int x, int) { return x >= 13 ? 200 : 5; });
  rect->calcMask(f.get(), 100);
  ASSERT_NE(rect->getMask(), nullptr);
  // Pixels with x ≥ 13 hold 200 and pass the threshold of 100. That leaves columns 13 and 14 of
  // the 8 rows, 16 pixels.
  EXPECT_EQ(rect->getMask()->Count(), 16);  // columns 13 and 14 of 8 rows
  EXPECT_EQ(rect->getMask()->lines()[0], (ThLine{21, 13, 14}));
  EXPECT_DOUBLE_EQ(rect->getBildfeldMean(f.get()), 200.0);
  // Threshold 0 removes the mask. The mean is then taken over all 32 pixels: (2·5 + 2·200) / 4 =
  // 102.5.
  rect->calcMask(f.get(), 0);
  EXPECT_EQ(rect->getMask(), nullptr);
  EXPECT_DOUBLE_EQ(rect->getBildfeldMean(f.get()), (2 * 5 + 2 * 200) / 4.0);
}

TEST_F(AoiTest, DrawOnBitmapFillsRunsWithTheValueGrey) {
  Dib8 dib(640, 480);
  dib.setGreyPalette();
  auto rect = shape<TBRec>({{10, 20}, {15, 30}});
  // 1023 draws as 255, a negative value as 0, and 512 as 128. With the last argument true, the
  // outline at x = 10 is drawn white.
  rect->drawOnDIB(dib, 1023, true);
  EXPECT_EQ(dib.pixel(11, 21), 255);
  EXPECT_EQ(dib.pixel(13, 28), 255);
  EXPECT_EQ(dib.pixel(10, 25), 255);  // white outline
  rect->drawOnDIB(dib, -5, true);
  EXPECT_EQ(dib.pixel(11, 21), 0);
  rect->drawOnDIB(dib, 512, true);
  EXPECT_EQ(dib.pixel(11, 21), 128);
  // With a mask only the masked part is lit, the rest black.
  FrameBuffer f = test::frameOf([](int x, int) { return x >= 13 ? 200 : 5; });
  rect->calcMask(f.get(), 100);
  // With a mask, the unmasked columns 11 and 12 are drawn black.
  rect->drawOnDIB(dib, 1023, true);
  EXPECT_EQ(dib.pixel(11, 21), 0);
  EXPECT_EQ(dib.pixel(13, 21), 255);
}

// Records the text a label writes and answers a fixed text width.
class LabelCanvas : public Canvas {
 public:
  void rectangle(int, int, int, int) override {}
  void ellipse(int, int, int, int) override {}
  void polygon(std::span<const CanvasPoint>) override {}
  void polyline(std::span<const CanvasPoint>) override {}
  void line(int, int, int, int) override {}
  int textWidth(std::string_view) override { return 14; }
  void textOut(int x, int y, std::string_view text) override {
    lastX = x, lastY = y, lastText = std::string(text);
  }
  int lastX = -1, lastY = -1;
  std::string lastText;
};

TEST_F(AoiTest, LabelStaysInsideTheImage) {
  auto rect = shape<TBRec>({{600, 100}, {630, 140}});
  LabelCanvas canvas;
  canvas.penColor = 0x123456;
  rect->drawLabel(canvas, 1, "x");
  // A shape with no id draws no label.
  EXPECT_EQ(canvas.lastX, -1);  // no number yet: no label
  rect->setId(3);
  rect->drawLabel(canvas, 1, "0.500");
  EXPECT_EQ(canvas.lastText, "3-0.500");
  // 616 is the right edge 630 less the text width 14, so the label ends inside the 640-pixel
  // width. The y, 140, is the bottom edge.
  EXPECT_EQ(canvas.lastX, 616);
  EXPECT_EQ(canvas.lastY, 140);
  // Drawing the label leaves the pen colour as it was.
  EXPECT_EQ(canvas.penColor, 0x123456u);
  auto left = shape<TBRec>({{100, 100}, {130, 140}});
  left->setId(1);
  left->drawLabel(canvas, 2, "");
  // With an empty value, only the id is written, with no dash.
  EXPECT_EQ(canvas.lastText, "1");
  // At scale 2, the left rectangle's right edge 130 gives 260.
  EXPECT_EQ(canvas.lastX, 260);
  EXPECT_EQ(canvas.fontSize, 16);
}

TEST_F(AoiTest, OutlinesFromFilesAreBoundedAndRebuilt) {
  std::vector<AoiPoint> tooMany(101, AoiPoint{1, 1});
  TBPoly p;
  // More than 100 points throw and leave nothing loaded.
  EXPECT_THROW(p.loadFromStream(tooMany), ERangeError);
  EXPECT_EQ(p.PointAnz(), 0);
  p.loadFromStream({{100, 50}, {150, 150}, {50, 150}});
  EXPECT_TRUE(p.isFinished());
  EXPECT_TRUE(p.isInside(100, 120));
  // A failed load keeps the three points loaded before it.
  EXPECT_THROW(p.loadFromStream(std::vector<AoiPoint>(98, AoiPoint{})), ERangeError);
  EXPECT_EQ(p.PointAnz(), 3);

  auto c = createAoi("TBCir");
  ASSERT_NE(c, nullptr);
  c->loadFromStream({{80, 100}, {120, 120}});
  // A circle loaded from two points takes its size from them, gives them back unchanged from
  // outline, and is centred on (100, 100).
  EXPECT_EQ(static_cast<TBCir&>(*c).diameter(), 10);
  EXPECT_EQ(c->outline(), (std::vector<AoiPoint>{{80, 100}, {120, 120}}));
  EXPECT_TRUE(c->isInside(100, 100));
  for (const char* name : {"TBRec", "TBEli", "TBPoly"}) EXPECT_EQ(createAoi(name)->className(), name);
  // A name createAoi does not know gives nullptr, not an exception.
  EXPECT_EQ(createAoi("TzoomRec"), nullptr);

  // Point indices outside 0..99.
  std::vector<AoiPoint> hundred(100, AoiPoint{5, 5});
  TBereich full;
  full.loadFromStream(hundred);
  int x = 1, y = 1;
  // With 100 points already stored, adding one more throws: indices run from 0 to 99.
  EXPECT_THROW(full.replace(x, y), ERangeError);
  EXPECT_THROW(full.setPoint(100, 0, 0), ERangeError);
  EXPECT_THROW(full.setPoint(-1, 0, 0), ERangeError);
}

// The program writes "." whatever the user's locale, also where that
// locale reads numbers with a decimal comma (where the system has one).
TEST_F(AoiTest, RelativeValueText) {
  // The returned name is copied, since a later setlocale call may overwrite the string it points
  // to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    // Locales this system lacks are skipped.
    if (!std::setlocale(LC_NUMERIC, locale)) continue;
    SCOPED_TRACE(locale);
    // The text is the value over 1023 to three decimals: 511.5 gives 0.500, and 1023 · 0.12345
    // gives 0.123.
    EXPECT_EQ(relValueStr(511.5), "0.500");
    EXPECT_EQ(relValueStr(1023), "1.000");
    EXPECT_EQ(relValueStr(0), "0.000");
    EXPECT_EQ(relValueStr(1023 * 0.12345), "0.123");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace zovo
