// The files the simulated instrument comes with: the correction image flattens
// the bench's illumination, the actinic table gives the PAR the bench lights,
// and a delivery fills only what a program folder lacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "sim/camera_models.h"
#include "sim/head_files.h"
#include "sim/leaf_model.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

TEST(HeadFiles, TheCorrectionFlattensTheIllumination) {
  // The default camera's sensor (656 x 492) carries the 640 x 480 image at
  // offset (8, 6); a larger one is binned to it.
  for (const char* model : {"Manta_G-033B", "Manta_G-145B"}) {
    sim::BenchConfig config;
    config.cameras[0].model = model;
    const std::vector<uint16_t> korr = sim::correctionImage(config);
    ASSERT_EQ(korr.size(), 640u * 480u);
    EXPECT_EQ(korr[240 * 640 + 320], 0) << model << ": the centre keeps its signal";
    EXPECT_GT(korr[0], 10) << model << ": the corners are raised (to 1 / 0.78 at the sensor's)";
    double lowest = 1e9, highest = 0;
    const sim::CameraKind* kind = sim::findCameraKind(model);
    const uint32_t w = kind->sensorWidth, h = kind->sensorHeight;
    const uint32_t bin = std::min(w / 640, h / 480);
    for (uint32_t y = 0; y < 480; y += 7)
      for (uint32_t x = 0; x < 640; x += 7) {
        const double lit = sim::illumination((w - 640.0 * bin) / 2 + (x + 0.5) * bin,
                                             (h - 480.0 * bin) / 2 + (y + 0.5) * bin, w, h);
        const double flat = lit * (1 + korr[y * 640 + x] / 64.0);
        lowest = std::min(lowest, flat);
        highest = std::max(highest, flat);
      }
    EXPECT_LT(highest - lowest, 0.02) << model << ": flat to the rounding of the 1/64 steps";
  }
}

TEST(HeadFiles, TheTableGivesThePARTheBenchLightsAtEachStep) {
  sim::BenchConfig config;
  config.leaf.alParPerUnit = 2.5;
  const std::string t = sim::actinicTableText(config);
  EXPECT_EQ(t.rfind("3,22\r\n", 0), 0u) << "the size line first";
  int lastCurrent = 0;
  for (int step = 1; step <= 20; ++step) {
    const std::string row = std::to_string(step + 1);
    const size_t c = t.find("\r\n1," + row + ",");
    const size_t p = t.find("\r\n2," + row + ",");
    ASSERT_NE(c, std::string::npos) << step;
    ASSERT_NE(p, std::string::npos) << step;
    const int current = std::stoi(t.substr(c + 5 + row.size()));
    const int par = std::stoi(t.substr(p + 5 + row.size()));
    EXPECT_GT(current, lastCurrent) << "the current rises with the step";
    EXPECT_LT(current, 512);
    EXPECT_EQ(par, std::lround(current * 2.5)) << step;
    lastCurrent = current;
  }
}

TEST(HeadFiles, ADeliveryFillsOnlyWhatAFolderLacks) {
  test::TempDir home;
  fs::create_directories(home / "Data_TRILB");
  writeFileAtomic(home / "Data_TRILB" / "default.par", "mine");
  fs::create_directories(home / "Data_VEDA" / "CorrFrameMax.tif");  // a folder where the file belongs stays
  sim::deliverHeadFiles(home.path(), sim::BenchConfig{});
  std::string bytes;
  ASSERT_TRUE(readWholeFile(home / "Data_TRILB" / "default.par", bytes));
  EXPECT_EQ(bytes, "mine");
  EXPECT_TRUE(fs::is_directory(home / "Data_VEDA" / "CorrFrameMax.tif"));
  for (const std::string& folder : sim::headDataFolders())
    EXPECT_TRUE(fs::exists(home / folder / "default.par")) << folder;
  for (const char* name : {"blue_default.par", "red_default.par", "CorrFrameMax.tif"})
    EXPECT_TRUE(fs::is_regular_file(home / "Data_ZUZE" / name)) << name;
  for (const char* name : {"CorrFrameRed.tif", "CorrFrameGreen.tif", "CorrFrameBlue.tif"})
    EXPECT_TRUE(fs::is_regular_file(home / "Data_RGB" / name)) << name;

  // The image: a little-endian TIFF of 640 x 480 16-bit pixels in one strip
  // behind the header.
  ASSERT_TRUE(readWholeFile(home / "Data_TRILB" / "CorrFrameMax.tif", bytes));
  EXPECT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
  const std::vector<uint16_t> korr = sim::correctionImage(sim::BenchConfig{});
  ASSERT_GE(bytes.size(), 8 + korr.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, korr.data(), korr.size() * 2), 0);
}

}  // namespace
}  // namespace zovo
