// Leaf segmentation: loading, the height file, processing and saving.
#include <gtest/gtest.h>

#include <cstring>

#include "leaf_segmentation.h"
#include "veravo_support.h"

namespace veravo::test {
namespace {

/// A 16-bit plant picture: leaves as filled ellipses (and `blocks` as filled
/// rectangles) over a dim background, with a gentle gradient so the values
/// inside are not all alike.
cv::Mat plantPicture(cv::Size size, const std::vector<cv::RotatedRect>& leaves,
                     const std::vector<cv::Rect>& blocks = {}) {
  cv::Mat img(size, CV_16U, cv::Scalar(1200));
  cv::Mat mask = cv::Mat::zeros(size, CV_8U);
  for (const auto& leaf : leaves) cv::ellipse(mask, leaf, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  for (const auto& block : blocks) cv::rectangle(mask, block, cv::Scalar(255), cv::FILLED);
  for (int r = 0; r < size.height; ++r)
    for (int c = 0; c < size.width; ++c)
      if (mask.at<uint8_t>(r, c)) img.at<uint16_t>(r, c) = static_cast<uint16_t>(30000 + 20 * c + r);
  return img;
}

/// Two ellipses that touch in one narrow neck.
std::vector<cv::RotatedRect> twoTouchingLeaves() {
  return {cv::RotatedRect({110, 120}, {110, 70}, 0), cv::RotatedRect({220, 120}, {110, 70}, 0)};
}

void writeFloats(const std::string& path, size_t count, float value, size_t extraBytes = 0) {
  std::vector<uint8_t> bytes(count * 4 + extraBytes);
  for (size_t i = 0; i < count; ++i) std::memcpy(bytes.data() + 4 * i, &value, 4);
  writeBytes(path, bytes);
}

class LeafSegmentationApi : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = get_param();
    set_param(&kDefaultParams);
  }
  void TearDown() override { set_param(&saved_); }

  /// Loads `picture` through the interface, processes it and reads the result back.
  cv::Mat segment(const cv::Mat& picture) {
    EXPECT_TRUE(cv::imwrite(folder / "plant.png", picture));
    EXPECT_EQ(load_image(folder.str().c_str(), "plant.png"), 0);
    EXPECT_EQ(process_image(), 0);
    EXPECT_EQ(save_image("result.png"), 0);
    return cv::imread(folder / "result.png", cv::IMREAD_ANYDEPTH);
  }

  Folder folder;
  SegmentationParams saved_{};
};

TEST_F(LeafSegmentationApi, TwoTouchingLeavesBecomeTwoRegionsWithTheirOwnValues) {
  const cv::Mat picture = plantPicture({320, 240}, twoTouchingLeaves());
  const cv::Mat result = segment(picture);
  ASSERT_EQ(result.type(), CV_16U);
  EXPECT_EQ(regionCount(result), 2);
  // Inside the leaves the fluorescence values stand as they were; the
  // background stays 0.
  for (int r = 0; r < result.rows; ++r)
    for (int c = 0; c < result.cols; ++c) {
      const uint16_t v = result.at<uint16_t>(r, c);
      if (v) {
        ASSERT_EQ(v, picture.at<uint16_t>(r, c));
      }
    }
}

TEST_F(LeafSegmentationApi, TheDistanceThresholdChoosesTheSeeds) {
  // Seeds are the parts of the plant whose distance to the nearest edge,
  // divided by the largest, lies above threshold_distance. The neck between
  // two touching leaves lies at about 0.115: below it one seed spans both
  // leaves, above it each leaf has its own. In a disc only the centre passes
  // 0.953, a seed of no area: all seeds too small. Nothing passes 1. A
  // square of 21 pixels leaves a seed of exactly 1 square pixel, still too
  // small; beside a bar of the same width, whose seed is a line of area 40,
  // the work goes on and the small seed keeps its leaf.
  struct Case {
    const char* what;
    std::vector<cv::RotatedRect> leaves;
    cv::Size size;
    double threshold;
    uint8_t status;
    int regions;
    std::vector<cv::Rect> blocks = {};
  };
  const std::vector<cv::RotatedRect> disc = {cv::RotatedRect({60, 50}, {41, 41}, 0)};
  const Case cases[] = {
      {"two leaves, 0.11", twoTouchingLeaves(), {320, 240}, 0.11, 0, 1},
      {"two leaves, 0.12", twoTouchingLeaves(), {320, 240}, 0.12, 0, 2},
      {"disc, 0.95", disc, {120, 100}, 0.95, 0, 1},
      {"disc, 0.96", disc, {120, 100}, 0.96, 252, 0},
      {"disc, 1.0", disc, {120, 100}, 1.0, 254, 0},
      {"square of 21, 0.95", {}, {100, 100}, 0.95, 252, 0, {{40, 40, 21, 21}}},
      {"square and bar of 21, 0.95", {}, {100, 100}, 0.95, 0, 2, {{10, 20, 60, 21}, {30, 60, 21, 21}}},
  };
  for (const Case& c : cases) {
    SegmentationParams p = kDefaultParams;
    p.threshold_distance = c.threshold;
    set_param(&p);
    ASSERT_TRUE(cv::imwrite(folder / "plant.png", plantPicture(c.size, c.leaves, c.blocks)));
    ASSERT_EQ(load_image(folder.str().c_str(), "plant.png"), 0);
    LogCapture log;
    EXPECT_EQ(process_image(), c.status) << c.what;
    if (c.status == 0) {
      ASSERT_EQ(save_image("result.png"), 0);
      EXPECT_EQ(regionCount(cv::imread(folder / "result.png", cv::IMREAD_ANYDEPTH)), c.regions) << c.what;
    }
    EXPECT_EQ(log.contains("ABORT! leave contours too small"), c.status == 252) << c.what;
    EXPECT_EQ(log.contains("ABORT! no leaf contours found"), c.status == 254) << c.what;
  }
}

TEST_F(LeafSegmentationApi, AGoldenResult) {
  // Two leaves of 24 x 15 and 24 x 17 pixels meeting over five rows; '#'
  // marks the pixels that keep their value, rows 10 to 28 of 40 (the rest is 0).
  const cv::Mat picture = plantPicture({64, 40}, {cv::RotatedRect({20, 20}, {24, 15}, 0),
                                                  cv::RotatedRect({44, 19}, {24, 17}, 0)});
  SegmentationParams p = kDefaultParams;
  p.threshold_distance = 0.5;
  set_param(&p);
  const cv::Mat result = segment(picture);
  const std::vector<std::string> golden = {
      "................................................................",
      ".......................................##########...............",
      ".....................................###############............",
      "...............###########..........#################...........",
      "............################........###################.........",
      "...........###################......####################........",
      "..........#####################.....####################........",
      "..........#########################.#####################.......",
      "..........#########################.#####################.......",
      ".........##########################.#####################.......",
      ".........#########################.######################.......",
      ".........#########################.######################.......",
      "..........######################...#####################........",
      "..........######################...#####################........",
      "..........#####################....####################.........",
      "...........###################.....##################...........",
      "............################.........###############............",
      "...............#######.###.............###########..............",
      "................................................................",
  };
  ASSERT_EQ(result.size(), picture.size());
  for (int r = 0; r < result.rows; ++r)
    for (int c = 0; c < result.cols; ++c) {
      const bool kept = r >= 10 && r < 10 + static_cast<int>(golden.size()) && golden[r - 10][c] == '#';
      EXPECT_EQ(result.at<uint16_t>(r, c), kept ? picture.at<uint16_t>(r, c) : 0) << r << ", " << c;
    }
}

TEST(LeafSegmentation, OneAndEightThreadsGiveTheSameResult) {
  Folder folder;
  std::vector<cv::RotatedRect> leaves = twoTouchingLeaves();
  for (int i = 0; i < 6; ++i) leaves.emplace_back(cv::Point2f(40.f + 45 * i, 205), cv::Size2f(40, 22), 30.f * i);
  ASSERT_TRUE(cv::imwrite(folder / "plant.png", plantPicture({320, 240}, leaves)));
  cv::Mat first;
  for (int threads : {1, 8}) {
    Threads t(threads);
    LeafSegmentation s;
    ASSERT_EQ(s.loadImage(folder.str(), "plant.png"), 0);
    ASSERT_EQ(s.process(kDefaultParams), 0);
    EXPECT_GE(regionCount(s.result()), 8);
    if (first.empty())
      first = s.result().clone();
    else
      EXPECT_EQ(cv::countNonZero(first != s.result()), 0) << "1 and 8 threads differ";
  }
}

TEST_F(LeafSegmentationApi, MoreSeedsThanLabelsNeverTakeTheBackground) {
  // 300 separate small leaves: more seeds than 8-bit labels.
  std::vector<cv::RotatedRect> leaves;
  for (int i = 0; i < 300; ++i)
    leaves.emplace_back(cv::Point2f(20.f + 20 * (i % 20), 20.f + 20 * (i / 20)), cv::Size2f(11, 11), 0);
  const cv::Mat picture = plantPicture({420, 330}, leaves);
  const cv::Mat result = segment(picture);
  EXPECT_EQ(regionCount(result), 300);
  const cv::Mat plant = picture > 1200;
  const cv::Mat kept = result != 0;
  EXPECT_EQ(cv::countNonZero(kept & ~plant), 0) << "background pixels came through";
}

TEST_F(LeafSegmentationApi, ProcessingAnswersForBadInputs) {
  struct Case {
    const char* what;
    cv::Mat picture;
    uint8_t load, process;
  };
  const Case cases[] = {
      {"black picture: empty plant mask", cv::Mat::zeros(120, 160, CV_16U), 0, 254},
      {"8-bit picture", cv::Mat(120, 160, CV_8U, cv::Scalar(7)), 250, 0},
  };
  // A good picture first: a refused load must leave it in place.
  const cv::Mat good = plantPicture({320, 240}, twoTouchingLeaves());
  for (const Case& c : cases) {
    ASSERT_TRUE(cv::imwrite(folder / "good.png", good));
    ASSERT_EQ(load_image(folder.str().c_str(), "good.png"), 0);
    ASSERT_TRUE(cv::imwrite(folder / "case.png", c.picture));
    EXPECT_EQ(load_image(folder.str().c_str(), "case.png"), c.load) << c.what;
    EXPECT_EQ(process_image(), c.process) << c.what;
  }
  EXPECT_EQ(load_image(folder.str().c_str(), "missing.png"), 252);
  EXPECT_EQ(load_image(nullptr, nullptr), 252);
}

TEST(LeafSegmentation, NothingLoadedAnswers252AndARefusedFirstLoadKeepsItSo) {
  Folder folder;
  LeafSegmentation s;
  EXPECT_EQ(s.process(kDefaultParams), 252);
  EXPECT_EQ(s.save("x.png"), 252);
  ASSERT_TRUE(cv::imwrite(folder / "eight.png", cv::Mat(60, 80, CV_8U, cv::Scalar(9))));
  EXPECT_EQ(s.loadImage(folder.str(), "eight.png"), 250);
  EXPECT_EQ(s.process(kDefaultParams), 252);
}

TEST_F(LeafSegmentationApi, ExpansionPastThePictureIsClipped) {
  SegmentationParams p = kDefaultParams;
  p.bounding_rect_expansion_factor = 60000;
  set_param(&p);
  EXPECT_EQ(regionCount(segment(plantPicture({320, 240}, twoTouchingLeaves()))), 2);
}

TEST_F(LeafSegmentationApi, SavingAnswersAndOverwritesTheLoadedFile) {
  const cv::Mat picture = plantPicture({320, 240}, twoTouchingLeaves());
  ASSERT_TRUE(cv::imwrite(folder / "mask.png", picture));
  ASSERT_EQ(load_image(folder.str().c_str(), "mask.png"), 0);
  EXPECT_EQ(save_image("early.png"), 253) << "nothing processed yet";
  ASSERT_EQ(process_image(), 0);
  EXPECT_EQ(save_image("no/such/folder/x.png"), 253);
  {
    LogCapture log;
    EXPECT_EQ(save_image(""), 0);
    EXPECT_TRUE(log.contains("overwriting imported image file"));
    EXPECT_TRUE(log.contains("saving image 'mask.png'"));
  }
  const cv::Mat back = cv::imread(folder / "mask.png", cv::IMREAD_ANYDEPTH);
  EXPECT_EQ(regionCount(back), 2);
}

TEST_F(LeafSegmentationApi, AFailedSaveKeepsTheFileItWouldReplace) {
  // The presegmentation view loads "mask.tif" and saves the result over it.
  ASSERT_TRUE(cv::imwrite(folder / "mask.tif", plantPicture({320, 240}, twoTouchingLeaves())));
  ASSERT_EQ(::chmod((folder / "mask.tif").c_str(), 0640), 0);
  ASSERT_EQ(load_image(folder.str().c_str(), "mask.tif"), 0);
  ASSERT_EQ(process_image(), 0);
  const auto original = readBytes(folder / "mask.tif");
  {
    WritesFail fail(folder.str(), 100);
    EXPECT_EQ(save_image(""), 253);
    EXPECT_EQ(save_image("mask.tif"), 253);
  }
  EXPECT_EQ(readBytes(folder / "mask.tif"), original);
  EXPECT_EQ(folderEntries(folder.str()), std::vector<std::string>{"mask.tif"}) << "a temporary file was left";

  ASSERT_EQ(save_image(""), 0);
  EXPECT_EQ(regionCount(cv::imread(folder / "mask.tif", cv::IMREAD_ANYDEPTH)), 2);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "mask.tif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's permissions";
  EXPECT_EQ(folderEntries(folder.str()), std::vector<std::string>{"mask.tif"});
}

TEST(LeafSegmentationHeight, FileSizesMustFitWidthTimesHeightAfterTheSkip) {
  Folder folder;
  struct Case {
    uint32_t width, height, skip;
    size_t bytes;
    uint8_t expected;
  };
  const Case cases[] = {
      {640, 480, 2, 1228808, 0},   {640, 480, 2, 1228809, 0},    {640, 480, 2, 1228810, 0},
      {640, 480, 2, 1228811, 0},   {640, 480, 2, 1228812, 251},  {640, 480, 2, 1228804, 251},
      {0x10000 + 640, 0xF0000 + 480, 0x20002, 1228808, 0},  // only the low 16 bits count
      {65535, 65535, 0, 1024, 251},                          // no 32-bit wrap
      {64, 48, 65535, 1024, 251},                            // skip past the end
  };
  for (const Case& c : cases) {
    writeFloats(folder / "h.raw", c.bytes / 4, 2.0f, c.bytes % 4);
    LeafSegmentation s;
    EXPECT_EQ(s.loadHeight(folder.str(), "h.raw", c.width, c.height, c.skip), c.expected)
        << c.width << "x" << c.height << " skip " << c.skip << ", " << c.bytes << " bytes";
    EXPECT_EQ(s.heightImage().empty(), c.expected != 0);
    // A refused file leaves the all-zero image of the size asked for.
    EXPECT_EQ(s.heightSize(), cv::Size(static_cast<int>(c.width & 0xFFFF), static_cast<int>(c.height & 0xFFFF)));
  }
  LeafSegmentation s;
  EXPECT_EQ(s.loadHeight(folder.str(), "missing.raw", 4, 4, 0), 1);
  EXPECT_TRUE(s.heightImage().empty());
  EXPECT_EQ(s.heightSize(), cv::Size(4, 4));
}

TEST(LeafSegmentationHeight, HeightsAreScaledFromTheLowestToTheHighest) {
  Folder folder;
  // Values -2, 0 (no height), 2 and 6 along one row.
  const float values[] = {-2.0f, 0.0f, 2.0f, 6.0f};
  std::vector<uint8_t> bytes(sizeof values);
  std::memcpy(bytes.data(), values, sizeof values);
  writeBytes(folder / "row.raw", bytes);
  LeafSegmentation s;
  ASSERT_EQ(s.loadHeight(folder.str(), "row.raw", 4, 1, 0), 0);
  const cv::Mat h = s.heightImage();
  ASSERT_EQ(h.size(), cv::Size(4, 1));
  EXPECT_EQ(h.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(h.at<uint8_t>(0, 1), 64);  // 255 * 2 / 8 = 63.75
  EXPECT_EQ(h.at<uint8_t>(0, 2), 128);
  EXPECT_EQ(h.at<uint8_t>(0, 3), 255);

  // A flat file: the highest equals the lowest, which gives zeros.
  writeFloats(folder / "flat.raw", 12, -3.0f);
  ASSERT_EQ(s.loadHeight(folder.str(), "flat.raw", 4, 3, 0), 0);
  EXPECT_EQ(cv::countNonZero(s.heightImage()), 0);
}

TEST_F(LeafSegmentationApi, HeightEdgesSplitOneLeafAndAWrongSizeIsRefused) {
  // One wide leaf; the height file rises sharply across its middle.
  const cv::Mat picture = plantPicture({320, 240}, {cv::RotatedRect({160, 120}, {220, 90}, 0)});
  ASSERT_TRUE(cv::imwrite(folder / "leaf.png", picture));
  ASSERT_EQ(load_image(folder.str().c_str(), "leaf.png"), 0);
  ASSERT_EQ(process_image(), 0);
  ASSERT_EQ(save_image("plain.png"), 0);
  EXPECT_EQ(regionCount(cv::imread(folder / "plain.png", cv::IMREAD_ANYDEPTH)), 1);

  std::vector<uint8_t> bytes(320 * 240 * 4);
  for (int r = 0; r < 240; ++r)
    for (int c = 0; c < 320; ++c) {
      const float v = c < 160 ? 1.0f : 9.0f;
      std::memcpy(bytes.data() + 4 * (r * 320 + c), &v, 4);
    }
  writeBytes(folder / "height.raw", bytes);
  ASSERT_EQ(load_image_height(folder.str().c_str(), "height.raw", 320, 240, 0), 0);
  ASSERT_EQ(process_image(), 0);
  ASSERT_EQ(save_image("split.png"), 0);
  EXPECT_EQ(regionCount(cv::imread(folder / "split.png", cv::IMREAD_ANYDEPTH)), 2);

  writeFloats(folder / "small.raw", 100 * 80, 1.0f);
  ASSERT_EQ(load_image_height(folder.str().c_str(), "small.raw", 100, 80, 0), 0);
  EXPECT_EQ(process_image(), 251);
  // A failed height load leaves an all-zero height image of the size asked
  // for: of the picture's size it adds no edges, of another size it is refused.
  {
    LogCapture log;
    EXPECT_EQ(load_image_height(folder.str().c_str(), "missing.raw", 320, 240, 0), 1);
    ASSERT_EQ(process_image(), 0);
    EXPECT_TRUE(log.contains("removing salt and pepper noise from height image (iteration: 2)"));
    EXPECT_TRUE(log.contains("detecting edges from height image"));
  }
  ASSERT_EQ(save_image("blank.png"), 0);
  EXPECT_EQ(cv::countNonZero(cv::imread(folder / "blank.png", cv::IMREAD_ANYDEPTH) !=
                             cv::imread(folder / "plain.png", cv::IMREAD_ANYDEPTH)),
            0);
  EXPECT_EQ(load_image_height(folder.str().c_str(), "small.raw", 320, 240, 0), 251);
  EXPECT_EQ(process_image(), 0);
  EXPECT_EQ(load_image_height(folder.str().c_str(), "missing.raw", 100, 80, 0), 1);
  EXPECT_EQ(process_image(), 251);
}

}  // namespace
}  // namespace veravo::test
