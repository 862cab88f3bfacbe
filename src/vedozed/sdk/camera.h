// A camera and the interface (bus) it is attached to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// A transport interface (a FireWire bus, an Ethernet adapter, a USB host).
class Interface {
 public:
  virtual ~Interface() = default;
  virtual ErrorCode getId(std::string& id) const = 0;
  virtual ErrorCode getType(InterfaceType& type) const = 0;
};

/// One camera as the system lists it. The identity getters work whether or
/// not the camera is open (kNotFound once the camera is unplugged); the
/// feature, register, memory and acquisition calls need an open camera and
/// answer kNotOpened otherwise. Any thread; each call is atomic.
class Camera {
 public:
  virtual ~Camera() = default;

  virtual ErrorCode getId(std::string& id) const = 0;
  virtual ErrorCode getModel(std::string& model) const = 0;
  virtual ErrorCode getName(std::string& name) const = 0;
  virtual ErrorCode getSerialNumber(std::string& serial) const = 0;
  virtual ErrorCode getInterfaceId(std::string& interfaceId) const = 0;

  /// Opens the camera. A second open of an open camera answers kSuccess;
  /// an unplugged camera answers kNotFound.
  virtual ErrorCode open(AccessMode mode) = 0;
  /// Closes it; a running acquisition is stopped first.
  virtual ErrorCode close() = 0;

  virtual ErrorCode getFeatureByName(const std::string& name, FeaturePtr& feature) = 0;

  /// Allocates `bufferCount` frame buffers for the current image format,
  /// queues them and starts the camera. Filled buffers go to `observer` on the
  /// delivery thread. kInvalidAccess while already streaming.
  virtual ErrorCode startContinuousImageAcquisition(int bufferCount, const FrameObserverPtr& observer) = 0;
  /// Stops the camera, waits until the delivery thread is idle and revokes
  /// every buffer (frames the client still holds stay valid as objects, but
  /// queueing them answers kInvalidParameter).
  virtual ErrorCode stopContinuousImageAcquisition() = 0;
  /// Hands a delivered buffer back to the camera for the next frame.
  /// kInvalidParameter for a frame that is not one of the acquisition's
  /// buffers or is already queued.
  virtual ErrorCode queueFrame(const FramePtr& frame) = 0;

  /// 32-bit registers at 64-bit addresses; one value per address. A failing
  /// address ends the call (kPartialAccess after some succeeded).
  virtual ErrorCode readRegisters(const std::vector<uint64_t>& addresses, std::vector<uint64_t>& values) = 0;
  virtual ErrorCode writeRegisters(const std::vector<uint64_t>& addresses,
                                   const std::vector<uint64_t>& values) = 0;
  /// Camera memory: reads data.size() bytes from `address` into data, writes
  /// data at `address`; `completed` tells how many bytes were transferred.
  virtual ErrorCode readMemory(uint64_t address, std::vector<uint8_t>& data, uint32_t& completed) = 0;
  virtual ErrorCode writeMemory(uint64_t address, const std::vector<uint8_t>& data, uint32_t& completed) = 0;
};

}  // namespace zovo::sdk
