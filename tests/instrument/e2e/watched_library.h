// Test helper: the camera library as the program calls it, every call passed
// on unchanged; on the way it notes how many frames the program took and
// which last, whether it has come back for the next one since, and how often
// it asked for a frame and found none; a test may also hear of each such
// request.
#pragma once

#include <functional>
#include <mutex>

#include "instrument/vedozed_api.h"

namespace zovo::test {

class WatchedLibrary final : public VedozedApi {
 public:
  /// What the program did with the frames of the running acquisition.
  struct Progress {
    uint64_t taken = 0;       ///< frames taken, over every acquisition
    uint32_t lastTaken = 0;   ///< library id of the frame taken last (0: none yet)
    bool askedAgain = false;  ///< it asked for a frame after taking that one
    uint64_t foundNone = 0;   ///< answers that no frame was ready
    uint64_t calls = 0;       ///< frame count, fetch and release calls
  };

  explicit WatchedLibrary(VedozedApi& lib) : lib_(lib) {}

  /// Called on the program's thread each time it asked for a frame: whether
  /// it got one. Set before the acquisition starts.
  void onAsked(std::function<void(bool got)> f) { asked_ = std::move(f); }

  Progress progress() const {
    std::lock_guard l(mu_);
    return progress_;
  }

  // The calls that tell where the program stands.
  uint32_t startAcquisition() override {
    note([](Progress& p) { p.lastTaken = 0, p.askedAgain = false; });  // ids start again from 1
    return lib_.startAcquisition();
  }
  uint32_t getCurrentFrameCount(uint32_t& count) override {
    const uint32_t r = lib_.getCurrentFrameCount(count);
    const bool none = r != 0 || count == 0;
    note([&](Progress& p) { p.askedAgain = true, p.foundNone += none, ++p.calls; });
    if (none && asked_) asked_(false);
    return r;
  }
  uint32_t getFrame(VedozedFrame& frame) override {
    const uint32_t r = lib_.getFrame(frame);
    if (r == 0)
      note([&](Progress& p) { ++p.taken, p.lastTaken = frame.FrameId, p.askedAgain = false, ++p.calls; });
    else
      note([](Progress& p) { p.askedAgain = true, ++p.foundNone, ++p.calls; });
    if (asked_) asked_(r == 0);
    return r;
  }

  // Everything else goes straight through.
  bool hasHandle() const override { return lib_.hasHandle(); }
  void recreateHandle() override { lib_.recreateHandle(); }
  uint32_t getCameraList(uint32_t capacity, std::vector<std::string>& ids) override {
    return lib_.getCameraList(capacity, ids);
  }
  uint32_t getCameraModelString(const std::string& id, std::string& t) override {
    return lib_.getCameraModelString(id, t);
  }
  uint32_t getCameraSerialString(const std::string& id, std::string& t) override {
    return lib_.getCameraSerialString(id, t);
  }
  uint32_t cameraOpen(const std::string& id) override { return lib_.cameraOpen(id); }
  uint32_t cameraClose() override { return lib_.cameraClose(); }
  uint32_t isFirewire(bool& r) override { return lib_.isFirewire(r); }
  uint32_t setAcquisitionFramebufferSize(uint32_t n) override { return lib_.setAcquisitionFramebufferSize(n); }
  uint32_t releaseFrame() override {
    note([](Progress& p) { ++p.calls; });
    return lib_.releaseFrame();
  }
  uint32_t clearFramebuffer() override { return lib_.clearFramebuffer(); }
  uint32_t stopAcquisition() override { return lib_.stopAcquisition(); }
  uint32_t isStatusByteSynchronized(bool& r) override { return lib_.isStatusByteSynchronized(r); }
  uint32_t setStatusByteExtraction(bool on) override { return lib_.setStatusByteExtraction(on); }
  uint32_t getCameraReconnectFlag(bool& r) override { return lib_.getCameraReconnectFlag(r); }
  uint32_t resetCameraReconnectFlag() override { return lib_.resetCameraReconnectFlag(); }
  uint32_t reinitializeCameraParameters() override { return lib_.reinitializeCameraParameters(); }
  uint32_t setPacketSize(int32_t b) override { return lib_.setPacketSize(b); }
  uint32_t setMaxPacketSize() override { return lib_.setMaxPacketSize(); }
  uint32_t getGain(double& v) override { return lib_.getGain(v); }
  uint32_t getGainMaxValue(double& v) override { return lib_.getGainMaxValue(v); }
  uint32_t setGain(double v) override { return lib_.setGain(v); }
  uint32_t getGamma(double& v) override { return lib_.getGamma(v); }
  uint32_t getGammaMaxValue(double& v) override { return lib_.getGammaMaxValue(v); }
  uint32_t setGamma(double v) override { return lib_.setGamma(v); }
  uint32_t getExposureMaxValue(double& v) override { return lib_.getExposureMaxValue(v); }
  uint32_t setExposure(double us) override { return lib_.setExposure(us); }
  uint32_t setBlackLevel(double v) override { return lib_.setBlackLevel(v); }
  uint32_t setTrigger(bool on) override { return lib_.setTrigger(on); }
  uint32_t setTriggerDelay(double d) override { return lib_.setTriggerDelay(d); }
  uint32_t setNIRMode(int32_t m) override { return lib_.setNIRMode(m); }
  uint32_t setFramebufferDepth(int32_t d) override { return lib_.setFramebufferDepth(d); }
  uint32_t setImageBinning(int32_t h, int32_t v) override { return lib_.setImageBinning(h, v); }
  uint32_t setImageSize(int32_t x, int32_t y, int32_t w, int32_t h) override { return lib_.setImageSize(x, y, w, h); }
  uint32_t writeRegister(uint32_t a, uint32_t v) override { return lib_.writeRegister(a, v); }
  uint32_t getLastVimbaError(int32_t& c) override { return lib_.getLastVimbaError(c); }
  uint32_t serialWrite(const uint8_t* d, uint32_t n, float t) override { return lib_.serialWrite(d, n, t); }
  uint32_t serialRead(uint8_t* b, uint32_t& n) override { return lib_.serialRead(b, n); }
  uint32_t serialReadAvailableBytes(uint32_t& n) override { return lib_.serialReadAvailableBytes(n); }
  uint32_t readRegister(uint32_t a, uint32_t& v) override { return lib_.readRegister(a, v); }

 private:
  template <class F>
  void note(F&& change) {
    std::lock_guard l(mu_);
    change(progress_);
  }

  VedozedApi& lib_;
  std::function<void(bool)> asked_;
  mutable std::mutex mu_;  // guards progress_
  Progress progress_;
};

}  // namespace zovo::test
