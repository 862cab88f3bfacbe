// What the device model needs of the camera object it is linked with.
#pragma once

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
};

}  // namespace zovo
