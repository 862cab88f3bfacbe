// The camera access library itself behind the camera-access layer: the one
// handle of the run and its log, and each call of the layer as the
// library's C function.
#pragma once

#include <filesystem>

#include "instrument/vedozed_api.h"

struct VedozedHnd;

namespace zovo {

/// Owns the library handle from construction to destruction (one per run).
/// Any thread, as the library allows.
class VedozedLibrary final : public VedozedApi {
 public:
  static constexpr const char* kLogName = "Vimba.log";
  /// The older parts the library keeps of its log ("Vimba.log.1" ...).
  static constexpr int kKeptLogParts = 3;

  /// Starts the library's log afresh in `logFolder` ("Vimba.log"; an old one
  /// and its older parts deleted first) and takes the handle.
  explicit VedozedLibrary(const std::filesystem::path& logFolder);
  /// Gives the handle back.
  ~VedozedLibrary() override;
  VedozedLibrary(const VedozedLibrary&) = delete;
  VedozedLibrary& operator=(const VedozedLibrary&) = delete;

  bool hasHandle() const override { return hnd_ != nullptr; }
  void recreateHandle() override;

  uint32_t getCameraList(uint32_t capacity, std::vector<std::string>& ids) override;
  uint32_t getCameraModelString(const std::string& id, std::string& text) override;
  uint32_t getCameraSerialString(const std::string& id, std::string& text) override;
  uint32_t cameraOpen(const std::string& id) override;
  uint32_t cameraClose() override;
  uint32_t isFirewire(bool& result) override;
  uint32_t setAcquisitionFramebufferSize(uint32_t n) override;
  uint32_t getCurrentFrameCount(uint32_t& count) override;
  uint32_t getFrame(VedozedFrame& frame) override;
  uint32_t releaseFrame() override;
  uint32_t clearFramebuffer() override;
  uint32_t startAcquisition() override;
  uint32_t stopAcquisition() override;
  uint32_t isStatusByteSynchronized(bool& result) override;
  uint32_t setStatusByteExtraction(bool on) override;
  uint32_t getCameraReconnectFlag(bool& result) override;
  uint32_t resetCameraReconnectFlag() override;
  uint32_t reinitializeCameraParameters() override;
  uint32_t setPacketSize(int32_t bytes) override;
  uint32_t setMaxPacketSize() override;
  uint32_t getGain(double& value) override;
  uint32_t getGainMaxValue(double& value) override;
  uint32_t setGain(double value) override;
  uint32_t getGamma(double& value) override;
  uint32_t getGammaMaxValue(double& value) override;
  uint32_t setGamma(double value) override;
  uint32_t getExposureMaxValue(double& value) override;
  uint32_t setExposure(double us) override;
  uint32_t setBlackLevel(double value) override;
  uint32_t setTrigger(bool on) override;
  uint32_t setTriggerDelay(double delay) override;
  uint32_t setNIRMode(int32_t mode) override;
  uint32_t setFramebufferDepth(int32_t depth) override;
  uint32_t setImageBinning(int32_t horizontal, int32_t vertical) override;
  uint32_t setImageSize(int32_t offsetX, int32_t offsetY, int32_t width, int32_t height) override;
  uint32_t readRegister(uint32_t address, uint32_t& value) override;
  uint32_t writeRegister(uint32_t address, uint32_t value) override;
  uint32_t getLastVimbaError(int32_t& code) override;
  uint32_t serialWrite(const uint8_t* data, uint32_t length, float timeoutMs) override;
  uint32_t serialRead(uint8_t* buffer, uint32_t& length) override;
  uint32_t serialReadAvailableBytes(uint32_t& count) override;

 private:
  VedozedHnd* hnd_ = nullptr;
};

}  // namespace zovo
