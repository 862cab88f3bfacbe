// The camera object: the camera system's life, discovery, opening and
// reconnection, typed feature access, registers, streaming into the frame
// queue, the camera's serial port and the feature history.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vedozed/feature_history.h"
#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {
class System;
}
#include "vedozed/status_record.h"

namespace vedozed {

/// One camera's identity in the camera list.
struct CameraListEntry {
  std::string id;
  std::string model;
  std::string name;
  std::string serialNumber;
};

/// What VimbaCamera::getFrame hands out of one queued frame.
struct FrameData {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint64_t timestamp = 0;
  uint64_t frameId = 0;
  uint32_t acquisitionCount = 0;  // ancillary bytes 0-3, big-endian
  uint8_t measuringLightByte = 0;  // ancillary byte 17
};

/// Interface codes of getInterfaceType.
enum InterfaceCode : int32_t { kFireWire = 0, kEthernet = 1, kUsb = 2, kUnknownInterface = 3, kOtherInterface = 4 };

/// The camera's serial I/O registers and buffer memory.
namespace serial_reg {
inline constexpr uint64_t kInquiry = 0x16000;
inline constexpr uint64_t kMode = 0x16104;
inline constexpr uint64_t kTxInquiry = 0x16120;
inline constexpr uint64_t kTxStatus = 0x16124;
inline constexpr uint64_t kTxControl = 0x16128;
inline constexpr uint64_t kTxLength = 0x1612C;
inline constexpr uint64_t kRxStatus = 0x16144;
inline constexpr uint64_t kRxControl = 0x16148;
inline constexpr uint64_t kRxLength = 0x1614C;
inline constexpr uint64_t kTxBuffer = 0x16400;
inline constexpr uint64_t kRxBuffer = 0x16800;
inline constexpr uint64_t kMode115200_8N1 = 0xC09;
}  // namespace serial_reg

/// The camera system that camera objects made from now on use; nullptr (the
/// default) is the process's system. For tests that put a layer of their own
/// between the library and the simulated instrument.
void setCameraSystem(zovo::sdk::System* system);

/// The camera object of one handle.
///
/// Thread context: the operations run on client threads under the handle
/// mutex (the status-record worker takes that mutex too). The camera
/// system's notification thread runs the plug-out handler (atomic flags, the
/// frame queue's and the held frame's own locks) and the plug-in handler
/// (which takes the handle mutex for each reconnection attempt). The open,
/// streaming, serial-open, lost and reconnected flags are atomics.
///
/// Every operation follows the error-word protocol: the word is set to 0x1
/// at its start and one bit is OR-ed in per failure (error_flags.h); the
/// result code of each camera-system call is kept as the last result.
class VimbaCamera {
 public:
  /// Starts the camera system and registers the camera observer; failures
  /// are only logged. `handleMutex` is the mutex of the owning handle, taken
  /// by the plug-in handler for each reconnection attempt.
  explicit VimbaCamera(std::mutex& handleMutex);
  /// Stops the reconnection, streaming, closes the camera, unregisters the
  /// observer (waiting for a running handler) and shuts the system down.
  ~VimbaCamera();
  VimbaCamera(const VimbaCamera&) = delete;
  VimbaCamera& operator=(const VimbaCamera&) = delete;

  uint32_t errorWord() const { return errorWord_; }
  int32_t lastVimbaResult() const { return lastResult_; }

  // --- Discovery, opening, reconnection ----------------------------------
  bool discoverCameras();
  /// Opens the listed camera with that identifier, the first one for "".
  /// An identifier that no camera has: false with 0x20000.
  bool connectCamera(const std::string& id);
  bool findModel(const std::string& id, std::string& model);
  bool findSerialNumber(const std::string& id, std::string& serialNumber);
  const std::vector<CameraListEntry>& cameraList() const { return cameraList_; }
  const CameraListEntry& currentCamera() const { return current_; }
  /// cameraClose's work: stop streaming, close. False (0x3) when none is open.
  bool closeCamera();

  bool isOpen() const { return open_; }
  bool reconnected() const { return reconnected_; }
  bool cameraLost() const { return cameraLost_; }
  /// Lost and not back yet. A returned camera stays "lost" for the exports
  /// until the client resets the flag, but it takes frames again from the
  /// moment it is back.
  bool away() const { return cameraLost_ && !reconnected_; }
  void clearReconnected() { reconnected_ = false; }
  void clearCameraLost() { cameraLost_ = false; }

  /// The plug-out and plug-in handlers (notification thread; public for the
  /// observer).
  void deactivatePeripheralAccess();
  void reconnectCamera();
  /// Whether a camera that went away is the one opened last (another
  /// camera's unplugging leaves this one alone). Notification thread.
  bool isOpenedCamera(const zovo::sdk::CameraPtr& camera);

  // --- Typed feature access ------------------------------------------------
  bool setFeature(const std::string& name, bool value);
  bool setFeature(const std::string& name, int32_t value);
  bool setFeature(const std::string& name, int64_t value);
  bool setFeature(const std::string& name, double value);
  bool setFeature(const std::string& name, float value);
  bool setFeature(const std::string& name, const std::string& value);
  bool setFeature(const std::string& name, const char* value) { return setFeature(name, std::string(value)); }
  bool getFeature(const std::string& name, bool& value);
  bool getFeature(const std::string& name, double& value);
  bool getFeature(const std::string& name, int64_t& value);
  bool getFeatureRange(const std::string& name, double& min, double& max);
  bool getFeatureRange(const std::string& name, int64_t& min, int64_t& max);
  bool runFeatureCommand(const std::string& name);
  /// Runs "GVSPAdjustPacketSize" and waits, polling, until it is done.
  bool adjustPacketSize(float timeoutMs);

  // --- Composite operations --------------------------------------------------
  bool setTriggerOnOff(bool on);
  bool setImageSize(int32_t width, int32_t height);
  bool setImageOffset(int32_t x, int32_t y);
  bool setImageBinning(int32_t horizontal, int32_t vertical);
  bool getImageSizeRange(int64_t& width, int64_t& height);
  void setFramerate(double framesPerSecond);
  bool setPacketSize(int32_t bytes);
  bool setStreamBytesPerSecond(int32_t bytesPerSecond);
  /// 0x1 with the camera open and an Ethernet camera; else false (0x3, or
  /// the interface read's bits, or 0x9 for another interface).
  bool ethernetTest();
  bool getInterfaceType(int32_t& code);
  bool readTimestampTickFrequency(uint64_t& ticksPerSecond);
  bool ReadRegister(uint64_t address, uint64_t& value);
  bool WriteRegister(uint64_t address, uint64_t value);
  bool getStatistic(int32_t selector, double& value);
  bool getTemperatures(double& mainTemperature, double& sensorTemperature);

  // --- Feature history --------------------------------------------------------
  /// Writes every entry again, in order. False when any write failed; the
  /// error word is then the OR of the failed writes' words.
  bool applyFeatureHistory();
  void resetFeatureHistory() { history_.clear(); }
  const FeatureHistory& featureHistory() const { return history_; }

  // --- Streaming ---------------------------------------------------------------
  uint32_t bufferCount() const { return bufferCount_; }
  void setBufferCount(uint32_t n) { bufferCount_ = n; }
  bool initStreaming();
  bool startStreaming();
  bool stopStreaming();
  /// Requeues every waiting frame (and the held one).
  bool clearFramebuffer();
  /// Takes the oldest complete frame and holds it. On a failure after the
  /// frame was taken it is requeued, never lost.
  bool getFrame(FrameData& out);
  /// Requeues the held frame; with none held there is nothing to requeue
  /// and the answer is true.
  bool releaseFrame();
  bool getCurrentFrameCount(uint32_t& count);
  bool isStreaming() const { return streaming_; }
  bool frameHeld() const;
  uint32_t lastWidth() const { return lastWidth_; }
  uint32_t lastHeight() const { return lastHeight_; }
  bool setFramebufferDepth(const std::string& pixelFormat);

  // --- The camera's serial port ----------------------------------------------
  bool serialOpen(bool timestamps);
  bool hasSerialTransmitterAndReceiver(bool& present);
  bool serialWriteBlock(const std::vector<uint8_t>& data, float timeoutMs);
  bool serialWriteBytewise(const std::vector<uint8_t>& data, float timeoutMs);
  bool waitForTxReady(float timeoutMs);
  std::vector<uint8_t> serialReadRaw();
  bool serialReadTimestamped(std::vector<SerialRxData>& out);
  bool serialIsOpen() const { return serialOpen_; }

  /// The pause between two reconnection attempts and the time after which
  /// the reconnection gives up.
  static constexpr int kReconnectPauseMs = 100;
  static constexpr int kReconnectGiveUpMs = 10000;
  /// The pause between two polls of the packet-size command.
  static constexpr int kCommandPollMs = 10;

  struct Sdk;  // the camera-system objects (vimba_camera.cpp)

 private:
  bool openCamera(size_t index);
  bool findEntryText(const std::string& id, std::string CameraListEntry::*text, std::string& out);
  bool cameraNotOpen();  // starts the word: 0x3 when no camera is open, else 0x1
  template <class T>
  bool writeFeature(const std::string& name, T value, const FeatureHistoryEntry& entry);
  bool accumulate(bool ok, uint32_t& word);
  zovo::sdk::ErrorCode readReg(uint64_t address, uint64_t& value);
  zovo::sdk::ErrorCode writeReg(uint64_t address, uint64_t value);
  bool fail(uint32_t bit, const std::string& text);
  bool failWithResult(uint32_t bit, const std::string& text);
  template <class T>
  bool readFeature(const std::string& name, T& value);
  template <class T>
  bool readRange(const std::string& name, T& min, T& max);
  zovo::sdk::FeaturePtr lookUp(const std::string& name, const char* failureText);

  std::mutex& handleMutex_;
  std::unique_ptr<Sdk> sdk_;

  uint32_t errorWord_ = 0x1;
  int32_t lastResult_ = 0;
  bool started_ = false;
  std::atomic<bool> open_ = false;
  std::atomic<bool> serialOpen_ = false;
  std::atomic<bool> streaming_ = false;
  std::atomic<bool> reconnected_ = false;
  std::atomic<bool> cameraLost_ = false;
  bool timestampMode_ = false;
  uint16_t txBufferSize_ = 0;
  uint32_t bufferCount_ = 5;
  double frameRate_ = 0.0;
  bool replaying_ = false;
  uint32_t lastWidth_ = 0;
  uint32_t lastHeight_ = 0;
  uint64_t lastTimestamp_ = 0;
  std::vector<CameraListEntry> cameraList_;
  CameraListEntry current_;
  FeatureHistory history_;
};

}  // namespace vedozed
