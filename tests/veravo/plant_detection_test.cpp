// Plant detection: Otsu's threshold, the contour features, the buffer and
// file interfaces.
#include <gtest/gtest.h>

#include <random>

#include "log.h"
#include "plant_detection.h"
#include "plant_features.h"
#include "plant_reference.h"
#include "sim/leaf_model.h"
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

/// A frame as the instrument gives it, in 8 bits: the simulated leaf (its
/// length and width as fractions of the frame; above 1 it reaches past the
/// edges) with its texture, midrib, stressed patch and falling illumination,
/// over a dark background, with camera noise. `gain` scales the leaf's
/// signal; a high gain saturates it.
cv::Mat leafFrame(cv::Size size, uint64_t seed, double gain, double leafSize = 0) {
  zovo::sim::LeafConfig config;
  if (leafSize > 0) {
    config.leafLength = leafSize;
    config.leafWidth = leafSize * 1.3;
  }
  const zovo::sim::LeafModel leaf(config, static_cast<uint32_t>(size.width),
                                  static_cast<uint32_t>(size.height), seed);
  cv::Mat img(size, CV_8U);
  std::mt19937 rng(static_cast<unsigned>(seed));
  std::normal_distribution<double> noise(0, 3);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const size_t i = static_cast<size_t>(y) * size.width + x;
      const double f = leaf.healthyWeight()[i] + 1.2 * leaf.stressedWeight()[i];
      img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(25 + gain * f + noise(rng));
    }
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

/// A 0/1 picture from rows of '#' (1) and '.' (0).
cv::Mat picture(const std::vector<std::string>& rows) {
  cv::Mat m = cv::Mat::zeros(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8U);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at<uint8_t>(r, c) = rows[r][c] == '#';
  return m;
}

TEST(Thinning, TheDetectionsRuleKeepsTheNorthWestSide) {
  // The removal rule of the first sub-iteration looks east (p4 with p5, p6
  // and p3), the second west: a block keeps its north-west pixels where the
  // textbook rule would keep the north-east ones.
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"2 x 2 block", {"....", ".##.", ".##.", "...."}, {"....", ".#..", "....", "...."}},
      {"5 x 2 bar",
       {".......", ".#####.", ".#####.", ".......", "......."},
       {".......", ".####..", ".......", ".......", "......."}},
      {"4 x 4 block",
       {"......", ".####.", ".####.", ".####.", ".####.", "......"},
       {"......", "......", "..#...", "......", "......", "......"}},
      {"5 x 3 bar",
       {".......", ".#####.", ".#####.", ".#####.", "......."},
       {".......", ".......", "..###..", ".......", "......."}},
      {"L shape",
       {"........", ".##.....", ".##.....", ".######.", ".######.", "........"},
       {"........", ".#......", ".#......", "..####..", "........", "........"}},
      // Pixels on the outer rows and columns are never examined, so a full
      // picture keeps everything.
      {"full picture", {"#####", "#####", "#####"}, {"#####", "#####", "#####"}},
  };
  for (const Case& c : cases) {
    cv::Mat img = picture(c.in);
    thinGuoHall(img);
    EXPECT_EQ(cv::countNonZero(img != picture(c.out)), 0) << c.what;
  }
}

TEST(Thinning, EqualsThePlainThinningOnBlobsNoiseAndFilledPictures) {
  std::mt19937 rng(1);
  for (int i = 0; i < 150; ++i) {
    const int w = 3 + static_cast<int>(rng() % 70), h = 3 + static_cast<int>(rng() % 50);
    cv::Mat img(h, w, CV_8U);
    switch (i % 4) {
      case 0:  // salt and pepper
        cv::randu(img, 0, 2);
        break;
      case 1: {  // smooth blobs, some touching the edges
        cv::Mat n(h, w, CV_32F);
        cv::randn(n, 0, 1);
        cv::GaussianBlur(n, n, {0, 0}, 1 + i % 5);
        img = (n > 0) & 1;
        break;
      }
      case 2:  // filled to the edges with a notch and a hole, as a frame full of leaf
        img.setTo(1);
        img(cv::Rect(0, 0, std::min(w, 4), std::min(h, 3))).setTo(0);
        img.at<uint8_t>(h / 2, w / 2) = 0;
        break;
      default:  // values other than 0 and 1: only exactly 1 is examined, the lowest bit counts
        cv::randu(img, 0, 4);
        break;
    }
    cv::Mat fast = img.clone(), plain = img.clone();
    thinGuoHall(fast);
    reference::thin(plain);
    ASSERT_EQ(cv::countNonZero(fast != plain), 0) << "case " << i << ", " << w << " x " << h;
  }
}

TEST(Thinning, SkeletonPixelsCountOnlyInsideTheBorderBand) {
  // A bar of 100 x 7 pixels at (10, y) in a 120 x 35 mask thins to one row,
  // y + 3, from column 13 to 106. Only the part at least 16 pixels inside the
  // picture counts; the mask sits at `origin` in a picture of size `picture`.
  struct Case {
    int y;
    cv::Point origin;
    cv::Size picture;
    int expected;
  };
  const Case cases[] = {
      {25, {0, 0}, {120, 60}, 88},   // columns 16 .. 103
      {25, {5, 0}, {125, 60}, 91},   // picture columns 18 .. 108
      {13, {0, 0}, {120, 60}, 88},   // row 16: the first that counts
      {12, {0, 0}, {120, 60}, 0},    // row 15
      {25, {0, 15}, {120, 60}, 88},  // picture row 43: the last that counts
      {25, {0, 15}, {120, 59}, 0},   // the same row is the 16th from the bottom
  };
  for (const Case& c : cases) {
    cv::Mat mask = cv::Mat::zeros(35, 120, CV_8U);
    mask(cv::Rect(10, c.y, 100, 7)).setTo(255);
    EXPECT_EQ(skeletonPixels(mask, c.origin, c.picture), c.expected)
        << "bar at y " << c.y << ", mask at " << c.origin << " in " << c.picture;
  }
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

TEST(ContourFeatures, EqualThoseOfThePlainForm) {
  const cv::Mat img = scene({640, 480}, 50, 11);
  cv::Mat binary = img > 100;
  std::vector<Contour> contours;
  cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_GT(contours.size(), 30u);
  int accepted = 0;
  cv::Mat plainUnion = cv::Mat::zeros(img.size(), CV_8U);
  for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
    const reference::Verdict plain = reference::examine(contours, i, img.size());
    const ContourVerdict v = examineContour(contours, i, img.size());
    EXPECT_EQ(v.accepted, plain.accepted) << i;
    EXPECT_EQ(v.feature3, plain.feature3) << i;
    EXPECT_EQ(v.feature12, plain.feature12) << i;
    // The cropped mask is the full-picture mask at its place, nothing outside.
    cv::Mat placed = cv::Mat::zeros(img.size(), CV_8U);
    v.mask.copyTo(placed(cv::Rect(v.origin, v.mask.size())));
    EXPECT_EQ(cv::countNonZero(placed != plain.mask), 0) << i;
    if (plain.accepted) plainUnion |= plain.mask;
    accepted += v.accepted;
  }
  EXPECT_GT(accepted, 5);
  cv::Mat result = cv::Mat::zeros(img.size(), CV_8U);
  ASSERT_TRUE(detectBlackgrass(contours, result));
  EXPECT_EQ(cv::countNonZero(result != plainUnion), 0);
}

TEST(ContourFeatures, TheShapeLimitAndTheSkeletonRuleAtTheirBoundaries) {
  struct Case {
    const char* what;
    std::vector<cv::Rect> parts;  // filled rectangles of one object in a 640 x 480 picture
    bool skeletonValid;
    bool accepted;
    double feature12;  // 0: not looked at
  };
  const Case cases[] = {
      // A bar of 120 x 12 with a column of k pixels after its end: the second
      // Hu moment passes 0.688484 between k = 7 and k = 8.
      {"bar with a 7-pixel end", {{200, 200, 120, 12}, {320, 200, 1, 7}}, true, false, 0.6875418},
      {"bar with an 8-pixel end", {{200, 200, 120, 12}, {320, 200, 1, 8}}, true, true, 0.6885067},
      // A bar inside the top border band with a stub reaching down: rows 16
      // and below hold 3 skeleton pixels for a stub of 12 rows, 4 for 13.
      {"stub of 12 rows", {{20, 4, 120, 6}, {77, 10, 6, 12}}, false, false, 0},
      {"stub of 13 rows", {{20, 4, 120, 6}, {77, 10, 6, 13}}, true, true, 0},
  };
  for (const Case& c : cases) {
    Folder folder;
    ASSERT_EQ(LogFile::instance().open(folder.str(), "log.txt", 0), 0);
    cv::Mat img = cv::Mat::zeros(480, 640, CV_8U);
    for (const cv::Rect& r : c.parts) img(r).setTo(255);
    std::vector<Contour> contours;
    cv::findContours(img, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 1u) << c.what;
    const ContourVerdict v = examineContour(contours, 0, img.size());
    LogFile::instance().close();
    EXPECT_EQ(v.accepted, c.accepted) << c.what;
    EXPECT_EQ(v.feature3 > 0, c.skeletonValid) << c.what;
    if (c.feature12 != 0) {
      EXPECT_NEAR(v.feature12, c.feature12, 1e-7) << c.what;
    }
    const std::string log = readText(folder / "log.txt");
    const bool saidValid = log.find("skeleton is valid -> calculating feature 3") != std::string::npos;
    const bool saidInvalid =
        log.find("skeleton is invalid -> skipping feature 3 (set to zero)") != std::string::npos;
    EXPECT_EQ(saidValid, c.skeletonValid) << c.what;
    EXPECT_EQ(saidInvalid, !c.skeletonValid) << c.what;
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
  EXPECT_FALSE(detectBlackgrass(contours, wrong));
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
    const ContourVerdict v = examineContour(contours, 0, img.size());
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

TEST(PlantDetection, MasksEqualThoseOfThePlainForm) {
  struct Case {
    const char* what;
    cv::Mat img;
    uint8_t threshold;
  };
  cv::Mat noise(120, 160, CV_8U), blurred(150, 200, CV_8U), white(120, 160, CV_8U, cv::Scalar(255));
  cv::randu(noise, 0, 256);
  cv::randn(blurred, 128, 40);
  cv::GaussianBlur(blurred, blurred, {0, 0}, 2);
  white(cv::Rect(0, 0, 5, 5)).setTo(0);
  cv::Mat blades(240, 320, CV_8U, cv::Scalar(30));
  for (int i = 0; i < 7; ++i)  // grass blades, some reaching past the edges
    cv::ellipse(blades, cv::RotatedRect({-20.f + 55 * i, 40.f + 25 * i}, {150, 7}, 25.f * i),
                cv::Scalar(210), cv::FILLED);
  const Case cases[] = {
      {"grass and discs", scene({640, 480}, 50, 11), 0},
      {"grass and discs, threshold 150", scene({640, 480}, 50, 12), 150},
      {"grass blades across the edges", blades, 0},
      {"a thin bar: found in the second pass", bar(), 0},
      {"leaf frame", leafFrame({640, 480}, 1, 180), 0},
      {"frame covered by leaf", leafFrame({320, 240}, 2, 180, 1.3), 0},
      {"bright frame covered by leaf", leafFrame({320, 240}, 3, 2000, 1.3), 0},
      {"white with a dark corner", white, 0},
      {"salt and pepper", noise, 0},
      {"blurred noise", blurred, 0},
  };
  for (const Case& c : cases) {
    uint8_t plainThreshold = c.threshold;
    const cv::Mat plain = reference::detect(c.img, 0, plainThreshold);
    const Detected d = detect(c.img, 0, c.threshold);
    ASSERT_EQ(d.status, 0) << c.what;
    EXPECT_EQ(d.threshold, plainThreshold) << c.what;
    EXPECT_EQ(cv::countNonZero(d.mask != plain), 0) << c.what;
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

  // A save that fails keeps the file it would replace, here the loaded one.
  ASSERT_EQ(plant_detect_load_image(folder.str().c_str(), "bar16.png"), 0);
  ASSERT_EQ(plant_detect_process(0), 0);
  const auto before = readBytes(folder / "bar16.png");
  {
    WritesFail fail(folder.str(), 20);
    EXPECT_EQ(plant_detect_save_processed_image(""), 253);
  }
  EXPECT_EQ(readBytes(folder / "bar16.png"), before);
  EXPECT_EQ(folderEntries(folder.str()), std::vector<std::string>{"bar16.png"});

  JobTimer timer;
  PlantDetection fresh(timer);
  EXPECT_EQ(fresh.process(0), 252);
  EXPECT_EQ(fresh.save("x.png"), 252);
}

}  // namespace
}  // namespace veravo::test
