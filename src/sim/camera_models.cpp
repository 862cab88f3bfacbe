// The table of simulated camera kinds.
#include "sim/camera_models.h"

namespace zovo::sim {

// Builds the table once, on the first call (a function-local static, which C++ initialises only
// once even across threads), and returns a reference that stays valid for the rest of the program.
// Each row gives, in order: model text, name, interface, maximum gain, decibels per gain unit,
// sensor width and height, maximum frame rate, serial-port registers, NIR mode and identifier
// prefix. The top of the gain range in dB is maxGain times gainDbPerUnit: 35 × 1.0 = 35 dB for the
// Manta G-033B, and 630 × 0.036 = 22.68 dB for the Pike F-032B.
const std::vector<CameraKind>& cameraKinds() {
  using I = CameraInterface;
  // FireWire cameras count gain in raw units of about 0.036 dB; GigE cameras in dB.
  static const std::vector<CameraKind> kinds = {
      {"Manta_G-033B", "Manta G-033B", I::Ethernet, 35, 1.0, 656, 492, 88, true, false, 0x000F3101},
      {"Manta_G-125B", "Manta G-125B", I::Ethernet, 31, 1.0, 1292, 964, 31, true, false, 0x000F3102},
      {"Manta_G-145B", "Manta G-145B", I::Ethernet, 33, 1.0, 1388, 1038, 16, true, false, 0x000F3103},
      {"Manta_G-145BNIR", "Manta G-145B NIR", I::Ethernet, 33, 1.0, 1388, 1038, 16, true, true, 0x000F3104},
      {"Manta_G-223B", "Manta G-223B", I::Ethernet, 26, 1.0, 2048, 1088, 53, true, false, 0x000F3105},
      {"Manta_G-235B", "Manta G-235B", I::Ethernet, 40, 1.0, 1936, 1216, 50, true, false, 0x000F3106},
      {"Manta_G-507B", "Manta G-507B", I::Ethernet, 40, 1.0, 2464, 2056, 23, true, false, 0x000F3107},
      {"AD-130GE", "JAI AD-130GE", I::Ethernet, 593, 0.04, 1296, 966, 31, true, false, 0x000C4601},
      {"Pike F032B", "Pike F-032B", I::FireWire, 630, 0.036, 640, 480, 200, false, false, 0x000A4701},
      {"Marlin F146B", "Marlin F-146B", I::FireWire, 680, 0.036, 1392, 1040, 17, false, false, 0x000A4702},
      {"Pike F145B", "Pike F-145B", I::FireWire, 680, 0.036, 1388, 1038, 16, false, false, 0x000A4703},
      {"Stingray F145B", "Stingray F-145B", I::FireWire, 680, 0.036, 1388, 1038, 16, false, false, 0x000A4704},
      {"Stingray F125B", "Stingray F-125B", I::FireWire, 680, 0.036, 1292, 964, 31, false, false, 0x000A4705},
      {"Guppy F033B", "Guppy F-033B", I::FireWire, 680, 0.036, 656, 494, 58, false, false, 0x000A4706},
      {"Dolphin F145b", "Dolphin F-145B", I::FireWire, 820, 0.03, 1392, 1040, 10, false, false, 0x000A4707},
      {"Grasshopper GRAS-03S3M", "Grasshopper 03S3M", I::FireWire, 794, 0.03, 640, 480, 80, false, false, 0x000B1001},
      {"DX4-285FW", "Kappa DX4-285FW", I::FireWire, 1023, 0.024, 1392, 1040, 15, false, false, 0x000D2001},
      {"DX4-205FW", "Kappa DX4-205FW", I::FireWire, 1023, 0.024, 1624, 1232, 12, false, false, 0x000D2002},
      {"D1", "AVT D1", I::FireWire, 1023, 0.024, 1280, 960, 25, false, false, 0x000A4708},
      {"A302fs", "Basler A302fs", I::FireWire, 319, 0.075, 782, 582, 30, false, false, 0x00305301},
      {"IBot", "IBot", I::FireWire, 255, 0.1, 640, 480, 30, false, false, 0x00E01001},
      {"4fm", "Scout scA640-74fm", I::FireWire, 1023, 0.024, 658, 492, 74, false, false, 0x00305302},
      {"Mako_U-029B", "Mako U-029B", I::Usb, 24, 1.0, 688, 488, 80, false, false, 0x000F3201},
  };
  return kinds;
}

// Scans the table in order and compares the model text exactly, so case and spacing count: "Pike
// F032B" matches, but "pike f032b" and "Pike_F032B" do not.
const CameraKind* findCameraKind(const std::string& model) {
  for (const auto& k : cameraKinds())
    if (k.model == model) return &k;
  // An unknown model gives nullptr. readCamera in config.cpp refuses the Model key on that, so the
  // camera falls back to its default model.
  return nullptr;
}

}  // namespace zovo::sim
