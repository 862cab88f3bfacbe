// Calls from several threads at once: each call keeps to its own job.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "leaf_segmentation.h"
#include "veravo_support.h"

namespace veravo::test {
namespace {

/// Grass blades and discs on a dark 8-bit picture.
cv::Mat grass(unsigned seed) {
  // A fixed seed gives the same picture on every call; even shapes are 80 x 5 blades, odd ones
  // discs of radius 7 to 21.
  cv::Mat img(240, 320, CV_8U, cv::Scalar(20));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(20, 299), y(20, 219), angle(0, 179);
  for (int i = 0; i < 16; ++i) {
    const cv::Point2f c(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
    if (i % 2 == 0)
      cv::ellipse(img, cv::RotatedRect(c, {80, 5}, static_cast<float>(angle(rng))), cv::Scalar(200),
                  cv::FILLED);
    else
      cv::circle(img, c, 6 + i, cv::Scalar(180), cv::FILLED);
  }
  return img;
}

// The call writes its mask over the buffer in place, so the clone keeps the picture and the
// overwritten buffer is the answer.
cv::Mat plantMask(const cv::Mat& img) {
  cv::Mat buffer = img.clone();
  uint8_t threshold = 0;
  EXPECT_EQ(plant_detect_process_from_buffer(buffer.data, buffer.cols, buffer.rows, 0, &threshold), 0);
  return buffer;
}

TEST(Concurrency, CallsFromSeveralThreadsKeepToTheirOwnJobs) {
  // Plant detection in two threads on two pictures, beside leaf detection,
  // leaf segmentation and the parameters in threads of their own.
  const cv::Mat pictures[2] = {grass(1), grass(2)};
  // The masks are worked out on one thread first, as the reference for the threaded calls.
  const cv::Mat expected[2] = {plantMask(pictures[0]), plantMask(pictures[1])};
  ASSERT_GT(cv::countNonZero(expected[0]), 0);
  // The two masks must differ, so a thread that got the other picture's result counts as a wrong
  // mask.
  ASSERT_NE(cv::countNonZero(expected[0] != expected[1]), 0);

  Folder folder;
  cv::Mat leaves(240, 320, CV_16U, cv::Scalar(1200));
  cv::ellipse(leaves, cv::RotatedRect({110, 120}, {110, 70}, 0), cv::Scalar(30000), cv::FILLED);
  cv::ellipse(leaves, cv::RotatedRect({220, 120}, {110, 70}, 0), cv::Scalar(32000), cv::FILLED);
  ASSERT_TRUE(cv::imwrite(folder / "leaves.png", leaves));
  ASSERT_EQ(load_image(folder.str().c_str(), "leaves.png"), 0);

  const SegmentationParams saved = get_param();
  SegmentationParams params[2] = {kDefaultParams, kDefaultParams};
  params[1].threshold_distance = 0.3;
  params[1].bounding_rect_expansion_factor = 12;

  std::atomic<int> wrongMasks{0}, failedCalls{0}, tornParams{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 15; ++round) {
        // The two threads start on different pictures and swap each round, so the same picture is
        // never in both at once.
        const int k = (t + round) % 2;
        cv::Mat buffer = pictures[k].clone();
        uint8_t threshold = 0;
        if (plant_detect_process_from_buffer(buffer.data, buffer.cols, buffer.rows, 0, &threshold) != 0)
          ++failedCalls;
        else if (cv::countNonZero(buffer != expected[k]) != 0)
          ++wrongMasks;
      }
    });
  threads.emplace_back([&] {
    for (int round = 0; round < 15; ++round) {
      const cv::Mat& img = pictures[round % 2];
      uint32_t count = 0;
      // Only the status of each call is checked, since the results depend on which picture ran
      // last.
      int32_t xs[100], ys[100];
      if (leaf_detect_process_from_buffer(img.data, img.cols, img.rows, 100, 1) != 0 ||
          leaf_detect_get_contour(160, 120, &count, xs, ys) != 0)
        ++failedCalls;
    }
  });
  threads.emplace_back([&] {
    // process_image works on leaves.png, loaded above, while the other threads run.
    for (int round = 0; round < 10; ++round)
      if (process_image() != 0) ++failedCalls;
  });
  threads.emplace_back([&] {
    for (int round = 0; round < 2000; ++round) {
      set_param(&params[round % 2]);
      const SegmentationParams now = get_param();
      // Only this thread sets parameters, so anything other than one of the two sets shows a read
      // that saw half of a write.
      if (std::memcmp(&now, &params[0], sizeof now) != 0 && std::memcmp(&now, &params[1], sizeof now) != 0)
        ++tornParams;
    }
  });
  for (auto& t : threads) t.join();
  // The saved parameters go back before the checks, so a failure cannot leave them changed for
  // later tests.
  set_param(&saved);
  EXPECT_EQ(wrongMasks, 0);
  EXPECT_EQ(failedCalls, 0);
  EXPECT_EQ(tornParams, 0);
}

}  // namespace
}  // namespace veravo::test
