// The RGB reference fit: pixel classes, class images, references and the
// RGB image store.
#include <gtest/gtest.h>

#include "fit/rgb_fit.h"
#include "model/frame_means.h"
#include "model/string_grid.h"
#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

// classify tries its rules in a fixed order and answers the first that matches, or 0 when none
// does. Zero and infinite ratios exercise the division by B and by R.
TEST(RgbClassify, RulesInTheirOrder) {
  struct Case {
    double R, G, B;
    int32_t cls;
  } cases[] = {
      {60, 10, 10, 4},  // R/B = 6 > 5.5 and R > G
      {10, 10, 10, 3},
      {20, 10, 20, 2},  // G/B = 0.5
      {20, 25, 10, 1},  // R/B = 2, G/B = 2.5, G/R = 1.25
      {0, 0, 0, 0},     // 0/0 compares false everywhere
      {5, 1, 0, 4},     // R/B infinite
      {5, 6, 0, 0},     // R/B infinite but R < G; the other rules need B > 0 or G/R < 0.9
      {10, 6, 8, 2},    // G/B = 0.75: the first alternative of rule 3
      {10, 7, 8, 2},    // G/B = 0.875 > 0.75, G/R = 0.7 in (0.45, 0.9)
      {10, 4, 4, 0},    // G/B = 1, G/R = 0.4: no rule
  };
  for (const auto& c : cases)
    EXPECT_EQ(Spek_Fitter_DarovFuzzy::classify(c.R, c.G, c.B), c.cls) << c.R << " " << c.G << " " << c.B;
}

class RgbFitTest : public ::testing::Test {};

// expected[0] is empty so that references keep their numbers 1..3. Reference N's i-th value is the
// signal at index 2 of referenz()[N][i].
TEST_F(RgbFitTest, DefaultReferencesAndTheirChanges) {
  TRGB_Fit fit;
  const std::array<double, 3> expected[] = {{}, {0.587, 0.869, 1.0}, {0.388, 0.485, 1.0}, {1.0, 0.099, 0.025}};
  for (int N = 1; N <= 3; ++N) {
    EXPECT_EQ(fit.getBasis(N), expected[N]) << N;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(fit.fitter().referenz()[size_t(N)][size_t(i)][2], expected[N][size_t(i - 1)]);
  }
  EXPECT_EQ(fit.input(0).getName(), "Fo_1");
  EXPECT_EQ(fit.input(2).getChannel(), 3);
  EXPECT_EQ(fit.input(1).unitText(), "mV");
  EXPECT_EQ(fit.fitter().getName(), "Fo_Fit");

  // References 1..7 can be changed, and numbers 0 or 8 throw ERangeError.
  fit.changeBasisFunction(7, {0.5, 0.25, 2.0});  // stored as given, not normalised
  EXPECT_EQ(fit.getBasis(7), (std::array<double, 3>{0.5, 0.25, 2.0}));
  EXPECT_EQ(fit.fitter().referenz()[7][3][2], 2.0);
  EXPECT_THROW(fit.changeBasisFunction(8, {1, 1, 1}), ERangeError);
  EXPECT_THROW(fit.changeBasisFunction(0, {1, 1, 1}), ERangeError);
  fit.FreigabeBasisFunction(2, false);
  EXPECT_FALSE(fit.fitter().enabled(2));
}

// Channel 0 carries the class of the latest RGB triple. A red input of -21 gives kRgbNoValue while
// -20 still gives a class, and channel 1 stays 0.
TEST_F(RgbFitTest, ChannelZeroCarriesTheClassOrNoValue) {
  TRGB_Fit fit;
  for (int k = 0; k < 3; ++k) fit.input(k).start("12.12.05", "23:45:36");
  std::array<int32_t, MultiKanalMess::kMaxSources> ch{};
  const int32_t inputs[][3] = {{60, 10, 10}, {-21, 10, 10}, {-20, 10, 10}};
  const int32_t expected[] = {4, kRgbNoValue, 0};
  for (size_t p = 0; p < 3; ++p) {
    for (int k = 0; k < 3; ++k) fit.input(k).append(inputs[p][k]);
    fit.fitter().currentChannels(ch);
    EXPECT_EQ(ch[0], expected[p]) << p;
    EXPECT_EQ(ch[1], 0);
  }
  // Asking for the channel numbered channelCount(), one past the last, answers raw 0.
  EXPECT_EQ(fit.fitter().getChannelValue(fit.fitter().channelCount(), 1).raw, 0);
}

// Pixels (0..4, 0) hold the classes 4, 3, 2, 1 and a bright class-4 pixel;
// everything else is dark (class 0).
struct RgbImages {
  // Three fresh frames hold five test pixels in row 0, and every other pixel is 0.
  FrameBuffer r = newFrame(), g = newFrame(), b = newFrame();
  RgbImages() {
    const int px[][3] = {{60, 10, 10}, {10, 10, 10}, {20, 10, 20}, {20, 25, 10}, {1000, 900, 100}};
    for (size_t x = 0; x < 5; ++x) {
      (*r)[x] = uint16_t(px[x][0]);
      (*g)[x] = uint16_t(px[x][1]);
      (*b)[x] = uint16_t(px[x][2]);
    }
  }
};

// Each class image holds, in its class only, the pixel's rounded RGB mean: 80/3 → 27, 50/3 → 17,
// 55/3 → 18. 2000/3 → 667 exceeds the 8-bit 255 and is clipped. The last argument 0 means no
// neighbourhood, so each pixel is classified alone. Afterwards input 0 is no longer running.
TEST_F(RgbFitTest, ClassImagesHoldEachPixelsMeanInItsClass) {
  TRGB_Fit fit;
  RgbImages img;
  FrameBuffer f1, f2, f3, f4 = test::uniformFrame(7);  // an existing frame is overwritten
  fit.fitFrames(img.r.get(), img.g.get(), img.b.get(), f1, f2, f3, f4, 0);
  ASSERT_TRUE(f1 && f2 && f3 && f4);
  const Bildfeld* cls[] = {nullptr, f1.get(), f2.get(), f3.get(), f4.get()};
  struct Expect {
    size_t index;
    int cls;
    uint16_t m;
  } expected[] = {{0, 4, 27}, {1, 3, 10}, {2, 2, 17}, {3, 1, 18}, {4, 4, 255}};  // 667 saturates
  for (const auto& e : expected)
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ((*cls[k])[e.index], k == e.cls ? e.m : 0) << e.index << " class " << k;
  for (int k = 1; k <= 4; ++k) {
    uint64_t rest = 0;
    for (size_t i = 5; i < kImagePixels; ++i) rest += (*cls[k])[i];
    EXPECT_EQ(rest, 0u) << k;
  }
  EXPECT_FALSE(fit.input(0).isRunning());
}

// With a window of 2, the class comes from the window means of R, G and B at the pixel, clipped at
// the 640 × 480 border. The value stored is still the pixel's own rounded mean.
TEST_F(RgbFitTest, WindowMeansDecideTheClass) {
  TRGB_Fit fit;
  // Smooth ramps, so that window means and pixels differ.
  FrameBuffer r = test::frameOf([](int x, int y) { return (x * 7 + y * 3) % 50; });
  FrameBuffer g = test::frameOf([](int x, int y) { return (x * 5 + y * 11) % 40; });
  FrameBuffer b = test::frameOf([](int x, int y) { return (x * 3 + y * 2) % 30; });
  FrameBuffer f1, f2, f3, f4;
  fit.fitFrames(r.get(), g.get(), b.get(), f1, f2, f3, f4, 2);
  const Bildfeld* cls[] = {nullptr, f1.get(), f2.get(), f3.get(), f4.get()};
  for (int y : {0, 1, 2, 240, 478, 479}) {
    for (int x : {0, 1, 3, 320, 637, 639}) {
      const size_t i = size_t(x) + size_t(y) * kImageWidth;
      const int32_t want = Spek_Fitter_DarovFuzzy::classify(frameNeighbourhoodMean(r.get(), x, y, 480, 640, 2),
                                                            frameNeighbourhoodMean(g.get(), x, y, 480, 640, 2),
                                                            frameNeighbourhoodMean(b.get(), x, y, 480, 640, 2));
      const uint16_t m = uint16_t(nearest(((*r)[i] + (*g)[i] + (*b)[i]) / 3.0));
      for (int k = 1; k <= 4; ++k) EXPECT_EQ((*cls[k])[i], k == want ? m : 0) << x << "," << y << " class " << k;
    }
  }
}

// Each test installs a fresh TRGB_Fit through setRGBFit, and TRGBdata consults it.
class RgbDataTest : public RgbFitTest {
 protected:
  void SetUp() override { setRGBFit(std::make_unique<TRGB_Fit>()); }
  TRGBdata data_;
};

// getFit builds the class images only when data changed and clears the change flag. Sbrown shows
// class 3 (pixel 1, mean 10) and Scyano shows class 4 (pixel 0, mean 27). Scaling red by 0.1 turns
// 60 into 6. reset empties the colour images.
TEST_F(RgbDataTest, ColourImagesAndLazyClassImages) {
  RgbImages img;
  data_.setRGB(1, img.r.get());
  data_.setRGB(2, img.g.get());
  data_.setRGB(3, img.b.get());
  data_.setRGB(4, img.r.get());  // not a colour: nothing copied
  FrameBuffer out = newFrame();
  data_.getRGB(1, out.get());
  EXPECT_EQ((*out)[0], 60);
  data_.getRGB(2, nullptr);  // a missing target is left alone

  FrameBuffer p;
  EXPECT_TRUE(data_.isChanged());
  data_.getFit(Sbrown, p, 0);
  EXPECT_FALSE(data_.isChanged());
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[1], 10);
  data_.getFit(Scyano, p, 0);
  EXPECT_EQ((*p)[0], 27);
  EXPECT_EQ((*p)[1], 0);

  FrameBuffer none;
  data_.getFit(Serror, none, 0);
  ASSERT_TRUE(none);  // allocated, nothing copied
  EXPECT_TRUE(isEmptyFrame(none.get()));

  // A red correction of 0.1 turns pixel 0 (60, 10, 10) from class 4 to 3.
  data_.setFitCorr(0.1, 1.0);
  EXPECT_TRUE(data_.isChanged());
  data_.getFit(Sbrown, p, 0);
  EXPECT_EQ((*p)[0], 9);  // the mean of the corrected pixel: (6 + 10 + 10) / 3
  double red, blue;
  data_.getFitCorr(red, blue);
  EXPECT_EQ(red, 0.1);

  data_.reset();
  data_.getRGB(1, out.get());
  EXPECT_EQ((*out)[0], 0);
}

// copyToGrid writes reference r's value c to cell(c, r) with four decimals, leaving cell (0, 0)
// empty. setFromGrid reads the cells back with the fallbacks shown and marks the data changed.
TEST_F(RgbDataTest, ReferencesThroughTheGrid) {
  StringGrid grid(4, 4);
  data_.copyToGrid(grid);
  EXPECT_EQ(grid.cell(1, 1), "0.5870");
  EXPECT_EQ(grid.cell(3, 3), "0.0250");
  EXPECT_EQ(grid.cell(0, 0), "");

  grid.setCell(2, 1, "abc");   // row 1: 0
  grid.setCell(1, 2, "x");     // row 2: row 1's value of that column
  grid.setCell(3, 2, "2,5");   // a comma reads as the decimal point
  data_.setFromGrid(grid);
  EXPECT_EQ(data_.getBasis(1), (std::array<double, 3>{0.587, 0.0, 1.0}));
  EXPECT_EQ(data_.getBasis(2), (std::array<double, 3>{0.587, 0.485, 2.5}));
  EXPECT_TRUE(data_.isChanged());

  data_.setDefaultReferences();
  EXPECT_EQ(data_.getBasis(2), (std::array<double, 3>{0.388, 0.485, 1.0}));
  EXPECT_EQ(RGBFit()->getBasis(2), data_.getBasis(2));
}

// Without an installed RGB fit, class images stay empty, and a basis change is dropped, leaving
// getBasis at zeros.
TEST(RgbDataWithoutFit, ClassImagesStayDark) {
  TRGBdata data;
  RgbImages img;
  data.setRGB(1, img.r.get());
  FrameBuffer p;
  data.getFit(Scyano, p, 0);
  EXPECT_TRUE(isEmptyFrame(p.get()));
  data.changeBasis(1, {1, 1, 1});
  EXPECT_EQ(data.getBasis(1), (std::array<double, 3>{}));
}

}  // namespace
}  // namespace zovo
