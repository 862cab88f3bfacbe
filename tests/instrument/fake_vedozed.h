// Test helper: a scripted camera library. Cameras, frames, features and
// registers are fields the test sets; every call is logged by name; the
// serial line reaches a scripted controller when one is attached.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "instrument/vedozed_api.h"
#include "scripted_controller.h"

namespace zovo::test {

/// Packs 12-bit pixels as the camera sends Mono12Packed (3 bytes per 2 pixels).
inline std::vector<uint8_t> pack12(const std::vector<uint16_t>& px) {
  // Each pair of pixels gives three bytes: the high eight bits of the first, then its low four
  // bits with the second's low four bits above them, then the high eight bits of the second. For
  // example 0x123 and 0x456 give 0x12, 0x63, 0x45. An odd count pairs the last pixel with 0, so 3
  // pixels give 6 bytes.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < px.size(); i += 2) {
    const uint16_t a = px[i], b = i + 1 < px.size() ? px[i + 1] : 0;
    out.push_back(uint8_t(a >> 4));
    out.push_back(uint8_t((a & 15) | ((b & 15) << 4)));
    out.push_back(uint8_t(b >> 4));
  }
  return out;
}

// Every answer comes from the public fields, which the test sets before the calls and reads
// afterwards; the scripted deques are used up from the front, one entry per call.
class FakeVedozed : public VedozedApi {
 public:
  struct Camera {
    std::string id = "DEV_000F310000A1";
    std::string model = "Manta_G-145B (E0022042)";
    std::string serial = "50-0503300001";
    double maxGain = 33;
    uint32_t revision = 0x0201200E;  // register 0xF0F01F60
    bool serialPort = true;           // register 0x16000 answers 7
  };
  /// One frame to hand out; the bytes are the pixel data as delivered.
  struct Frame {
    std::vector<uint8_t> bytes;
    uint32_t flags = 255;
    uint16_t mlPulse = 0;
    uint32_t id = 0;
    uint32_t timeStamp = 0;
    uint32_t reportedLength = 0;  ///< 0: the size of `bytes`
  };

  std::vector<Camera> cameras{Camera{}};
  std::vector<std::string> log;  ///< call names with their arguments
  int listFailures = 0;          ///< the first n listings answer GET_CAMERA_LIST
  int openFailures = 0;
  int opensAllowed = -1;  ///< opens that succeed before every further one fails; -1: all
  std::deque<uint32_t> frameAnswers;  ///< getFrame answers before the frames (0 = take a frame)
  std::deque<Frame> frames;
  std::deque<uint32_t> startAnswers;
  uint32_t stopAnswer = 0;
  bool synchronized = true;
  int reconnectAfterPolls = -1;  ///< -1: the reconnect flag never comes
  /// The camera is away: the calls with the library's lost test answer
  /// CAMERA_HANDLE_INVALID until resetCameraReconnectFlag.
  bool lost = false;
  /// What getFrame answers while lost (the library answers the loss).
  uint32_t lostFrameAnswer = vedozed_flags::kCameraHandleInvalid;
  uint32_t releaseAnswer = 0;
  uint32_t nextResult = 0;       ///< answer of the next feature call (then 0)
  double gain = 5, gamma = 1, maxGamma = 4, maxExposure = 60000;
  std::map<uint32_t, uint32_t> registers;
  ScriptedController* controller = nullptr;
  // Starts at 1 because hasHandle always reports a handle; each recreateHandle adds one.
  int handles = 1;  ///< handles taken so far
  std::string openId;

  bool hasHandle() const override { return true; }
  void recreateHandle() override {
    log.push_back("recreateHandle");
    ++handles;
  }
  uint32_t getCameraList(uint32_t capacity, std::vector<std::string>& ids) override {
    log.push_back("getCameraList");
    // An empty camera list also fails and still counts listFailures down; values below zero act
    // like zero.
    if (listFailures > 0 || cameras.empty()) {
      --listFailures;
      return vedozed_flags::kGetCameraList;
    }
    for (size_t i = 0; i < cameras.size() && i < capacity; ++i) ids.push_back(cameras[i].id);
    return 0;
  }
  uint32_t getCameraModelString(const std::string& id, std::string& text) override {
    const Camera* c = find(id);
    if (!c) return vedozed_flags::kCameraListIsEmpty;
    text = c->model;
    return 0;
  }
  uint32_t getCameraSerialString(const std::string& id, std::string& text) override {
    const Camera* c = find(id);
    if (!c) return vedozed_flags::kCameraListIsEmpty;
    text = c->serial;
    return 0;
  }
  uint32_t cameraOpen(const std::string& id) override {
    log.push_back("cameraOpen(" + id + ")");
    // Scripted failures come first, before the id is looked up. An unknown id then fails without
    // using up an allowed open.
    if (openFailures > 0) {
      --openFailures;
      return vedozed_flags::kInternalError;
    }
    if (!find(id)) return vedozed_flags::kCameraListIsEmpty;
    if (opensAllowed == 0) return vedozed_flags::kInternalError;
    if (opensAllowed > 0) --opensAllowed;
    openId = id;
    return 0;
  }
  uint32_t cameraClose() override {
    log.push_back("cameraClose");
    openId.clear();
    return 0;
  }
  uint32_t isFirewire(bool& r) override {
    r = false;
    return 0;
  }
  uint32_t setAcquisitionFramebufferSize(uint32_t n) override { return note("setAcquisitionFramebufferSize", n); }
  uint32_t getCurrentFrameCount(uint32_t& count) override {
    ++frameCalls;
    if (lost) return vedozed_flags::kCameraHandleInvalid;
    // Scripted answers count as waiting frames, so a program that checks the count first still
    // calls getFrame and meets them.
    count = uint32_t(frames.size() + frameAnswers.size());
    return 0;
  }
  uint32_t getFrame(VedozedFrame& f) override {
    ++frameCalls;
    if (lost) return lostFrameAnswer;
    // A scripted 0 is used up and falls through to hand out the next frame; a non-zero answer
    // returns at once and leaves frames untouched.
    if (!frameAnswers.empty()) {
      const uint32_t a = frameAnswers.front();
      frameAnswers.pop_front();
      if (a != 0) return a;
    }
    if (frames.empty()) return vedozed_flags::kFrameInvalid;
    // The frame is kept in lent_ so that pData stays valid until the next successful getFrame
    // moves another frame in; releaseFrame leaves it alone.
    lent_ = std::move(frames.front());
    frames.pop_front();
    f.pData = lent_.bytes.data();
    // A non-zero reportedLength lets the length the library reports differ from the bytes actually
    // behind pData.
    f.Length = lent_.reportedLength ? lent_.reportedLength : uint32_t(lent_.bytes.size());
    f.Flags = lent_.flags;
    f.ML_Pulse = lent_.mlPulse;
    f.FrameId = lent_.id;
    f.TimeStamp = lent_.timeStamp;
    return 0;
  }
  uint32_t releaseFrame() override {
    ++frameCalls;
    // Frame calls are counted in these fields rather than logged.
    ++releases;
    return lost ? vedozed_flags::kCameraHandleInvalid : releaseAnswer;
  }
  uint32_t clearFramebuffer() override {
    // Only the queued frames are dropped; frameAnswers stays as scripted.
    frames.clear();
    return note("clearFramebuffer");
  }
  uint32_t startAcquisition() override {
    log.push_back("startAcquisition");
    if (startAnswers.empty()) return 0;
    const uint32_t a = startAnswers.front();
    startAnswers.pop_front();
    return a;
  }
  uint32_t stopAcquisition() override { return log.push_back("stopAcquisition"), stopAnswer; }
  uint32_t isStatusByteSynchronized(bool& r) override {
    r = synchronized;
    return 0;
  }
  uint32_t setStatusByteExtraction(bool on) override { return note("setStatusByteExtraction", on); }
  uint32_t getCameraReconnectFlag(bool& r) override {
    ++reconnectPolls;
    // With reconnectAfterPolls = 2, the first two polls answer false and every poll from the third
    // on answers true; reconnectPolls is never reset.
    r = reconnectAfterPolls >= 0 && reconnectPolls > reconnectAfterPolls;
    return 0;
  }
  uint32_t resetCameraReconnectFlag() override {
    lost = false;
    return note("resetCameraReconnectFlag");
  }
  uint32_t reinitializeCameraParameters() override {
    // No lost test: it restores the camera that came back.
    const bool away = lost;
    lost = false;
    const uint32_t r = note("reinitializeCameraParameters");
    lost = away;
    return r;
  }
  uint32_t setPacketSize(int32_t b) override { return note("setPacketSize", b); }
  uint32_t setMaxPacketSize() override { return note("setMaxPacketSize"); }
  uint32_t getGain(double& v) override { return v = gain, result(); }
  uint32_t getGainMaxValue(double& v) override {
    // The limit belongs to the open camera; with none open, or after cameraClose, it reads 0.
    const Camera* c = find(openId);
    v = c ? c->maxGain : 0;
    return result();
  }
  uint32_t setGain(double v) override {
    gain = v;
    return note("setGain", v);
  }
  uint32_t getGamma(double& v) override { return v = gamma, result(); }
  uint32_t getGammaMaxValue(double& v) override { return v = maxGamma, result(); }
  uint32_t setGamma(double v) override { return note("setGamma", v); }
  uint32_t getExposureMaxValue(double& v) override { return v = maxExposure, result(); }
  uint32_t setExposure(double us) override { return note("setExposure", us); }
  uint32_t setBlackLevel(double v) override { return note("setBlackLevel", v); }
  uint32_t setTrigger(bool on) override { return note("setTrigger", on); }
  uint32_t setTriggerDelay(double d) override { return note("setTriggerDelay", d); }
  uint32_t setNIRMode(int32_t m) override { return note("setNIRMode", m); }
  uint32_t setFramebufferDepth(int32_t d) override { return note("setFramebufferDepth", d); }
  uint32_t setImageBinning(int32_t h, int32_t v) override {
    return note("setImageBinning(" + std::to_string(h) + "," + std::to_string(v) + ")");
  }
  uint32_t setImageSize(int32_t x, int32_t y, int32_t w, int32_t h) override {
    return note("setImageSize(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                std::to_string(h) + ")");
  }
  uint32_t readRegister(uint32_t address, uint32_t& value) override {
    const Camera* c = find(openId);
    // These two addresses answer from the open camera's fields and never from registers, so writes
    // to them are logged but not read back. Any other unwritten address reads 0.
    if (address == 0x16000) {
      value = c && c->serialPort ? 7 : 0;
    } else if (address == 0xF0F01F60) {
      value = c ? c->revision : 0;
    } else {
      auto it = registers.find(address);
      value = it == registers.end() ? 0 : it->second;
    }
    return result();
  }
  uint32_t writeRegister(uint32_t address, uint32_t value) override {
    registers[address] = value;
    return note("writeRegister(" + std::to_string(address) + "," + std::to_string(value) + ")");
  }
  uint32_t getLastVimbaError(int32_t& code) override {
    code = -11;
    return 0;
  }

  uint32_t serialWrite(const uint8_t* data, uint32_t length, float timeoutMs) override {
    // The controller is taken again on every write, so one attached or swapped at any time is
    // reached by the next write.
    serial_.controller = controller;
    return serial_.serialWrite(data, length, timeoutMs);
  }
  uint32_t serialRead(uint8_t* buffer, uint32_t& length) override { return serial_.serialRead(buffer, length); }
  uint32_t serialReadAvailableBytes(uint32_t& count) override { return serial_.serialReadAvailableBytes(count); }

  /// Sizes of the serial writes.
  const std::vector<uint32_t>& serialWrites() const { return serial_.writeSizes; }
  int releases = 0;
  int reconnectPolls = 0;
  int frameCalls = 0;  ///< frame count, fetch and release calls

  /// Count of logged calls that start with `name`.
  int count(const std::string& name) const {
    int n = 0;
    // rfind at position 0 is a prefix test: count("setImage") counts both setImageBinning and
    // setImageSize entries.
    for (const auto& e : log) n += e.rfind(name, 0) == 0;
    return n;
  }

 private:
  const Camera* find(const std::string& id) const {
    for (const auto& c : cameras)
      if (c.id == id) return &c;
    return nullptr;
  }
  uint32_t result() {
    // While lost, nextResult is left pending, and the first feature call after the camera is back
    // answers it.
    if (lost) return vedozed_flags::kCameraHandleInvalid;
    const uint32_t r = nextResult;
    nextResult = 0;
    return r;
  }
  uint32_t note(const std::string& call) {
    // The call is logged before the answer is chosen, so a call made while lost still appears in
    // the log.
    log.push_back(call);
    return result();
  }
  template <class T>
  uint32_t note(const std::string& call, T v) {
    // std::to_string gives six decimals for doubles: 2.5 becomes "2.500000", then "2.5"; 3.0
    // becomes "3.", then "3". Integers and bools (true gives "1") have no point and pass
    // unchanged.
    std::string s = std::to_string(v);
    if (s.find('.') != std::string::npos) s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return note(call + "(" + s + ")");
  }

  Frame lent_;
  FakeVedozedSerial serial_;
};

}  // namespace zovo::test
