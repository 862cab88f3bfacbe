// The camera kinds the bench can simulate: model text, interface, gain range,
// sensor and what the kind offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zovo::sim {

enum class CameraInterface { FireWire, Ethernet, Usb };

struct CameraKind {
  std::string model;        ///< the model text the camera reports
  std::string name;         ///< the camera's own name text
  CameraInterface interface = CameraInterface::Ethernet;
  double maxGain = 35;      ///< upper end of "Gain" in the camera's units
  double gainDbPerUnit = 1; ///< decibels per gain unit
  uint32_t sensorWidth = 656;
  uint32_t sensorHeight = 492;
  double maxFrameRate = 80;
  bool serialPort = true;   ///< has the serial interface registers
  bool nir = false;         ///< offers "NirMode"
  uint32_t idPrefix = 0x000F3101;  ///< high part of the derived identifier
};

/// The known kinds, the default (a 640 x 480 class GigE camera) first.
const std::vector<CameraKind>& cameraKinds();
/// The kind of a model text; nullptr when unknown.
const CameraKind* findCameraKind(const std::string& model);

}  // namespace zovo::sim
