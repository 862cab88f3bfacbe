// A simulated camera: identity, features with ranges and refusals, the
// register space with the serial-port block, and the acquisition state that
// the bench turns into frames.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/camera_models.h"
#include "sim/config.h"
#include "sim/fault_plan.h"
#include "sim/frame_renderer.h"

namespace zovo::sim {

/// Results of the camera's operations (the SDK layer maps them to its codes).
enum class Status {
  Ok,
  NotFound,       ///< no such feature (on this camera)
  WrongType,      ///< the feature has another type
  InvalidValue,   ///< out of range or not an entry
  InvalidAccess,  ///< read-only, refused, or locked while streaming
  NotOpen,        ///< the camera is not open
  Gone,           ///< the camera is unplugged
  InvalidAddress, ///< no register or memory there
  Busy,           ///< already streaming
};

enum class FeatureKind { Integer, Float, Enumeration, String, Boolean, Command };
using FeatureValue = std::variant<bool, int64_t, double, std::string>;

/// The serial-port registers and memory of the camera.
struct SerialRegisters {
  static constexpr uint64_t kInquiry = 0x16000;
  static constexpr uint64_t kMode = 0x16104;
  static constexpr uint64_t kTxInquiry = 0x16120;
  static constexpr uint64_t kTxStatus = 0x16124;
  static constexpr uint64_t kTxControl = 0x16128;
  static constexpr uint64_t kTxLength = 0x1612C;
  static constexpr uint64_t kRxStatus = 0x16144;
  static constexpr uint64_t kRxControl = 0x16148;
  static constexpr uint64_t kRxLength = 0x1614C;
  static constexpr uint64_t kTxMemory = 0x16400;
  static constexpr uint64_t kRxMemory = 0x16800;
  static constexpr uint32_t kMode115200_8N1 = 0xC09;
};

/// Other registers the program touches.
struct CameraRegisters {
  static constexpr uint64_t kRevision = 0xF0F01F60;
  static constexpr uint64_t kOneShot = 0xF0F0061C;
  static constexpr uint64_t kPan = 0xF0F00884;
  static constexpr uint64_t kTilt = 0xF0F00888;
  static constexpr uint64_t kTimeBase = 0xF1000208;
};

/// Bytes of ancillary (chunk) data per frame.
inline constexpr uint32_t kChunkBytes = 48;

/// Metadata of a delivered frame.
struct FrameInfo {
  bool complete = true;
  uint32_t imageSize = 0, width = 0, height = 0, offsetX = 0, offsetY = 0;
  PixelFormat format = PixelFormat::Mono8;
  uint64_t timestamp = 0;  ///< camera ticks
  uint64_t frameId = 0;
  bool hasChunk = false;
  std::array<uint8_t, kChunkBytes> chunk{};
};

/// Where an acquiring camera puts its frames (the SDK layer's buffers).
/// Called by the bench's frame thread, never under the bench lock.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  /// A free buffer of at least `bytes`, or nullptr when none is queued (the
  /// frame is then lost). `token` is handed back to `deliver`.
  virtual uint8_t* takeBuffer(uint32_t bytes, void*& token) = 0;
  virtual void deliver(void* token, const FrameInfo& info) = 0;
  /// Returns once the frames delivered so far have been handed on to
  /// whoever takes them from the sink. A bench whose host shares its clock
  /// waits for it, so that no time passes while a frame is on its way.
  virtual void handedOn() {}
};

/// Image settings at the moment of a capture.
struct CaptureSettings {
  uint32_t width = 0, height = 0, offsetX = 0, offsetY = 0, binH = 1, binV = 1;
  PixelFormat format = PixelFormat::Mono8;
  double exposureUs = 0, gainDb = 0, gamma = 1, blackLevel = 0;
  bool chunk = false;
};

/// Not thread-safe: the bench calls it under its lock.
class SimCamera {
 public:
  SimCamera(const CameraConfig& config, const CameraKind& kind, int index, FaultPlan& faults);

  // Identity.
  const std::string& id() const { return id_; }
  const std::string& model() const { return kind_.model; }
  const std::string& name() const { return name_; }
  const std::string& serial() const { return serial_; }
  const CameraKind& kind() const { return kind_; }
  std::string interfaceId() const;
  bool hasSerialPort() const { return serialPort_; }

  bool present() const { return present_; }
  /// Unplugging closes the camera and ends its acquisition; plugging it in
  /// again powers it up with every setting at its default.
  void setPresent(bool present);
  Status open();
  Status close();
  bool isOpen() const { return open_; }

  // Features.
  Status featureKind(const std::string& name, FeatureKind& kind) const;
  Status setFeature(const std::string& name, const FeatureValue& value);
  Status getFeature(const std::string& name, FeatureValue& value) const;
  Status integerRange(const std::string& name, int64_t& lo, int64_t& hi) const;
  Status floatRange(const std::string& name, double& lo, double& hi) const;
  Status entries(const std::string& name, std::vector<std::string>& out) const;
  Status runCommand(const std::string& name);
  Status commandDone(const std::string& name, bool& done) const;

  // Registers and memory; `ticks` is the camera time of the access.
  Status readRegister(uint64_t address, uint32_t& value);
  Status writeRegister(uint64_t address, uint32_t value);
  Status readMemory(uint64_t address, uint8_t* data, size_t n);
  Status writeMemory(uint64_t address, const uint8_t* data, size_t n);
  /// Bytes the controller sends to the camera's serial port.
  void serialReceive(const uint8_t* data, size_t n, uint64_t ticks);
  /// Where the serial port's transmitted bytes go.
  void setSerialOutput(std::function<void(const uint8_t*, size_t)> out) { serialOut_ = std::move(out); }
  /// Whether bytes from the controller reach the receive buffer (receiver on,
  /// line settings matching the controller's).
  bool serialListening() const;
  /// Bytes from the controller that the receive buffer still holds.
  size_t serialRoom() const;
  /// Bytes the host has taken from the receive buffer so far.
  uint64_t rxTaken() const { return rxTaken_; }

  // Acquisition.
  Status startAcquisition(std::shared_ptr<FrameSink> sink);
  Status stopAcquisition();
  bool acquiring() const { return static_cast<bool>(sink_); }
  const std::shared_ptr<FrameSink>& sink() const { return sink_; }
  uint32_t payloadSize() const;
  CaptureSettings captureSettings() const;
  /// Whether a capture happens now: free run, or the trigger line pulsed.
  bool capturesWith(bool triggerPulse) const;
  /// Numbers the next frame (consecutive from the configured first id, 1 by
  /// default, per acquisition); counts the exposure.
  uint64_t nextFrameId() { ++acquisitionCount_; return ++frameId_; }
  /// The id of the last frame taken in this acquisition (the first id less
  /// one before the first).
  uint64_t lastFrameId() const { return frameId_; }
  uint32_t acquisitionCount() const { return acquisitionCount_; }
  /// The frame period in free run with a fixed rate (0: not that mode).
  double fixedRate() const;
  void countDelivered() { ++delivered_; }
  void countDropped() { ++dropped_; }
  uint64_t ticksOf(int64_t benchNs) const;
  uint64_t tickFrequency() const { return config_.tickFrequency; }

 private:
  struct Feature {
    std::string name;
    FeatureKind kind;
    bool writable = true;
    bool lockedWhileStreaming = false;
    FeatureValue value;
    double fmin = 0, fmax = 0;
    int64_t imin = 0, imax = 0;
    std::vector<std::string> entries;
  };
  void powerUp();
  /// Ok for a present, open camera; Gone or NotOpen otherwise.
  Status ready() const;
  /// ready(), then the feature (NotFound when the camera lacks it).
  Status lookup(const std::string& name, Feature*& f);
  Status lookup(const std::string& name, const Feature*& f) const;
  Feature* find(const std::string& name);
  const Feature* find(const std::string& name) const;
  void addFloat(const std::string& n, double v, double lo, double hi, bool writable = true);
  void addInt(const std::string& n, int64_t v, int64_t lo, int64_t hi, bool writable = true, bool locked = false);
  void addEnum(const std::string& n, const std::string& v, std::vector<std::string> entries, bool locked = false);
  void addBool(const std::string& n, bool v);
  void addCommand(const std::string& n);
  int64_t intValue(const std::string& n) const;
  double floatValue(const std::string& n) const;
  std::string textValue(const std::string& n) const;
  Status dynamicRange(const Feature& f, int64_t& lo, int64_t& hi) const;
  Status dynamicValue(const Feature& f, FeatureValue& v) const;
  void fitImageToBinning();

  CameraConfig config_;
  CameraKind kind_;
  FaultPlan& faults_;
  std::string id_, name_, serial_;
  bool serialPort_;
  bool present_ = true;
  bool open_ = false;
  std::vector<Feature> features_;
  bool packetAdjustDone_ = true;
  // Serial port.
  uint32_t mode_ = 0, txControl_ = 0, rxControl_ = 0, rxStatus_ = 0;
  std::vector<uint8_t> txMemory_;
  std::deque<uint8_t> rx_;
  uint64_t rxTaken_ = 0;
  std::function<void(const uint8_t*, size_t)> serialOut_;
  uint32_t timeBase_ = 0, pan_ = 0x80000000, tilt_ = 0x80000000;
  // Acquisition.
  std::shared_ptr<FrameSink> sink_;
  uint64_t frameId_ = 0;
  uint32_t acquisitionCount_ = 0;
  uint64_t delivered_ = 0, dropped_ = 0;
};

}  // namespace zovo::sim
