// The camera access library's calls as the camera-access layer makes them:
// one process-wide handle, results as the low 32 bits of the library's flag
// mask (0 = success). The program binds the shared library; tests bind a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/vedozed_serial.h"

namespace zovo {

/// The library's result flags the layer tests for.
namespace vedozed_flags {
inline constexpr uint32_t kCameraHandleInvalid = 0x2;  ///< the camera was lost
inline constexpr uint32_t kInternalError = 0x8;
inline constexpr uint32_t kFrameInvalid = 0x10;        ///< no frame ready yet
inline constexpr uint32_t kCallReleaseFrame = 0x20;    ///< the previous frame is still lent
inline constexpr uint32_t kGetCameraList = 0x40;       ///< no camera found
/// The stream is not in the state the call needs: a start finds it running.
inline constexpr uint32_t kNotStreaming = 0x100;
inline constexpr uint32_t kParameterInvalid = 0x400;
inline constexpr uint32_t kOutOfMemory = 0x800;
inline constexpr uint32_t kCameraListIsEmpty = 0x1000;
}  // namespace vedozed_flags

/// A frame the library lends until releaseFrame (the fields of its frame
/// record that the layer reads).
struct VedozedFrame {
  const uint8_t* pData = nullptr;  ///< pixel data inside the library's buffer
  uint32_t Length = 0;             ///< bytes of pixel data
  uint32_t Flags = 255;            ///< controller status byte, 255 = none
  uint16_t ML_Pulse = 0;           ///< bit 0: measuring light on; bits 1..15 check value
  uint32_t Accquisitioncount = 0;
  uint32_t FrameId = 0;
  uint32_t TimeStamp = 0;
};

/// The library's calls bound to the one handle. Every call may come from any
/// thread; the library serialises calls of one handle.
class VedozedApi : public VedozedSerialCalls {
 public:
  /// Each camera identifier takes this many characters.
  static constexpr size_t kIdLength = 16;

  /// Whether a handle exists.
  virtual bool hasHandle() const = 0;
  /// Gives the handle back and takes a new one (after a failed stop).
  virtual void recreateHandle() = 0;

  /// Up to `capacity` identifiers into `ids`; the flags of the call.
  virtual uint32_t getCameraList(uint32_t capacity, std::vector<std::string>& ids) = 0;
  virtual uint32_t getCameraModelString(const std::string& id, std::string& text) = 0;
  virtual uint32_t getCameraSerialString(const std::string& id, std::string& text) = 0;
  virtual uint32_t cameraOpen(const std::string& id) = 0;
  virtual uint32_t cameraClose() = 0;
  virtual uint32_t isFirewire(bool& result) = 0;

  virtual uint32_t setAcquisitionFramebufferSize(uint32_t n) = 0;
  virtual uint32_t getCurrentFrameCount(uint32_t& count) = 0;
  /// Lends the next frame until releaseFrame.
  virtual uint32_t getFrame(VedozedFrame& frame) = 0;
  virtual uint32_t releaseFrame() = 0;
  virtual uint32_t clearFramebuffer() = 0;
  virtual uint32_t startAcquisition() = 0;
  virtual uint32_t stopAcquisition() = 0;
  virtual uint32_t isStatusByteSynchronized(bool& result) = 0;
  virtual uint32_t setStatusByteExtraction(bool on) = 0;

  virtual uint32_t getCameraReconnectFlag(bool& result) = 0;
  virtual uint32_t resetCameraReconnectFlag() = 0;
  virtual uint32_t reinitializeCameraParameters() = 0;

  virtual uint32_t setPacketSize(int32_t bytes) = 0;
  virtual uint32_t setMaxPacketSize() = 0;
  virtual uint32_t getGain(double& value) = 0;
  virtual uint32_t getGainMaxValue(double& value) = 0;
  virtual uint32_t setGain(double value) = 0;
  virtual uint32_t getGamma(double& value) = 0;
  virtual uint32_t getGammaMaxValue(double& value) = 0;
  virtual uint32_t setGamma(double value) = 0;
  /// Microseconds.
  virtual uint32_t getExposureMaxValue(double& value) = 0;
  virtual uint32_t setExposure(double us) = 0;
  virtual uint32_t setBlackLevel(double value) = 0;
  virtual uint32_t setTrigger(bool on) = 0;
  virtual uint32_t setTriggerDelay(double delay) = 0;
  virtual uint32_t setNIRMode(int32_t mode) = 0;
  /// 0 Mono8, 1 Mono12, 2 Mono12Packed.
  virtual uint32_t setFramebufferDepth(int32_t depth) = 0;
  virtual uint32_t setImageBinning(int32_t horizontal, int32_t vertical) = 0;
  virtual uint32_t setImageSize(int32_t offsetX, int32_t offsetY, int32_t width, int32_t height) = 0;
  virtual uint32_t writeRegister(uint32_t address, uint32_t value) = 0;
  virtual uint32_t getLastVimbaError(int32_t& code) = 0;
};

}  // namespace zovo
