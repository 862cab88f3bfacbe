// Plant detection: Otsu's threshold, the contour features, the buffer and
// file interfaces.
#include <gtest/gtest.h>

#include <random>

#include "log.h"
#include "plant_detection.h"
#include "plant_features.h"
#include "veravo_support.h"

namespace veravo::test {
namespace {

/// A dark 8-bit scene with bright objects: thin bars (grass-like) and discs.
cv::Mat scene(cv::Size size, int objects, unsigned seed) {
  cv::Mat img(size, CV_8U, cv::Scalar(20));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(0, size.width - 1), y(0, size.height - 1), angle(0, 179);
  for (int i = 0; i < objects; ++i) {
    const cv::Point2f centre(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
    if (i % 2 == 0)
      cv::ellipse(img, cv::RotatedRect(centre, cv::Size2f(90, 5), static_cast<float>(angle(rng))),
                  cv::Scalar(200), cv::FILLED, cv::LINE_8);
    else
      cv::circle(img, centre, 6 + i % 15, cv::Scalar(180), cv::FILLED, cv::LINE_8);
  }
  return img;
}

cv::Mat bar() {
  cv::Mat img(480, 640, CV_8U, cv::Scalar(10));
  cv::rectangle(img, cv::Rect(220, 237, 200, 6), cv::Scalar(220), cv::FILLED);
  return img;
}

cv::Mat disc() {
  cv::Mat img(480, 640, CV_8U, cv::Scalar(10));
  cv::circle(img, {320, 240}, 40, cv::Scalar(220), cv::FILLED);
  return img;
}

/// Runs the buffer form on a copy of `img`; answers the status, the mask and
/// the threshold byte afterwards.
struct Detected {
  uint8_t status;
  cv::Mat mask;
  uint8_t threshold;
};
Detected detect(const cv::Mat& img, uint8_t mode = 0, uint8_t threshold = 0) {
  cv::Mat buffer = img.clone();
  const uint8_t s = plant_detect_process_from_buffer(buffer.data, buffer.cols, buffer.rows, mode,
                                                     &threshold);
  return {s, buffer, threshold};
}

TEST(Otsu, AgreesWithOpenCVOnRandomAndDegenerateHistograms) {
  std::vector<std::pair<std::string, cv::Mat>> cases;
  std::mt19937 rng(7);
  for (int i = 0; i < 12; ++i) {
    cv::Mat m(37 + i * 13, 53 + i * 7, CV_8U);
    cv::randu(m, 0, 256);
    cases.emplace_back("uniform " + std::to_string(i), m);
    cv::Mat two(60, 80, CV_8U);
    cv::randn(two, 60 + 10 * i, 12);
    two(cv::Rect(0, 0, 40, 60)) += 90;
    cases.emplace_back("bimodal " + std::to_string(i), two);
  }
  cases.emplace_back("constant", cv::Mat(40, 40, CV_8U, cv::Scalar(77)));
  cases.emplace_back("black", cv::Mat::zeros(40, 40, CV_8U));
  cv::Mat half = cv::Mat::zeros(40, 40, CV_8U);
  half(cv::Rect(0, 0, 20, 40)).setTo(255);
  cases.emplace_back("two levels", half);
  cv::Mat lone = cv::Mat::zeros(3000, 3000, CV_8U);
  lone.at<uint8_t>(5, 5) = 3;  // a weight below single-precision epsilon
  lone(cv::Rect(0, 0, 3000, 1000)).setTo(200);
  cases.emplace_back("lone pixel", lone);
  cases.emplace_back("one pixel", cv::Mat(1, 1, CV_8U, cv::Scalar(9)));
  for (const auto& [name, m] : cases) {
    cv::Mat unused;
    const double expected = cv::threshold(m, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    EXPECT_EQ(otsuThreshold(m), static_cast<int>(expected)) << name;
  }
}

TEST(Thinning, LeavesAOnePixelLineAndClearsThePictureBorder) {
  cv::Mat img = cv::Mat::zeros(60, 120, CV_8U);
  img(cv::Rect(10, 25, 100, 7)).setTo(1);
  thinGuoHall(img);
  // One pixel thick: no column holds more than one pixel.
  for (int c = 0; c < img.cols; ++c) EXPECT_LE(cv::countNonZero(img.col(c)), 1) << c;
  EXPECT_GE(cv::countNonZero(img), 90);
  clearPictureBorder(img, {0, 0}, img.size());
  EXPECT_EQ(cv::countNonZero(img.colRange(0, 16)), 0);
  EXPECT_EQ(cv::countNonZero(img.colRange(104, 120)), 0);
  EXPECT_GT(cv::countNonZero(img), 0);
}

TEST(ContourFeatures, CroppedWorkMatchesTheFullPicture) {
  const cv::Mat img = scene({640, 480}, 50, 11);
  cv::Mat binary = img > 100;
  std::vector<Contour> contours;
  cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_GT(contours.size(), 30u);
  int accepted = 0;
  for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
    const auto full = examineContour(contours, i, img.size(), ContourWork::FullPicture);
    const auto crop = examineContour(contours, i, img.size(), ContourWork::Cropped);
    EXPECT_EQ(full.accepted, crop.accepted) << i;
    EXPECT_EQ(full.feature3, crop.feature3) << i;
    EXPECT_EQ(full.feature12, crop.feature12) << i;
    EXPECT_EQ(cv::countNonZero(full.mask(cv::Rect(crop.origin, crop.mask.size())) != crop.mask), 0);
    accepted += crop.accepted;
  }
  EXPECT_GT(accepted, 5);
  cv::Mat a = cv::Mat::zeros(img.size(), CV_8U), b = a.clone();
  ASSERT_TRUE(detectBlackgrass(contours, a, ContourWork::FullPicture));
  ASSERT_TRUE(detectBlackgrass(contours, b, ContourWork::Cropped));
  EXPECT_EQ(cv::countNonZero(a != b), 0);
}

TEST(ContourFeatures, MomentsOfACropEqualThoseOfTheFullPicture) {
  std::mt19937 rng(3);
  for (int i = 0; i < 20; ++i) {
    cv::Mat full = cv::Mat::zeros(480, 640, CV_8U);
    const cv::Rect box(static_cast<int>(rng() % 500), static_cast<int>(rng() % 350), 40 + i, 30 + 2 * i);
    cv::Mat part = full(box);
    cv::randu(part, 0, 2);
    const cv::Moments expected = cv::moments(full, true);
    const cv::Moments got = binaryMoments(full(box).clone(), box.tl());
    double he[7], hg[7];
    cv::HuMoments(expected, he);
    cv::HuMoments(got, hg);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(he[k], hg[k]) << "case " << i << " hu " << k;
  }
}

TEST(ContourFeatures, AnErrorInsideTheParallelLoopIsAnsweredNotThrown) {
  const cv::Mat img = bar();
  std::vector<Contour> contours;
  cv::findContours(img > 100, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_FALSE(contours.empty());
  // A result of the wrong depth makes the OR of an accepted mask fail.
  Threads team(8);
  cv::Mat wrong = cv::Mat::zeros(img.size(), CV_16U);
  EXPECT_FALSE(detectBlackgrass(contours, wrong, ContourWork::Cropped));
}

TEST(ContourFeatures, ObjectsOfFewerThan70PixelsAreRejectedBeforeTheSkeleton) {
  struct Case {
    cv::Rect rect;
    bool skeletonised;
  };
  const Case cases[] = {{{300, 200, 23, 3}, false}, {{300, 200, 10, 7}, true}};  // 69 and 70 pixels
  for (const Case& c : cases) {
    // The log of this copy of the internals.
    Folder folder;
    ASSERT_EQ(LogFile::instance().open(folder.str(), "log.txt", 0), 0);
    cv::Mat img = cv::Mat::zeros(480, 640, CV_8U);
    cv::rectangle(img, c.rect, cv::Scalar(255), cv::FILLED);
    std::vector<Contour> contours;
    cv::findContours(img, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 1u);
    const ContourVerdict v = examineContour(contours, 0, img.size(), ContourWork::Cropped);
    LogFile::instance().close();
    EXPECT_EQ(cv::countNonZero(v.mask), c.rect.area());
    const std::string log = readText(folder / "log.txt");
    EXPECT_EQ(log.find("rejecting countour due to small size") == std::string::npos, c.skeletonised)
        << c.rect.area();
    EXPECT_EQ(log.find("calculating skeleton of selected contour") != std::string::npos, c.skeletonised)
        << c.rect.area();
  }
}

TEST(PlantDetection, AThinBarIsAcceptedAndADiscRejected) {
  const Detected b = detect(bar());
  ASSERT_EQ(b.status, 0);
  // The bar less its four corners, which the median filter takes off.
  const cv::Mat expectedBar = bar() > 100;
  EXPECT_EQ(cv::countNonZero(b.mask & ~expectedBar), 0);
  EXPECT_EQ(cv::countNonZero(expectedBar & ~b.mask), 4);
  const Detected d = detect(disc());
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(cv::countNonZero(d.mask), 0);
}

TEST(PlantDetection, ThresholdBytes) {
  const cv::Mat img = scene({320, 240}, 12, 5);
  const Detected automatic = detect(img, 0, 0);
  const Detected full = detect(img, 0, 255);
  ASSERT_EQ(automatic.status, 0);
  ASSERT_EQ(full.status, 0);
  cv::Mat normalized;
  cv::normalize(img, normalized, 255, 0, cv::NORM_MINMAX);
  cv::medianBlur(normalized, normalized, 3);
  EXPECT_EQ(automatic.threshold, otsuThreshold(normalized));
  EXPECT_EQ(full.threshold, automatic.threshold);
  EXPECT_EQ(cv::countNonZero(full.mask != automatic.mask), 0);
  const Detected fixed = detect(img, 0, 100);
  EXPECT_EQ(fixed.threshold, 100);
}

TEST(PlantDetection, ModeOtherThanZeroGivesAnEmptyMask) {
  LogCapture log;
  const Detected d = detect(bar(), 1);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(cv::countNonZero(d.mask), 0);
  int errors = 0;
  for (const auto& l : log.lines()) errors += l == "Error";
  EXPECT_EQ(errors, 2);
}

TEST(PlantDetection, BufferSizesAndPointers) {
  struct Case {
    int32_t width, height;
    bool buffer, threshold;
    uint8_t expected;
  };
  const Case cases[] = {
      {10000, 1, true, true, 0},    {1, 10000, true, true, 0},     {10001, 1, true, true, 252},
      {1, 10001, true, true, 252},  {-5, 10, true, true, 252},     {64, 48, false, true, 252},
      {64, 48, true, false, 252},
  };
  for (const Case& c : cases) {
    const size_t n = c.width > 0 && c.height > 0 ? static_cast<size_t>(c.width) * c.height : 16;
    std::vector<uint8_t> buffer(n);
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(i * 7);
    const auto before = buffer;
    uint8_t threshold = 0;
    EXPECT_EQ(plant_detect_process_from_buffer(c.buffer ? buffer.data() : nullptr, c.width, c.height,
                                               0, c.threshold ? &threshold : nullptr),
              c.expected)
        << c.width << "x" << c.height;
    if (c.expected != 0) {
      EXPECT_EQ(buffer, before) << "buffer touched";
    }
  }
}

TEST(PlantDetection, OneAndEightThreadsAgree) {
  const cv::Mat img = scene({640, 480}, 50, 23);
  cv::Mat first;
  for (int threads : {1, 8}) {
    Threads t(threads);
    JobTimer timer;
    PlantDetection d(timer);
    cv::Mat buffer = img.clone();
    uint8_t threshold = 0;
    ASSERT_EQ(d.processBuffer(buffer.data, buffer.cols, buffer.rows, 0, &threshold), 0);
    EXPECT_GT(cv::countNonZero(buffer), 0);
    if (first.empty())
      first = buffer;
    else
      EXPECT_EQ(cv::countNonZero(first != buffer), 0) << "1 and 8 threads differ";
  }
}

TEST(PlantDetection, FilesInAndOut) {
  Folder folder;
  EXPECT_EQ(plant_detect_load_image(folder.str().c_str(), "missing.png"), 252);
  // A 16-bit file is scaled to 8 bits on loading.
  cv::Mat wide;
  bar().convertTo(wide, CV_16U, 250);
  ASSERT_TRUE(cv::imwrite(folder / "bar16.png", wide));
  ASSERT_EQ(plant_detect_load_image(folder.str().c_str(), "bar16.png"), 0);
  ASSERT_EQ(plant_detect_process(0), 0);
  EXPECT_EQ(plant_detect_save_processed_image("no/such/folder/m.png"), 253);
  {
    LogCapture log;
    ASSERT_EQ(plant_detect_save_processed_image(""), 0);
    EXPECT_TRUE(log.contains("overwriting imported image file"));
  }
  const cv::Mat saved = cv::imread(folder / "bar16.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(saved.type(), CV_8U);
  EXPECT_EQ(cv::countNonZero(saved != (bar() > 100)), 4);

  JobTimer timer;
  PlantDetection fresh(timer);
  EXPECT_EQ(fresh.process(0), 252);
  EXPECT_EQ(fresh.save("x.png"), 252);
}

}  // namespace
}  // namespace veravo::test
