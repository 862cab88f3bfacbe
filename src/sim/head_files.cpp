// The files the simulated instrument comes with.
#include "sim/head_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "sim/camera_models.h"
#include "sim/leaf_model.h"
#include "sim/sim_controller.h"

namespace zovo::sim {

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kSteps = 20;

struct HeadFolder {
  const char* folder;
  std::vector<const char*> corrections;  // the correction images the head's choice loads
  std::vector<const char*> tables;       // the actinic tables its heads look for first
};

// The heads' own correction image is the last item of the choice: "Max. Area"
// (the head's type on the special heads); the RGB head has one per colour.
// The ZUZE heads look for a table of their colour.
const std::vector<HeadFolder>& folders() {
  static const std::vector<HeadFolder> list = {
      {"Data_TRILB", {"CorrFrameMax.tif"}, {"default.par"}},
      {"Data_VOROZ", {"CorrFrameMax.tif"}, {"default.par"}},
      {"Data_RODUD", {"CorrFrameMax.tif"}, {"default.par"}},
      {"Data_VEDA", {"CorrFrameMax.tif"}, {"default.par"}},
      {"Data_REVA", {"CorrFrameMax.tif"}, {"default.par"}},
      {"Data_ZUZE", {"CorrFrameMax.tif"}, {"blue_default.par", "red_default.par", "default.par"}},
      {"Data_RGB", {"CorrFrameRed.tif", "CorrFrameGreen.tif", "CorrFrameBlue.tif"}, {"default.par"}},
      {"Data_Ruvik", {"CorrFrameMax.tif"}, {"default.par"}},
  };
  return list;
}

// The controller's actinic ramp: a geometric rise of the 10-bit value, at
// least one unit a step.
int actinicCurrent(int step) {
  int v = 0;
  for (int n = 1; n <= step; ++n) v = std::max(v + 1, static_cast<int>(std::nearbyint(std::pow(1.3659, n))));
  return v;
}

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}

}  // namespace

const std::vector<std::string>& headDataFolders() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const HeadFolder& f : folders()) n.emplace_back(f.folder);
    return n;
  }();
  return names;
}

std::vector<uint16_t> correctionImage(const BenchConfig& config) {
  uint32_t sensorW = kWidth, sensorH = kHeight;
  if (!config.cameras.empty())
    if (const CameraKind* kind = findCameraKind(config.cameras[0].model)) {
      sensorW = kind->sensorWidth;
      sensorH = kind->sensorHeight;
    }
  const uint32_t bin = std::max<uint32_t>(1, std::min(sensorW / kWidth, sensorH / kHeight));
  const double x0 = (double(sensorW) - double(kWidth * bin)) / 2, y0 = (double(sensorH) - double(kHeight * bin)) / 2;
  std::vector<double> light(size_t(kWidth) * kHeight);
  double brightest = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double v = illumination(x0 + (x + 0.5) * bin, y0 + (y + 0.5) * bin, sensorW, sensorH);
      light[size_t(y) * kWidth + x] = v;
      brightest = std::max(brightest, v);
    }
  std::vector<uint16_t> image(light.size());
  for (size_t i = 0; i < light.size(); ++i)
    image[i] = static_cast<uint16_t>(std::nearbyint(64 * brightest / light[i] - 64));
  return image;
}

std::string actinicTableText(const BenchConfig& config) {
  std::string t = "3,22\r\n0,0,AL\r\n1,0,Current\r\n2,0,PAR\r\n";
  for (int step = 0; step <= kSteps; ++step) {
    const int row = step + 1;
    const int current = actinicCurrent(step);
    const long par = std::lround(current * config.leaf.alParPerUnit);
    t += "0," + std::to_string(row) + "," + std::to_string(step) + "\r\n";
    // Step 0 is dark; its row names no current, and the measuring light's
    // PAR (the same row) is left to the program.
    if (step == 0) continue;
    t += "1," + std::to_string(row) + "," + std::to_string(current) + "\r\n";
    t += "2," + std::to_string(row) + "," + std::to_string(par) + "\r\n";
  }
  return t;
}

std::string grey16Tiff(const std::vector<uint16_t>& pixels, uint32_t width, uint32_t height) {
  // Little-endian: the header, the pixels in one strip, then the directory.
  const uint32_t dataBytes = width * height * 2;
  const uint32_t ifd = 8 + dataBytes;
  std::string s = "II*";
  s += '\0';
  put32(s, ifd);
  s.reserve(size_t(ifd) + 200);
  for (uint16_t p : pixels) put16(s, p);
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  const Entry entries[] = {
      {256, kLong, width},      {257, kLong, height},   {258, kShort, 16},          {259, kShort, 1},
      {262, kShort, 1},         {273, kLong, 8},        {277, kShort, 1},           {278, kLong, height},
      {279, kLong, dataBytes},  {284, kShort, 1},       {339, kShort, 1},
  };
  put16(s, static_cast<uint16_t>(std::size(entries)));
  for (const Entry& e : entries) {
    put16(s, e.tag);
    put16(s, e.type);
    put32(s, 1);
    if (e.type == kShort) {
      put16(s, static_cast<uint16_t>(e.value));
      put16(s, 0);
    } else {
      put32(s, e.value);
    }
  }
  put32(s, 0);  // no further directory
  return s;
}

std::string pulseStepTableText() {
  std::string t;
  char line[32];
  for (int step = 1; step <= 63; ++step) {
    std::snprintf(line, sizeof line, "%.6f\r\n", double(pulseCurveStepValue(step)) / pulseCurveStepValue(63));
    t += line;
  }
  return t;
}

void deliverHeadFiles(const std::filesystem::path& programFolder, const BenchConfig& config) {
  const auto deliverInto = [](const std::filesystem::path& folder, const char* name, std::string& bytes,
                              const auto& make) {
    const std::filesystem::path file = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
    try {
      std::filesystem::create_directories(folder);
      if (bytes.empty()) bytes = make();
      writeFileAtomic(file, bytes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Simulated instrument: %s is not delivered: %s\n", file.string().c_str(), e.what());
    }
  };
  std::string steps;
  deliverInto(programFolder, kPulseStepTableName, steps, [] { return pulseStepTableText(); });
  std::string tiff, table;  // made once, when a folder needs them
  for (const HeadFolder& head : folders()) {
    const std::filesystem::path folder = programFolder / head.folder;
    const auto deliver = [&](const char* name, std::string& bytes, const auto& make) {
      deliverInto(folder, name, bytes, make);
    };
    for (const char* name : head.corrections)
      deliver(name, tiff, [&config] { return grey16Tiff(correctionImage(config), kWidth, kHeight); });
    for (const char* name : head.tables) deliver(name, table, [&config] { return actinicTableText(config); });
  }
}

}  // namespace zovo::sim
