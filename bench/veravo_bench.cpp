// Plant segmentation library: leaf segmentation, the height-file read, plant
// detection (cropped against full-picture contour work) and PLY recolouring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "veravo/log.h"
#include "veravo/plant_detection.h"
#include "veravo/veravo.h"

namespace {

/// A temporary folder ending in "/", removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veravo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Leaf segmentation of a 1280 x 960 picture with nine leaves.
void BM_ProcessImage1280x960(benchmark::State& state) {
  BenchFolder folder;
  cv::Mat img(960, 1280, CV_16U, cv::Scalar(900));
  for (int i = 0; i < 9; ++i) {
    const cv::Point2f c(640 + 260 * std::cos(i * 0.7f), 480 + 260 * std::sin(i * 0.7f));
    cv::ellipse(img, cv::RotatedRect(c, cv::Size2f(260, 120), i * 40.f), cv::Scalar(30000 + 1500 * i),
                cv::FILLED);
  }
  cv::imwrite(folder.str() + "plant.png", img);
  if (load_image(folder.str().c_str(), "plant.png") != 0) state.SkipWithError("load failed");
  for (auto _ : state) benchmark::DoNotOptimize(process_image());
  state.SetItemsProcessed(state.iterations() * 1280 * 960);
}
BENCHMARK(BM_ProcessImage1280x960)->Unit(benchmark::kMillisecond);

// Reading a 1280 x 960 height file of floats (bytes per second).
void BM_HeightFileRead(benchmark::State& state) {
  BenchFolder folder;
  std::vector<float> heights(1280 * 960);
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i % 1280) * 0.01f;
  writeFile(folder.str() + "height.raw", heights.data(), heights.size() * 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(load_image_height(folder.str().c_str(), "height.raw", 1280, 960, 0));
  state.SetBytesProcessed(state.iterations() * int64_t(heights.size() * 4));
}
BENCHMARK(BM_HeightFileRead)->Unit(benchmark::kMillisecond);

// Plant detection on 640 x 480 with 50 objects: each contour examined on a
// mask cropped to its box (arg 0) or on a mask of the full picture (arg 1).
void BM_PlantDetection640x480(benchmark::State& state) {
  cv::Mat img(480, 640, CV_8U, cv::Scalar(20));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> x(20, 619), y(20, 459), a(0, 179);
  for (int i = 0; i < 50; ++i) {
    const cv::Point2f c(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
    if (i % 2 == 0)
      cv::ellipse(img, cv::RotatedRect(c, cv::Size2f(80, 5), static_cast<float>(a(rng))), cv::Scalar(200),
                  cv::FILLED);
    else
      cv::circle(img, c, 5 + i % 12, cv::Scalar(180), cv::FILLED);
  }
  veravo::JobTimer timer;
  veravo::PlantDetection detection(timer);
  detection.setContourWork(state.range(0) == 0 ? veravo::ContourWork::Cropped
                                               : veravo::ContourWork::FullPicture);
  for (auto _ : state) {
    cv::Mat buffer = img.clone();
    uint8_t threshold = 0;
    benchmark::DoNotOptimize(detection.processBuffer(buffer.data, 640, 480, 0, &threshold));
  }
}
BENCHMARK(BM_PlantDetection640x480)->Arg(0)->Arg(1)->ArgName("full_picture")->Unit(benchmark::kMillisecond);

// A cloud of 2 million vertices in 12 leaf colours around the origin, plus black.
std::vector<uint8_t> plyCloud(size_t n) {
  const std::string header =
      "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
      "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
      "property uchar green\nproperty uchar blue\nend_header\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.resize(header.size() + 15 * n);
  uint8_t* p = bytes.data() + header.size();
  for (size_t i = 0; i < n; ++i, p += 15) {
    const int leaf = static_cast<int>(i % 13);
    const float angle = leaf * 0.48f, r = 1.0f + static_cast<float>(i % 97) * 0.01f;
    const float xyz[3] = {r * std::cos(angle), r * std::sin(angle), static_cast<float>(i % 31)};
    std::memcpy(p, xyz, 12);
    p[12] = leaf == 12 ? 0 : static_cast<uint8_t>(20 * leaf + 5);
    p[13] = leaf == 12 ? 0 : 100;
    p[14] = leaf == 12 ? 0 : 50;
  }
  return bytes;
}

// Recolouring 2 million vertices by angle (vertices per second), file read and rewrite included.
void BM_PlyRecolourAuto2M(benchmark::State& state) {
  BenchFolder folder;
  const auto bytes = plyCloud(2'000'000);
  writeFile(folder.str() + "cloud.ply", bytes.data(), bytes.size());
  const float ref[3] = {0, 0, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(ply_change_colors_auto(folder.str().c_str(), "cloud.ply", ref));
  state.SetItemsProcessed(state.iterations() * 2'000'000);
}
BENCHMARK(BM_PlyRecolourAuto2M)->Unit(benchmark::kMillisecond);

// Baseline: reading the same file whole and writing it back through a rename.
void BM_PlyFileReadWrite2M(benchmark::State& state) {
  BenchFolder folder;
  const auto bytes = plyCloud(2'000'000);
  const std::string path = folder.str() + "cloud.ply";
  writeFile(path, bytes.data(), bytes.size());
  std::vector<char> buffer(bytes.size());
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    writeFile(path + ".tmp", buffer.data(), buffer.size());
    std::filesystem::rename(path + ".tmp", path);
  }
  state.SetItemsProcessed(state.iterations() * 2'000'000);
}
BENCHMARK(BM_PlyFileReadWrite2M)->Unit(benchmark::kMillisecond);

}  // namespace
