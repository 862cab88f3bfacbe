// The light-source controller: its byte protocol (register writes with echo,
// commands with replies), EEPROM, battery, running time, servo, trigger and
// status output, and the lights it drives frame by frame. It takes and gives
// bytes; the camera's serial port, the FTDI line and the TCP endpoint are
// adapters over it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <vector>

#include "platform/controller_protocol.h"
#include "sim/config.h"
#include "sim/fault_plan.h"
#include "sim/leaf_model.h"

namespace zovo::sim {

/// The 10-bit pulse intensity of a pulse-curve step (1..63): the step's
/// share of the full 1023.
constexpr int pulseCurveStepValue(int step) { return step * 1023 / 63; }

/// The ways to the controller.
enum class Line { CameraUart = 0, Usb = 1, Tcp = 2 };
inline constexpr int kLineCount = 3;

/// Source flashing in step with the measuring-light channel.
enum class FlashSource { None, MeasuringLight, Red, Infrared };

/// What the controller does during one frame period.
struct FrameLight {
  bool flash = false;           ///< the measuring-light channel flashed in this frame
  FlashSource source = FlashSource::None;
  int flashWidth = 1;           ///< register 165
  double pulsePar = 0;          ///< pulse lit during the frame
  uint8_t status = 0;           ///< the frame's status byte
};

/// A copy of the controller's state for tests and the bench.
struct ControllerState {
  bool enabled = true;
  uint8_t ledMask = 0;          ///< last LED switch mask: 1 ML, 2 AL, 4 red, 8 IR, 16 far-red/booster
  bool farRedSwitch = false;    ///< command 128 + 1
  int actinic = 0;              ///< 10-bit actinic value
  int pulseIntensity = 0;       ///< 10-bit pulse intensity
  int pulseCycles = 4;          ///< register 196
  int triggerMode = 187;        ///< register 3
  int triggerPeriodMs = 0;      ///< register 99 (0: the bench's rate)
  int pulsePhase = 0;           ///< of the last frame: 0 none, 1 pulse, 2 after it
  bool pulsePending = false;
  uint16_t lastRecordId = 0;
  int servoPosition = 0;
  bool servoPower = true;
  int optionByte = 0;
  int mlFrequency = 0;          ///< c of the last command 48 + c
  /// The RGB head's colour (c of the last command 64 + c: 4 red, 1 green,
  /// 0 blue, 5 white); -1 before the first: the white measuring light.
  int rgbColour = -1;
  int cameraFrequency = 0;      ///< i of the last command 96 + i
  uint32_t runtimeMinutes = 0;
  int ledSwitchCommands = 0;    ///< LED switch commands taken so far
  int registerWrites = 0;       ///< register writes taken so far
  std::array<uint8_t, 256> registers{};
  std::array<uint8_t, ctrl::eeprom::kSize> eeprom{};
};

/// Not thread-safe: the bench calls it under its lock. Times are bench
/// nanoseconds.
class SimController {
 public:
  using Output = std::function<void(Line line, const uint8_t* data, size_t n, int64_t timeNs)>;

  SimController(const ControllerConfig& config, const LeafConfig& light, FaultPlan& faults, Output output);

  /// Bytes that arrived on a line.
  void receive(Line line, const uint8_t* data, size_t n, int64_t timeNs);
  /// The frame trigger: decides the lights of frame `tick` (which starts now).
  FrameLight beginFrame(int64_t tick, int64_t timeNs);
  /// Sends the frame's status output (a record with the trigger's status
  /// decoding, a bare status byte on controllers without it). `frameId` is
  /// the camera's id of the frame when the camera took one.
  void sendStatus(const FrameLight& frame, bool cameraTookFrame, uint64_t frameId, int64_t timeNs);
  /// Whether the status output of the next frame goes to `line`.
  bool statusOutputOn(Line line) const;
  /// Bytes of the longest status output (a record with two modules).
  static constexpr size_t kLongestStatusOutput = 22;
  /// Junk on the line last used.
  void sendJunk(int count, int64_t timeNs);
  /// Bench time of the earliest output held back (a late echo, a late
  /// status record); INT64_MAX when none waits.
  int64_t nextDelayedNs() const;
  /// Sends the held-back output due at or before `timeNs`, in the order of
  /// its times.
  void releaseDelayed(int64_t timeNs);
  /// The status byte sent with the camera's frame of this id, of the last
  /// 16384 frames taken.
  std::optional<uint8_t> statusOfFrame(uint64_t frameId) const;
  /// Bit 7 of the next `frames` status bytes.
  void pressButton(int frames) { buttonFrames_ += frames; }

  /// Continuous light on the sample now.
  SampleLight continuousLight() const;
  /// The colour code of the measuring light (ControllerState::rgbColour)
  /// when the head is the RGB head, else -1: white.
  int rgbColour() const { return config_.rgbHead ? s_.rgbColour : -1; }
  /// Whether it triggers the camera (its trigger output runs).
  bool triggering() const;
  bool gige3() const { return gige3_; }
  ControllerState state(int64_t timeNs) const;
  /// PAR of the actinic light now (what a light meter under it reads).
  double actinicPar() const;

 private:
  void handleByte(Line line, uint8_t b, int64_t timeNs);
  void command(Line line, uint8_t c, int64_t timeNs);
  void writeRegister(Line line, uint8_t reg, uint8_t value, int64_t timeNs);
  void reply(Line line, std::initializer_list<uint8_t> bytes, int64_t timeNs);
  void send(Line line, const std::vector<uint8_t>& bytes, int64_t timeNs);
  std::array<uint8_t, 2> batteryBytes(double volts) const;
  uint32_t runtimeMinutes(int64_t timeNs) const;
  void armPulse(bool extra);
  double pulseParOf(int intensity) const { return intensity * light_.spParPerUnit; }
  void presetEeprom();

  ControllerConfig config_;
  LeafConfig light_;
  FaultPlan& faults_;
  Output output_;
  bool gige3_, tenBitBattery_;
  // Protocol state.
  std::array<int, kLineCount> pendingRegister_{-1, -1, -1};
  Line lastLine_ = Line::CameraUart;
  Line statusLine_ = Line::CameraUart;
  int runtimeStage_ = 0;
  uint8_t runtimeHigh_ = 0, runtimeLow_ = 0, runtimeMin_ = 0;
  bool eepromWriteEnabled_ = false;
  // Device state.
  ControllerState s_;
  uint32_t runtimeBase_ = 0;
  int64_t runtimeOrigin_ = 0;
  int buttonFrames_ = 0;
  // Pulse: armed by the command, running from the next measuring-light frame
  // (self-ending controllers) or the next frame (the others, until the stop
  // command); `pulseFrames_` holds the PAR of each frame of the sequence,
  // from the frame that opens it.
  bool pulseArmed_ = false, pulseRunning_ = false, pulseUntilStop_ = false;
  std::vector<double> pulseFrames_;
  size_t pulseIndex_ = 0;
  int afterPulse_ = 0;
  // Replies and status records held back by a fault, with the bench time
  // they are due.
  struct Delayed {
    Line line;
    std::vector<uint8_t> bytes;
    int64_t dueNs;
  };
  std::vector<Delayed> delayed_;
  // The status byte sent with each recent frame the camera took (tests).
  std::deque<std::pair<uint64_t, uint8_t>> sentStatus_;
};

}  // namespace zovo::sim
