// Plant segmentation library: leaf segmentation, the height-file read, plant
// detection of a frame mostly covered by leaf (beside the plain passes over
// the same frame) and PLY recolouring. The library's internals are called
// directly: the benchmark executable also links the camera library, whose C
// names overlap Veravo's, and reaches Veravo's own exports only by dlopen.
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

#include "sim/leaf_model.h"
#include "veravo/leaf_segmentation.h"
#include "veravo/log.h"
#include "veravo/plant_detection.h"
#include "veravo/ply_recolour.h"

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
  veravo::LeafSegmentation segmentation;
  if (segmentation.loadImage(folder.str(), "plant.png") != 0) state.SkipWithError("load failed");
  for (auto _ : state) benchmark::DoNotOptimize(segmentation.process(veravo::kDefaultParams));
  state.SetItemsProcessed(state.iterations() * 1280 * 960);
}
BENCHMARK(BM_ProcessImage1280x960)->Unit(benchmark::kMillisecond);

// Reading a 1280 x 960 height file of floats (bytes per second).
void BM_HeightFileRead(benchmark::State& state) {
  BenchFolder folder;
  std::vector<float> heights(1280 * 960);
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i % 1280) * 0.01f;
  writeFile(folder.str() + "height.raw", heights.data(), heights.size() * 4);
  veravo::LeafSegmentation segmentation;
  for (auto _ : state)
    benchmark::DoNotOptimize(segmentation.loadHeight(folder.str(), "height.raw", 1280, 960, 0));
  state.SetBytesProcessed(state.iterations() * int64_t(heights.size() * 4));
}
BENCHMARK(BM_HeightFileRead)->Unit(benchmark::kMillisecond);

// A frame as the instrument gives it, in 8 bits, mostly covered by the
// simulated leaf (reaching past the edges), with camera noise; `gain` 2000
// saturates the leaf, as a bright frame does.
cv::Mat coveredFrame(int width, int height, double gain) {
  zovo::sim::LeafConfig config;
  config.leafLength = 1.3;
  config.leafWidth = 1.69;
  const zovo::sim::LeafModel leaf(config, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4);
  cv::Mat img(height, width, CV_8U);
  std::mt19937 rng(4);
  std::normal_distribution<double> noise(0, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const double f = leaf.healthyWeight()[i] + 1.2 * leaf.stressedWeight()[i];
      img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(25 + gain * f + noise(rng));
    }
  return img;
}

// Plant detection of a frame mostly covered by leaf, the whole job of the
// buffer form (the leaf is rejected in the first pass, so both passes run).
void BM_PlantDetection(benchmark::State& state, int width, int height, double gain) {
  const cv::Mat img = coveredFrame(width, height, gain);
  veravo::JobTimer timer;
  veravo::PlantDetection detection(timer);
  cv::Mat buffer;
  for (auto _ : state) {
    img.copyTo(buffer);
    uint8_t threshold = 0;
    benchmark::DoNotOptimize(detection.processBuffer(buffer.data, width, height, 0, &threshold));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
  // The goal is a time per frame, in milliseconds of the wall clock (the
  // contour work runs on a team): iterations / 1000 per second, inverted.
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_PlantDetection, covered_640x480, 640, 480, 180.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlantDetection, bright_640x480, 640, 480, 2000.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlantDetection, covered_2000x2000, 2000, 2000, 180.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor on the same frames: the plain image passes every detection starts
// with, the frame copied, median-filtered and cut at Otsu's threshold.
void BM_PlantDetectionAnchor(benchmark::State& state, int width, int height, double gain) {
  const cv::Mat img = coveredFrame(width, height, gain);
  cv::Mat buffer, filtered, binary;
  for (auto _ : state) {
    img.copyTo(buffer);
    cv::medianBlur(buffer, filtered, 3);
    benchmark::DoNotOptimize(cv::threshold(filtered, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
BENCHMARK_CAPTURE(BM_PlantDetectionAnchor, covered_640x480, 640, 480, 180.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlantDetectionAnchor, bright_640x480, 640, 480, 2000.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlantDetectionAnchor, covered_2000x2000, 2000, 2000, 180.0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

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
    benchmark::DoNotOptimize(veravo::plyChangeColorsAuto(folder.str(), "cloud.ply", ref));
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
