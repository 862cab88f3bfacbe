// The controller's byte protocol and frame-by-frame behaviour.
#include "sim/sim_controller.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/controller_protocol.h"

namespace zovo::sim {

namespace {

namespace reg = ctrl::reg;
namespace cmd = ctrl::cmd;
namespace led = ctrl::led;
namespace st = ctrl::status;
namespace eeprom = ctrl::eeprom;

bool isGige3(int identity) { return identity == 131 || identity == 133 || identity == 134; }

/// Register numbers: a byte of these waits for its value byte. Byte 11 is
/// also the servo-position command; it is the register only right after the
/// hours-high write of the running time (see handleByte).
bool isRegister(uint8_t b) {
  switch (b) {
    case reg::kTriggerMode: case reg::kFilterServo: case reg::kEepromAddress: case reg::kEepromData:
    case reg::kRuntimeHoursLow: case reg::kRuntimeMinutes: case reg::kRuntimeEnd: case reg::kEepromOption:
    case reg::kExtraPulseFlag: case reg::kTriggerPeriod: case reg::kMlWidth: case reg::kFarRedIntensity:
    case reg::kPwmChannel: case reg::kIrChannel: case reg::kActinic8: case reg::kControl: case reg::kMlDelay:
    case reg::kPulseCycles:
      return true;
    default:
      return b >= reg::kPulseIntensity && b < reg::kPulseCurve + reg::kPulseCurvePoints;
  }
}

}  // namespace

SimController::SimController(const ControllerConfig& config, const LeafConfig& light, FaultPlan& faults,
                             Output output)
    : config_(config), light_(light), faults_(faults), output_(std::move(output)) {
  gige3_ = isGige3(config.identity);
  s_.triggerMode = gige3_ ? ctrl::trigger::kWithoutStatus : 0;
  s_.servoPosition = std::clamp(config.servoPosition, config.servoLow, config.servoHigh);
  s_.optionByte = config.optionByte;
  runtimeBase_ = static_cast<uint32_t>(config.runtimeHours) * 60 + static_cast<uint32_t>(config.runtimeMinutes);
  presetEeprom();
}

void SimController::presetEeprom() {
  s_.eeprom.fill(0xFF);
  if (config_.eepromBlank) return;
  for (size_t i = 0; i < eeprom::kSerialNumberLength; ++i)
    s_.eeprom[eeprom::kSerialNumber + i] =
        i < config_.serialNumber.size() ? static_cast<uint8_t>(config_.serialNumber[i]) : ' ';
  for (size_t i = 0; i < eeprom::kFirmwareLength; ++i)
    s_.eeprom[eeprom::kFirmware + i] = i < config_.firmware.size() ? static_cast<uint8_t>(config_.firmware[i]) : ' ';
  for (int base : {eeprom::kFmFactors, eeprom::kFmFactorsFenn}) {
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
      const int b = static_cast<int>(std::nearbyint((config_.fmFactors[i] - 0.873) * 1000));
      s_.eeprom[base + i] = static_cast<uint8_t>(b);
      sum += b & 255;
    }
    if (faults_.badEepromChecksum()) ++sum;
    s_.eeprom[base + 10] = static_cast<uint8_t>(sum & 255);
    s_.eeprom[base + 11] = static_cast<uint8_t>(sum >> 8);
  }
  const int k = config_.chargerConstant;
  const int lo = k & 255, hi = (k >> 8) & 15;
  s_.eeprom[eeprom::kChargerHigh] = static_cast<uint8_t>((((lo + hi) & 15) << 4) | hi);
  s_.eeprom[eeprom::kChargerLow] = static_cast<uint8_t>(lo);
}

void SimController::receive(Line line, const uint8_t* data, size_t n, int64_t timeNs) {
  if (faults_.controllerSilent(timeNs / 1000000)) return;
  for (size_t i = 0; i < n; ++i) handleByte(line, data[i], timeNs);
}

void SimController::handleByte(Line line, uint8_t b, int64_t timeNs) {
  lastLine_ = line;
  int& pending = pendingRegister_[static_cast<int>(line)];
  if (pending >= 0) {
    const auto reg = static_cast<uint8_t>(pending);
    pending = -1;
    writeRegister(line, reg, b, timeNs);
    return;
  }
  if (isRegister(b) && !(b == cmd::kServoPosition && runtimeStage_ != 1)) {
    pending = b;
    return;
  }
  command(line, b, timeNs);
}

void SimController::writeRegister(Line line, uint8_t r, uint8_t v, int64_t timeNs) {
  s_.registers[r] = v;
  ++s_.registerWrites;
  // The running time is written as its four registers in order.
  const int stage = runtimeStage_;
  runtimeStage_ = 0;
  switch (r) {
    case reg::kTriggerMode:
      s_.triggerMode = v;
      statusLine_ = line;
      break;
    case reg::kFilterServo:
      if (v == ctrl::servo::kPowerOff) s_.servoPower = false;
      else if (v == ctrl::servo::kPowerOn) s_.servoPower = true;
      else if (config_.servo && s_.servoPower) s_.servoPosition = std::clamp<int>(v, config_.servoLow, config_.servoHigh);
      break;
    case reg::kEepromData:  // also reg::kRuntimeHoursHigh
      if (eepromWriteEnabled_) {
        eepromWriteEnabled_ = false;
        const uint8_t addr = s_.registers[reg::kEepromAddress];
        if (addr < s_.eeprom.size() && !config_.eepromWriteProtected) s_.eeprom[addr] = v;
      } else {
        runtimeHigh_ = v;
        runtimeStage_ = 1;
      }
      break;
    case reg::kRuntimeHoursLow:
      if (stage == 1) runtimeLow_ = v, runtimeStage_ = 2;
      break;
    case reg::kRuntimeMinutes:
      if (stage == 2) runtimeMin_ = v, runtimeStage_ = 3;
      break;
    case reg::kRuntimeEnd:
      if (stage == 3) {
        runtimeBase_ = (static_cast<uint32_t>(runtimeHigh_) * 256 + runtimeLow_) * 60 + runtimeMin_;
        runtimeOrigin_ = timeNs;
      }
      break;
    case reg::kEepromOption:
      if (eepromWriteEnabled_) {
        eepromWriteEnabled_ = false;
        s_.optionByte = v;
      }
      break;
    case reg::kTriggerPeriod: s_.triggerPeriodMs = v; break;
    case reg::kActinic8:
      if (!gige3_) s_.actinic = v * 4;  // the 8-bit actinic value; a delay on the GigE3 generation
      break;
    case reg::kControl:
      if (v == ctrl::control::kEnable) s_.enabled = true;
      else if (v == ctrl::control::kDisable) s_.enabled = false;
      else if (v == ctrl::control::kEepromWriteEnable) eepromWriteEnabled_ = true;
      break;
    case reg::kPulseCycles: s_.pulseCycles = v; break;
    default:
      if (r >= reg::kPulseIntensity && r < reg::kPulseIntensity + 4)
        s_.pulseIntensity = v * 4 + (r - reg::kPulseIntensity);
      else if (r >= reg::kActinic10 && r < reg::kActinic10 + 4)
        s_.actinic = v * 4 + (r - reg::kActinic10);
      break;
  }
  // 223 with 0 is the USB line reset as well as the last pulse-curve point
  // cleared: the controller does not answer it.
  if (r == cmd::kUsbReset && v == 0) return;
  switch (faults_.nextEcho()) {
    case FaultPlan::Echo::Normal: reply(line, {r}, timeNs); break;
    case FaultPlan::Echo::Wrong: reply(line, {static_cast<uint8_t>(r + 1)}, timeNs); break;
    case FaultPlan::Echo::Lost: break;
    case FaultPlan::Echo::Late: delayed_.push_back({line, {r}, timeNs + faults_.lateEchoMs() * 1000000LL}); break;
  }
}

void SimController::command(Line line, uint8_t c, int64_t timeNs) {
  switch (c) {
    case cmd::kIdentify: reply(line, {c, static_cast<uint8_t>(config_.identity)}, timeNs); return;
    case cmd::kEepromOption: reply(line, {c, static_cast<uint8_t>(s_.optionByte)}, timeNs); return;
    case cmd::kEepromRead: {
      const uint8_t addr = s_.registers[reg::kEepromAddress];
      reply(line, {c, addr < s_.eeprom.size() ? s_.eeprom[addr] : uint8_t{0xFF}}, timeNs);
      return;
    }
    case cmd::kRuntime: {
      const uint32_t minutes = runtimeMinutes(timeNs);
      const uint32_t hours = std::min<uint32_t>(minutes / 60, 65535);
      reply(line, {c, static_cast<uint8_t>(hours >> 8), static_cast<uint8_t>(hours & 255),
                   static_cast<uint8_t>(minutes % 60), 0},
            timeNs);
      return;
    }
    case cmd::kBattery:
    case cmd::kBatteryUnderPulse: {
      const double volts = config_.battery - (c == cmd::kBatteryUnderPulse ? config_.batteryLoadDrop : 0.0);
      auto b = batteryBytes(volts);
      if (faults_.nextBatteryBroken()) b[1] ^= 0x10;  // the check nibble no longer matches
      reply(line, {c, b[0], b[1]}, timeNs);
      return;
    }
    case cmd::kServoPosition:
      reply(line, {c, config_.servo ? static_cast<uint8_t>(s_.servoPosition) : uint8_t{255}}, timeNs);
      return;
    case cmd::kPulseStop:
      if (pulseArmed_ || pulseRunning_) {
        pulseArmed_ = pulseRunning_ = false;
        afterPulse_ = 2;
      }
      reply(line, {c}, timeNs);
      return;
    case cmd::kPulse:
      armPulse(false);
      reply(line, {c}, timeNs);
      return;
    case cmd::kExtraPulseLast:
    case cmd::kExtraPulse:
      // The extra pulses run the pulse curve, then the pulse; the extra-pulse
      // flag of register 85 (the program's dark mode, which also sets the
      // pulse's cycles to 0) does not choose whether the curve runs. The
      // dark cycles of register 13 lie between the extra pulses of an
      // average, not inside one.
      armPulse(true);
      reply(line, {c}, timeNs);
      return;
    default: break;
  }
  if (c >= cmd::kMlFrequency && c < cmd::kMlFrequency + 16) {
    s_.mlFrequency = c - cmd::kMlFrequency;
  } else if (c >= cmd::kRgbColour && c <= cmd::kRgbColour + ctrl::rgb::kWhite) {
    s_.rgbColour = c - cmd::kRgbColour;
  } else if (c >= cmd::kCameraFrequency && c < cmd::kCameraFrequency + 32) {
    s_.cameraFrequency = c - cmd::kCameraFrequency;
  } else if (c == cmd::kFarRed || c == cmd::kFarRed + 1) {
    s_.farRedSwitch = c == cmd::kFarRed + 1;
  } else if (c >= cmd::kPortBits && c < cmd::kPortBits + 4) {
  } else if (c >= cmd::kLedSwitch) {
    s_.ledMask = static_cast<uint8_t>(c - cmd::kLedSwitch);
    ++s_.ledSwitchCommands;
    if (faults_.nextLedMaskWrong()) {
      reply(line, {static_cast<uint8_t>(c ^ led::kMl)}, timeNs);  // the lights switch as told
      return;
    }
  } else {
    return;  // not a command of this controller (33 of the wake-up among them): no answer
  }
  reply(line, {c}, timeNs);
}

void SimController::armPulse(bool extra) {
  pulseFrames_.clear();
  pulseIndex_ = 0;
  pulseArmed_ = true;
  pulseRunning_ = false;
  pulseUntilStop_ = !gige3_;
  if (pulseUntilStop_) return;
  // The frames from the measuring-light frame that opens the pulse on, each
  // with its pulse light.
  if (extra) {
    // The pulse curve: its points in the order of their registers, each lit
    // for one cycle from a measuring-light frame on, the first from the
    // opening frame. The cycle before the opening frame is the curve's Ft
    // cycle. Register 12 counts the curve's cycles in pairs, the Ft cycle
    // among them: the cycles it counts beyond the points stay dark.
    int points = 0;
    for (int i = 1; i < reg::kPulseCurvePoints; ++i) {
      const int step = s_.registers[reg::kPulseCurve + i] & 0x3F;
      if (!step) continue;
      pulseFrames_.insert(pulseFrames_.end(), 2, pulseParOf(pulseCurveStepValue(step)));
      ++points;
    }
    const int cycles = 2 * (s_.registers[reg::kExtraPulseCycles] & 0x7F);
    if (cycles > 1 + points) pulseFrames_.insert(pulseFrames_.end(), size_t(2 * (cycles - 1 - points)), 0.0);
  }
  // The saturation pulse: announced in a measuring-light frame, lit from
  // the frame after it for its cycles.
  pulseFrames_.push_back(0.0);
  pulseFrames_.insert(pulseFrames_.end(), static_cast<size_t>(2 * s_.pulseCycles), pulseParOf(s_.pulseIntensity));
}

FrameLight SimController::beginFrame(int64_t tick, int64_t /*timeNs*/) {
  FrameLight f;
  int phase = 0;
  const bool mlFrame = (tick & 1) != 0;
  if (pulseArmed_ && (pulseUntilStop_ || mlFrame)) {
    // The self-ending pulse opens in a measuring-light frame; the others
    // light at once until stopped.
    pulseArmed_ = false;
    pulseRunning_ = true;
    phase = 1;
    f.pulsePar = pulseUntilStop_ ? pulseParOf(s_.pulseIntensity) : pulseFrames_[pulseIndex_++];
  } else if (pulseRunning_) {
    if (pulseUntilStop_) {
      phase = 1;
      f.pulsePar = pulseParOf(s_.pulseIntensity);
    } else if (pulseIndex_ < pulseFrames_.size()) {
      phase = 1;
      f.pulsePar = pulseFrames_[pulseIndex_++];
    } else {
      pulseRunning_ = false;
      afterPulse_ = 2;
    }
  }
  if (phase == 0 && afterPulse_ > 0) {
    phase = 2;
    --afterPulse_;
  }
  s_.pulsePhase = phase;
  s_.pulsePending = pulseArmed_;

  uint8_t status = static_cast<uint8_t>(phase << st::kPhaseShift);
  if (s_.enabled) {
    const uint8_t m = s_.ledMask;
    if (m & led::kMl) f.source = FlashSource::MeasuringLight;
    else if (m & led::kIr) f.source = FlashSource::Infrared;
    else if (m & led::kRed) f.source = FlashSource::Red;
    f.flash = mlFrame && f.source != FlashSource::None;
    f.flashWidth = std::max<int>(1, s_.registers[reg::kMlWidth]);
    status |= static_cast<uint8_t>(((m & led::kRed) ? st::kLedRed : 0) | ((m & led::kAl) ? st::kLedAl : 0) |
                                   ((m & led::kIr) ? st::kLedIr : 0) | ((m & led::kMl) ? st::kLedMl : 0));
  } else {
    f.pulsePar = 0;
  }
  if (f.flash) status |= st::kMeasuringLight;
  if (buttonFrames_ > 0) {
    status |= st::kButton;
    --buttonFrames_;
  }
  f.status = status;
  return f;
}

void SimController::sendStatus(const FrameLight& frame, bool cameraTookFrame, uint64_t frameId, int64_t timeNs) {
  if (faults_.controllerSilent(timeNs / 1000000) || faults_.statusRecordLost(timeNs / 1000000)) return;
  uint8_t status = frame.status;
  if (cameraTookFrame && faults_.statusMlFlipped(frameId)) status ^= st::kMeasuringLight;
  auto noteSent = [&] {
    if (!cameraTookFrame) return;
    if (!sentStatus_.empty() && sentStatus_.back().first >= frameId) sentStatus_.clear();  // a new acquisition
    sentStatus_.emplace_back(frameId, status);
    if (sentStatus_.size() > 16384) sentStatus_.pop_front();
  };
  if (!gige3_) {
    if (cameraTookFrame) send(lastLine_, {status}, timeNs);
    noteSent();
    return;
  }
  if (s_.triggerMode != ctrl::trigger::kWithStatus && s_.triggerMode != ctrl::trigger::kWithStatusNet) return;
  noteSent();
  const uint16_t id = cameraTookFrame ? static_cast<uint16_t>((frameId + config_.recordIdOffset) & 0xFFFF)
                                      : static_cast<uint16_t>(s_.lastRecordId + 1);
  s_.lastRecordId = id;
  std::vector<uint8_t> r{ctrl::record::kMagicA, ctrl::record::kMagicB};
  if (config_.moduleInformation) r.push_back(ctrl::record::kModuleMarker);
  r.push_back(static_cast<uint8_t>(id >> 8));
  r.push_back(static_cast<uint8_t>(id & 0xFF));
  r.push_back(status);
  if (config_.moduleInformation) {
    // Two LED modules, each with voltage (mV), current (mA) and temperature (0.1 degC).
    r.push_back(0xE0);
    r.push_back(2);
    const int al = (s_.ledMask & led::kAl) ? s_.actinic : 0;
    const uint16_t values[2][3] = {{15800, static_cast<uint16_t>(20 + al * 2), 312},
                                   {15750, static_cast<uint16_t>(frame.pulsePar > 0 ? 2400 : 15), 305}};
    for (int m = 0; m < 2; ++m) {
      r.push_back(static_cast<uint8_t>(0x10 + m));
      for (uint16_t v : values[m]) {
        r.push_back(static_cast<uint8_t>(v >> 8));
        r.push_back(static_cast<uint8_t>(v & 0xFF));
      }
    }
  }
  // A record may come late after its frame: it reaches the line (and the
  // camera's port, which stamps its reception) only then, after the records
  // of later frames that were less late.
  const int64_t late = cameraTookFrame ? faults_.statusJitterNs(frameId) : 0;
  if (late > 0) {
    delayed_.push_back({statusLine_, std::move(r), timeNs + late});
    return;
  }
  releaseDelayed(timeNs);  // late records due by now come first
  send(statusLine_, r, timeNs);
}

std::optional<uint8_t> SimController::statusOfFrame(uint64_t frameId) const {
  const auto it = std::lower_bound(sentStatus_.begin(), sentStatus_.end(), frameId,
                                   [](const auto& e, uint64_t id) { return e.first < id; });
  if (it == sentStatus_.end() || it->first != frameId) return std::nullopt;
  return it->second;
}

int64_t SimController::nextDelayedNs() const {
  int64_t t = INT64_MAX;
  for (const Delayed& d : delayed_) t = std::min(t, d.dueNs);
  return t;
}

void SimController::releaseDelayed(int64_t timeNs) {
  std::vector<Delayed> due;
  auto late = std::stable_partition(delayed_.begin(), delayed_.end(),
                                    [&](const Delayed& d) { return d.dueNs <= timeNs; });
  due.assign(delayed_.begin(), late);
  delayed_.erase(delayed_.begin(), late);
  // In the order of their times: a line carries them one after another.
  std::stable_sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) { return a.dueNs < b.dueNs; });
  for (const Delayed& d : due) send(d.line, d.bytes, d.dueNs);
}

bool SimController::statusOutputOn(Line line) const {
  if (!gige3_) return lastLine_ == line;
  const bool records = s_.triggerMode == ctrl::trigger::kWithStatus || s_.triggerMode == ctrl::trigger::kWithStatusNet;
  return records && statusLine_ == line;
}

void SimController::sendJunk(int count, int64_t timeNs) {
  std::vector<uint8_t> junk;
  for (int i = 0; i < count; ++i) junk.push_back(faults_.junkByte());
  send(lastLine_, junk, timeNs);
}

void SimController::reply(Line line, std::initializer_list<uint8_t> bytes, int64_t timeNs) {
  send(line, std::vector<uint8_t>(bytes), timeNs);
}

void SimController::send(Line line, const std::vector<uint8_t>& bytes, int64_t timeNs) {
  if (!bytes.empty() && output_) output_(line, bytes.data(), bytes.size(), timeNs);
}

std::array<uint8_t, 2> SimController::batteryBytes(double volts) const {
  // The controller's converter reading, scaled as its generation scales it.
  double raw;
  const int id = config_.identity;
  if (gige3_) raw = (volts - 0.107) * config_.chargerConstant / 16.5;
  else if (id == 207 || id == 148 || id == 204 || id == 156 || id == 58 || id == 68 || id == 69)
    raw = (volts / 1.02 + 0.4) * 37000 / 169;
  else if (id == 177) raw = (volts + 0.4) * 37000 / 169;
  else raw = volts * 37000 / 169;
  const int r = std::clamp(static_cast<int>(std::lround(raw)), 0, 4095);
  const uint8_t h = static_cast<uint8_t>(r >> 4);
  // The low byte repeats the high byte's low nibble in its high nibble as a check.
  const uint8_t l = static_cast<uint8_t>(((h & 0x0F) << 4) | (r & 0x0F));
  return {h, l};
}

uint32_t SimController::runtimeMinutes(int64_t timeNs) const {
  return runtimeBase_ + static_cast<uint32_t>(std::max<int64_t>(0, timeNs - runtimeOrigin_) / 60000000000LL);
}

SampleLight SimController::continuousLight() const {
  SampleLight l;
  if (!s_.enabled) return l;
  if (s_.ledMask & led::kAl) l.actinicPar = actinicPar();
  const bool farRedOn = gige3_ ? (s_.ledMask & led::kFarRed) != 0 : s_.farRedSwitch;
  const uint8_t fr = s_.registers[reg::kFarRedIntensity];
  if (farRedOn && fr != reg::kOff) l.farRed = fr / 254.0;
  return l;
}

double SimController::actinicPar() const {
  return (s_.enabled && (s_.ledMask & led::kAl)) ? s_.actinic * light_.alParPerUnit : 0.0;
}

bool SimController::triggering() const { return !gige3_ || s_.triggerMode != ctrl::trigger::kOff; }

ControllerState SimController::state(int64_t timeNs) const {
  ControllerState c = s_;
  c.runtimeMinutes = runtimeMinutes(timeNs);
  return c;
}

}  // namespace zovo::sim
