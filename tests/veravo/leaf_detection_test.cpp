// Leaf detection: outlines from a buffer and the look-up by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "veravo_support.h"

namespace veravo::test {
namespace {

cv::Mat picture() {
  cv::Mat img(240, 320, CV_8U, cv::Scalar(5));
  cv::circle(img, {100, 120}, 40, cv::Scalar(200), cv::FILLED);              // a leaf
  cv::rectangle(img, cv::Rect(220, 60, 60, 120), cv::Scalar(200), cv::FILLED);  // 4 corner points
  return img;
}

struct Outline {
  uint8_t status;
  std::vector<cv::Point> points;
};

Outline outlineAt(int x, int y) {
  uint32_t count = 12345;
  std::array<int32_t, 110> xs, ys;
  xs.fill(-7);
  ys.fill(-7);
  const uint8_t s = leaf_detect_get_contour(x, y, &count, xs.data(), ys.data());
  // Never a write past the caller's 100 entries.
  for (size_t k = 100; k < xs.size(); ++k) EXPECT_TRUE(xs[k] == -7 && ys[k] == -7);
  Outline o{s, {}};
  EXPECT_LE(count, 100u);
  for (uint32_t k = 0; k < count && k < 100; ++k) o.points.emplace_back(xs[k], ys[k]);
  return o;
}

uint8_t process(const cv::Mat& img, uint32_t threshold, uint32_t shrinkage) {
  return leaf_detect_process_from_buffer(img.data, img.cols, img.rows, threshold, shrinkage);
}

TEST(LeafDetection, KeepsTheDiscDropsTheRectangleAndFindsPointsStrictlyInside) {
  ASSERT_EQ(process(picture(), 128, 0), 0);
  const Outline inside = outlineAt(100, 120);
  ASSERT_EQ(inside.status, 0);
  ASSERT_GE(inside.points.size(), 10u);
  const cv::Rect box = cv::boundingRect(inside.points);
  EXPECT_NEAR(box.width, 81, 1);
  EXPECT_NEAR(box.height, 81, 1);

  struct Case {
    const char* what;
    cv::Point p;
  };
  const Case none[] = {{"outside", {5, 5}},
                       {"inside the dropped rectangle", {250, 120}},
                       {"on the outline", inside.points.front()}};
  for (const Case& c : none) {
    const Outline o = outlineAt(c.p.x, c.p.y);
    EXPECT_EQ(o.status, 0) << c.what;
    EXPECT_TRUE(o.points.empty()) << c.what;
  }
}

TEST(LeafDetection, ShrinkageErodesBy2NPlus1AndIsClamped) {
  struct Case {
    uint32_t shrinkage;
    int width;  // of the disc's outline, 0 when it is gone
  };
  // A square kernel of side 2n + 1 fits where the disc is wide enough at
  // both of its corners: the outline loses n + (40 - sqrt(1600 - n * n)).
  const Case cases[] = {{0, 81}, {2, 75}, {10, 57}, {45, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(process(picture(), 128, c.shrinkage), 0) << c.shrinkage;
    const Outline o = outlineAt(100, 120);
    if (c.width == 0) {
      EXPECT_TRUE(o.points.empty()) << c.shrinkage;
    } else {
      ASSERT_FALSE(o.points.empty()) << c.shrinkage;
      EXPECT_NEAR(cv::boundingRect(o.points).width, c.width, 1) << c.shrinkage;
    }
  }
}

/// A staircase of two columns (10 x 60 and 10 x 50 pixels) with `cuts` of
/// its corners cut off diagonally: each cut adds one point to its outline.
cv::Mat staircase(int cuts) {
  cv::Mat img(240, 320, CV_8U, cv::Scalar(5));
  img(cv::Rect(100, 80, 10, 60)).setTo(200);
  img(cv::Rect(110, 90, 10, 50)).setTo(200);
  const cv::Point corner[3] = {{100, 139}, {100, 80}, {119, 139}};  // bottom-left, top-left, bottom-right
  const cv::Point inward[3] = {{1, -1}, {1, 1}, {-1, -1}};
  for (int k = 0; k < cuts; ++k)
    for (int d = 0; d < 5; ++d)
      for (int e = 0; e < 5 - d; ++e)
        img.at<uint8_t>(corner[k].y + inward[k].y * d, corner[k].x + inward[k].x * e) = 5;
  return img;
}

TEST(LeafDetection, OutlinesOfFewerThan10PointsAreDropped) {
  struct Case {
    int cuts;
    size_t points;  // of the outline as found
    bool kept;
  };
  const Case cases[] = {{2, 9, false}, {3, 10, true}};
  for (const Case& c : cases) {
    const cv::Mat img = staircase(c.cuts);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(img > 128, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].size(), c.points) << "the fixture";
    ASSERT_EQ(process(img, 128, 0), 0);
    const Outline o = outlineAt(110, 120);
    EXPECT_EQ(o.status, 0);
    // Kept, it is simplified once with epsilon 0.001, which keeps every corner.
    EXPECT_EQ(o.points.size(), c.kept ? c.points : 0u) << c.points << " points";
  }
}

TEST(LeafDetection, OutlinesAreSimplifiedToAtMost100Points) {
  // A many-pointed star: its raw outline has far more than 100 points.
  cv::Mat img = cv::Mat::zeros(400, 400, CV_8U);
  std::vector<cv::Point> star;
  for (int k = 0; k < 240; ++k) {
    const double a = k * M_PI / 120, r = k % 2 ? 180 : 120;
    star.emplace_back(200 + static_cast<int>(r * std::cos(a)), 200 + static_cast<int>(r * std::sin(a)));
  }
  cv::fillPoly(img, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(255));
  ASSERT_EQ(process(img, 128, 0), 0);
  const Outline o = outlineAt(200, 200);
  EXPECT_GE(o.points.size(), 10u);
  EXPECT_LE(o.points.size(), 100u);
}

TEST(LeafDetection, RefusalsKeepTheEarlierOutlines) {
  ASSERT_EQ(process(picture(), 128, 0), 0);
  std::vector<uint8_t> big(10001);
  EXPECT_EQ(leaf_detect_process_from_buffer(big.data(), 10001, 1, 128, 0), 252);
  EXPECT_EQ(leaf_detect_process_from_buffer(nullptr, 10, 10, 128, 0), 252);
  EXPECT_EQ(leaf_detect_process_from_buffer(big.data(), 0, 0, 128, 0), 254);
  EXPECT_FALSE(outlineAt(100, 120).points.empty());

  uint32_t count = 0;
  int32_t xs[100], ys[100];
  EXPECT_EQ(leaf_detect_get_contour(100, 120, nullptr, xs, ys), 254);
  EXPECT_EQ(leaf_detect_get_contour(100, 120, &count, nullptr, ys), 254);

  // Threshold 255 leaves nothing above it: no outline, still a success.
  EXPECT_EQ(process(picture(), 255, 0), 0);
  EXPECT_TRUE(outlineAt(100, 120).points.empty());
}

}  // namespace
}  // namespace veravo::test
