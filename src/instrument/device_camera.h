// What the device model needs of the camera object it is linked with.
#pragma once

#include <cstdint>

namespace zovo {

class TVovozuzi;

/// The camera side of the device-camera link. Main thread.
class DeviceCameraLink {
 public:
  virtual ~DeviceCameraLink() = default;
  /// The camera's owner becomes this device (nullptr: none).
  virtual void setOwner(TVovozuzi* device) = 0;
  /// The camera model is DX4_285 (some default settings differ for it).
  virtual bool isDX4_285() const = 0;
  /// The camera gain.
  virtual int32_t getGain() = 0;
  virtual void setGain(int32_t gain) = 0;
  /// The exposure window for a light pulse of `pulse20us` x 20 us.
  virtual int32_t calcWindowWidth(int32_t pulse20us) = 0;
  /// Sets the exposure window (in the camera's pulse-width units).
  virtual void setPulseWidth(int32_t width) = 0;
};

}  // namespace zovo
