// The simulated camera's features, registers and serial port.
#include "sim/sim_camera.h"

#include <algorithm>
#include <cstdio>

namespace zovo::sim {

namespace {

constexpr uint32_t kAdjustedPacketSize = 8228;

}  // namespace

// Identity strings come from the config when it sets them and are otherwise built from the kind
// and the camera's index, so several cameras of one kind get distinct ids and serials. The fault
// plan is held by reference and consulted on later calls.
SimCamera::SimCamera(const CameraConfig& config, const CameraKind& kind, int index, FaultPlan& faults)
    : config_(config), kind_(kind), faults_(faults) {
  // One 32-byte buffer is reused for both formatted strings. Each result is copied into its
  // std::string member before the buffer is overwritten.
  char buf[32];
  // The id is the kind's prefix as eight hex digits followed by a four-hex-digit number that grows
  // with the index.
  std::snprintf(buf, sizeof buf, "DEV_%08X%04X", kind.idPrefix, 0x1A2B + index);
  id_ = config.id.empty() ? buf : config.id;
  // Worked example: a prefix whose low 16 bits are 16, with index 2, gives 4170000 + 112 + 2 =
  // 4170114. It is printed as "04170114", because %08u pads to eight digits.
  std::snprintf(buf, sizeof buf, "%08u", 4170000u + (kind.idPrefix & 0xFFFFu) * 7u + static_cast<unsigned>(index));
  serial_ = config.serial.empty() ? buf : config.serial;
  name_ = config.name.empty() ? kind.name : config.name;
  // A negative config value means "use the kind's default". Zero forces the port off, and any
  // positive value forces it on.
  serialPort_ = config.serialPort < 0 ? kind.serialPort : config.serialPort != 0;
  // The transmit memory's size fixes the readable and writable window at kTxMemory in every
  // register and memory access below.
  txMemory_.assign(config.uartTxBuffer, 0);
  powerUp();
}

// An interface value outside the three listed falls through the switch and yields an empty id.
std::string SimCamera::interfaceId() const {
  switch (kind_.interface) {
    case CameraInterface::FireWire: return "sim-firewire-0";
    case CameraInterface::Ethernet: return "sim-ethernet-0";
    case CameraInterface::Usb: return "sim-usb-0";
  }
  return "";
}

// Each add* helper appends one feature record. The record's variant alternative fixes the type
// that setFeature will later demand for that feature.
void SimCamera::addFloat(const std::string& n, double v, double lo, double hi, bool writable) {
  Feature f;
  f.name = n;
  f.kind = FeatureKind::Float;
  f.value = v, f.fmin = lo, f.fmax = hi, f.writable = writable;
  features_.push_back(std::move(f));
}

void SimCamera::addInt(const std::string& n, int64_t v, int64_t lo, int64_t hi, bool writable, bool locked) {
  Feature f;
  f.name = n;
  f.kind = FeatureKind::Integer;
  f.value = v, f.imin = lo, f.imax = hi, f.writable = writable, f.lockedWhileStreaming = locked;
  features_.push_back(std::move(f));
}

void SimCamera::addEnum(const std::string& n, const std::string& v, std::vector<std::string> entries, bool locked) {
  Feature f;
  f.name = n;
  f.kind = FeatureKind::Enumeration;
  f.value = v, f.entries = std::move(entries), f.lockedWhileStreaming = locked;
  features_.push_back(std::move(f));
}

void SimCamera::addBool(const std::string& n, bool v) {
  Feature f;
  f.name = n;
  f.kind = FeatureKind::Boolean;
  f.value = v;
  features_.push_back(std::move(f));
}

void SimCamera::addCommand(const std::string& n) {
  Feature f;
  f.name = n;
  f.kind = FeatureKind::Command;
  // A command has no readable value; false only fills the variant.
  f.value = false;
  features_.push_back(std::move(f));
}

// Rebuilding the whole list restores every feature to its default. Clearing first keeps a second
// power-up from adding duplicates, since find returns the first name that matches.
void SimCamera::powerUp() {
  features_.clear();
  // The default image is at most 640x480 and smaller on smaller sensors.
  const int64_t w = std::min<uint32_t>(640, kind_.sensorWidth), h = std::min<uint32_t>(480, kind_.sensorHeight);
  addFloat("Gain", 0, 0, kind_.maxGain);
  addFloat("Gamma", 1, 0.25, 4);
  addFloat("ExposureTimeAbs", 200, 10, 60000000);
  addFloat("BlackLevel", 0, 0, 255);
  addInt("Width", w, 8, kind_.sensorWidth, true, true);
  addInt("Height", h, 8, kind_.sensorHeight, true, true);
  // The default offset centres the image and is rounded down to even, because / binds tighter than
  // &. Example: a 650-pixel sensor with width 640 gives (10/2) & ~1 = 4.
  addInt("OffsetX", (kind_.sensorWidth - w) / 2 & ~int64_t{1}, 0, kind_.sensorWidth);
  addInt("OffsetY", (kind_.sensorHeight - h) / 2 & ~int64_t{1}, 0, kind_.sensorHeight);
  // These fixed ranges are only the stored ones. dynamicRange and dynamicValue replace WidthMax
  // and HeightMax with the sensor size divided by the current binning.
  addInt("WidthMax", kind_.sensorWidth, kind_.sensorWidth, kind_.sensorWidth, false);
  addInt("HeightMax", kind_.sensorHeight, kind_.sensorHeight, kind_.sensorHeight, false);
  addInt("SensorWidth", kind_.sensorWidth, kind_.sensorWidth, kind_.sensorWidth, false);
  addInt("SensorHeight", kind_.sensorHeight, kind_.sensorHeight, kind_.sensorHeight, false);
  addInt("BinningHorizontal", 1, 1, 8, true, true);
  addInt("BinningVertical", 1, 1, 8, true, true);
  addEnum("PixelFormat", "Mono8", {"Mono8", "Mono12", "Mono12Packed"}, true);
  // The stored zero is never reported, because dynamicValue computes PayloadSize from the current
  // image settings.
  addInt("PayloadSize", 0, 0, INT32_MAX, false);
  addEnum("AcquisitionMode", "Continuous", {"Continuous", "SingleFrame", "MultiFrame"}, true);
  addEnum("TriggerMode", "Off", {"Off", "On"});
  addEnum("TriggerSource", "Freerun", {"Freerun", "Line1", "Line2", "FixedRate", "Software"});
  addEnum("TriggerActivation", "RisingEdge", {"RisingEdge", "FallingEdge", "AnyEdge", "LevelHigh", "LevelLow"});
  addEnum("TriggerSelector", "FrameStart", {"FrameStart", "AcquisitionStart", "AcquisitionEnd", "AcquisitionRecord"});
  addEnum("TriggerOverlap", "Off", {"Off", "PreviousFrame"});
  addFloat("TriggerDelayAbs", 0, 0, 60000000);
  addFloat("AcquisitionFrameRateAbs", std::min(30.0, kind_.maxFrameRate), 0.1, kind_.maxFrameRate);
  addFloat("AcquisitionFrameRateLimit", kind_.maxFrameRate, 0, kind_.maxFrameRate, false);
  if (kind_.nir) addEnum("NirMode", "Off", {"Off", "On_HighQuality", "On_Fast"});
  addBool("ChunkModeActive", false);
  addInt("GevTimestampTickFrequency", static_cast<int64_t>(config_.tickFrequency), 0, INT64_MAX, false);
  addEnum("DeviceTemperatureSelector", "Main", {"Main", "Sensor"});
  addFloat("DeviceTemperature", 0, -50, 150, false);
  // Features added only for Ethernet cameras are absent on other interfaces, so lookups of them
  // return NotFound there.
  if (kind_.interface == CameraInterface::Ethernet) {
    addInt("GVSPPacketSize", 1500, 576, kAdjustedPacketSize, true, true);
    addCommand("GVSPAdjustPacketSize");
    addInt("StreamBytesPerSecond", 115000000, 1000000, 124000000);
    addBool("StreamFrameRateConstrain", true);
    addEnum("BandwidthControlMode", "StreamBytesPerSecond", {"StreamBytesPerSecond", "SCPD", "Both"});
  }
  addFloat("StatFrameRate", 0, 0, 1e6, false);
  addInt("StatFrameDelivered", 0, 0, INT64_MAX, false);
  addInt("StatFrameDropped", 0, 0, INT64_MAX, false);
  addInt("StatFrameRescued", 0, 0, INT64_MAX, false);
  addInt("StatFrameShoved", 0, 0, INT64_MAX, false);
  addInt("StatFrameUnderrun", 0, 0, INT64_MAX, false);
  addFloat("StatLocalRate", 0, 0, 1e6, false);
  if (kind_.interface == CameraInterface::Ethernet) {
    addInt("StatPacketErrors", 0, 0, INT64_MAX, false);
    addInt("StatPacketMissed", 0, 0, INT64_MAX, false);
    addInt("StatPacketReceived", 0, 0, INT64_MAX, false);
    addInt("StatPacketRequested", 0, 0, INT64_MAX, false);
    addInt("StatPacketResent", 0, 0, INT64_MAX, false);
  }
  addFloat("StatTimeElapsed", 0, 0, 1e12, false);
  // No packet-size adjustment is pending after power-up, so commandDone reports the command
  // finished.
  packetAdjustDone_ = true;
  // The serial port starts enabled at 115200 baud, 8N1, without time stamps.
  mode_ = SerialRegisters::kMode115200_8N1;
  // Both low control bits set means the transmitter is on: kTxStatus and the kTxLength send test
  // both require (txControl_ & 3) == 3.
  txControl_ = 3;
  // The receiver is on when both low bits are set, which is one of the conditions serialListening
  // requires.
  rxControl_ = 3;
  rxStatus_ = 0;
  rx_.clear();
  std::fill(txMemory_.begin(), txMemory_.end(), 0);
  timeBase_ = 0;
  pan_ = tilt_ = 0x80000000;
  // The delivered and dropped counters feed StatFrameDelivered, StatFrameDropped and
  // StatPacketReceived, so power-up zeroes those statistics too.
  delivered_ = dropped_ = 0;
}

void SimCamera::setPresent(bool present) {
  // Repeating the current state does nothing. In particular, plugging in a camera that is already
  // present does not reset its settings.
  if (present == present_) return;
  present_ = present;
  open_ = false;
  // Dropping the sink is what ends any acquisition, because acquiring() only tests the sink.
  sink_.reset();
  if (present) powerUp();
}

// Opening an open camera succeeds again; no open count is kept.
Status SimCamera::open() {
  if (!present_) return Status::Gone;
  open_ = true;
  return Status::Ok;
}

Status SimCamera::close() {
  if (!present_) return Status::Gone;
  sink_.reset();
  open_ = false;
  return Status::Ok;
}

SimCamera::Feature* SimCamera::find(const std::string& name) {
  // A feature hidden by the fault plan is missing everywhere. Client lookups report NotFound, and
  // internal helpers such as intValue fall back to their zero defaults.
  if (faults_.featureMissing(name)) return nullptr;
  for (auto& f : features_)
    if (f.name == name) return &f;
  return nullptr;
}

const SimCamera::Feature* SimCamera::find(const std::string& name) const {
  // The non-const overload changes nothing, so this overload reuses it.
  return const_cast<SimCamera*>(this)->find(name);
}

int64_t SimCamera::intValue(const std::string& n) const {
  const Feature* f = find(n);
  // Returns 0 both when the feature is missing and when it holds another type. floatValue and
  // textValue follow the same rule with 0.0 and an empty string.
  return f && std::holds_alternative<int64_t>(f->value) ? std::get<int64_t>(f->value) : 0;
}

double SimCamera::floatValue(const std::string& n) const {
  const Feature* f = find(n);
  return f && std::holds_alternative<double>(f->value) ? std::get<double>(f->value) : 0.0;
}

std::string SimCamera::textValue(const std::string& n) const {
  const Feature* f = find(n);
  return f && std::holds_alternative<std::string>(f->value) ? std::get<std::string>(f->value) : std::string();
}

Status SimCamera::ready() const {
  // Gone is checked before NotOpen, so an unplugged camera reports Gone whether or not it was
  // open.
  if (!present_) return Status::Gone;
  return open_ ? Status::Ok : Status::NotOpen;
}

Status SimCamera::lookup(const std::string& name, Feature*& f) {
  // Readiness is checked before the name. An unready camera therefore reports Gone or NotOpen even
  // for names it lacks.
  if (const Status s = ready(); s != Status::Ok) return s;
  f = find(name);
  return f ? Status::Ok : Status::NotFound;
}

Status SimCamera::lookup(const std::string& name, const Feature*& f) const {
  if (const Status s = ready(); s != Status::Ok) return s;
  f = find(name);
  return f ? Status::Ok : Status::NotFound;
}

Status SimCamera::featureKind(const std::string& name, FeatureKind& kind) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  kind = f->kind;
  return Status::Ok;
}

// The stored bounds are the start. Image geometry then narrows the upper bound so that width plus
// offset stays within the binned sensor. Example: a 1280-wide sensor at binning 2 gives maxW 640,
// and with OffsetX 100, Width may reach 540.
Status SimCamera::dynamicRange(const Feature& f, int64_t& lo, int64_t& hi) const {
  lo = f.imin;
  hi = f.imax;
  const int64_t maxW = kind_.sensorWidth / intValue("BinningHorizontal");
  const int64_t maxH = kind_.sensorHeight / intValue("BinningVertical");
  // Because each bound depends on the other value, enlarging Width past maxW - OffsetX needs
  // OffsetX lowered first.
  if (f.name == "Width") hi = maxW - intValue("OffsetX");
  else if (f.name == "Height") hi = maxH - intValue("OffsetY");
  else if (f.name == "OffsetX") hi = maxW - intValue("Width");
  else if (f.name == "OffsetY") hi = maxH - intValue("Height");
  else if (f.name == "WidthMax") lo = hi = maxW;
  else if (f.name == "HeightMax") lo = hi = maxH;
  return Status::Ok;
}

Status SimCamera::dynamicValue(const Feature& f, FeatureValue& v) const {
  // Most features report their stored value; the branches below compute the live ones instead.
  v = f.value;
  if (f.name == "WidthMax") v = int64_t{kind_.sensorWidth / intValue("BinningHorizontal")};
  else if (f.name == "HeightMax") v = int64_t{kind_.sensorHeight / intValue("BinningVertical")};
  else if (f.name == "PayloadSize") v = int64_t{payloadSize()};
  else if (f.name == "DeviceTemperature") v = textValue("DeviceTemperatureSelector") == "Sensor" ? 38.25 : 41.5;
  else if (f.name == "StatFrameDelivered") v = static_cast<int64_t>(delivered_);
  else if (f.name == "StatFrameDropped") v = static_cast<int64_t>(dropped_);
  else if (f.name == "StatPacketReceived") v = static_cast<int64_t>(delivered_ * (payloadSize() / 1450 + 1));
  else if (f.name == "StatFrameRate" || f.name == "StatLocalRate") v = acquiring() ? fixedRate() : 0.0;
  return Status::Ok;
}

Status SimCamera::getFeature(const std::string& name, FeatureValue& value) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  // Commands hold no readable value.
  if (f->kind == FeatureKind::Command) return Status::WrongType;
  return dynamicValue(*f, value);
}

Status SimCamera::setFeature(const std::string& name, const FeatureValue& value) {
  Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  // The type is checked before access, locking and range. A wrongly typed value sent to a
  // read-only feature therefore gets WrongType rather than InvalidAccess.
  switch (f->kind) {
    case FeatureKind::Boolean:
      if (!std::holds_alternative<bool>(value)) return Status::WrongType;
      break;
    case FeatureKind::Integer:
      if (!std::holds_alternative<int64_t>(value)) return Status::WrongType;
      break;
    case FeatureKind::Float:
      if (!std::holds_alternative<double>(value)) return Status::WrongType;
      break;
    case FeatureKind::Enumeration:
    case FeatureKind::String:
      if (!std::holds_alternative<std::string>(value)) return Status::WrongType;
      break;
    case FeatureKind::Command: return Status::WrongType;
  }
  if (!f->writable || faults_.featureRefused(name)) return Status::InvalidAccess;
  // Features flagged at creation refuse changes while a sink is set. These are the image size,
  // binning, pixel format, acquisition mode and packet size.
  if (f->lockedWhileStreaming && acquiring()) return Status::InvalidAccess;
  if (f->kind == FeatureKind::Integer) {
    int64_t lo, hi;
    // The range check uses the same dynamic bounds that integerRange reports, so a client that
    // reads the range first sees exactly what will pass.
    dynamicRange(*f, lo, hi);
    const int64_t v = std::get<int64_t>(value);
    if (v < lo || v > hi) return Status::InvalidValue;
  } else if (f->kind == FeatureKind::Float) {
    const double v = std::get<double>(value);
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(v >= f->fmin && v <= f->fmax)) return Status::InvalidValue;
  } else if (f->kind == FeatureKind::Enumeration) {
    // An enumeration value must match an entry exactly, including case.
    if (std::find(f->entries.begin(), f->entries.end(), std::get<std::string>(value)) == f->entries.end())
      return Status::InvalidValue;
  }
  // Boolean and string values are stored without any range check.
  f->value = value;
  if (name == "BinningHorizontal" || name == "BinningVertical") fitImageToBinning();
  return Status::Ok;
}

// Width and height are clamped first, then the offsets against the new sizes. Example: a 1280-wide
// sensor with Width 1000 and OffsetX 200 set to binning 2 gets maxW 640, Width 640, and OffsetX
// min(200, 0) = 0.
void SimCamera::fitImageToBinning() {
  // A coarser binning shrinks the image so that it still fits on the sensor.
  const int64_t maxW = kind_.sensorWidth / intValue("BinningHorizontal");
  const int64_t maxH = kind_.sensorHeight / intValue("BinningVertical");
  Feature* w = find("Width");
  Feature* h = find("Height");
  Feature* x = find("OffsetX");
  Feature* y = find("OffsetY");
  // If the fault plan hides any of the four features, the image is left as it is.
  if (!w || !h || !x || !y) return;
  w->value = std::min(std::get<int64_t>(w->value), maxW);
  h->value = std::min(std::get<int64_t>(h->value), maxH);
  x->value = std::min(std::get<int64_t>(x->value), maxW - std::get<int64_t>(w->value));
  y->value = std::min(std::get<int64_t>(y->value), maxH - std::get<int64_t>(h->value));
}

Status SimCamera::integerRange(const std::string& name, int64_t& lo, int64_t& hi) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  if (f->kind != FeatureKind::Integer) return Status::WrongType;
  return dynamicRange(*f, lo, hi);
}

Status SimCamera::floatRange(const std::string& name, double& lo, double& hi) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  if (f->kind != FeatureKind::Float) return Status::WrongType;
  lo = f->fmin;
  hi = f->fmax;
  return Status::Ok;
}

Status SimCamera::entries(const std::string& name, std::vector<std::string>& out) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  if (f->kind != FeatureKind::Enumeration) return Status::WrongType;
  out = f->entries;
  return Status::Ok;
}

Status SimCamera::runCommand(const std::string& name) {
  Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  if (f->kind != FeatureKind::Command) return Status::WrongType;
  // The fault plan's refusal is checked after the type check, so a refused non-command still
  // reports WrongType.
  if (faults_.featureRefused(name)) return Status::InvalidAccess;
  if (name == "GVSPAdjustPacketSize") {
    if (acquiring()) return Status::InvalidAccess;
    // The largest packet the path carries; the loopback link takes jumbo frames.
    packetAdjustDone_ = !faults_.commandStuck(name);
    // find can return null when the fault plan hides GVSPPacketSize, in which case only the done
    // flag changes.
    if (packetAdjustDone_)
      if (Feature* p = find("GVSPPacketSize")) p->value = int64_t{kAdjustedPacketSize};
  }
  return Status::Ok;
}

Status SimCamera::commandDone(const std::string& name, bool& done) const {
  const Feature* f = nullptr;
  if (const Status s = lookup(name, f); s != Status::Ok) return s;
  if (f->kind != FeatureKind::Command) return Status::WrongType;
  // Only the packet-size adjustment can be unfinished; every other command reports done at once.
  done = name == "GVSPAdjustPacketSize" ? packetAdjustDone_ : true;
  return Status::Ok;
}

bool SimCamera::serialListening() const {
  // The camera need not be open to listen. The port must exist, the camera must be present, both
  // receive-control bits must be set, and the mode must be the 8N1 value that powerUp sets.
  return serialPort_ && present_ && (rxControl_ & 3) == 3 && mode_ == SerialRegisters::kMode115200_8N1;
}

size_t SimCamera::serialRoom() const {
  // With time stamps on (bit 2), each received byte occupies nine buffer bytes: eight of stamp and
  // one of data. Example: a 1024-byte buffer holding 1000 bytes has room for (24) / 9 = 2 more.
  const size_t unit = (rxControl_ & 4) != 0 ? 9 : 1;
  // The size test comes first so the unsigned subtraction cannot wrap when the buffer is full.
  return rx_.size() >= config_.uartRxBuffer ? 0 : (config_.uartRxBuffer - rx_.size()) / unit;
}

void SimCamera::serialReceive(const uint8_t* data, size_t n, uint64_t ticks) {
  // Bytes sent while the port is not listening vanish without setting any status bit.
  if (!serialListening()) return;
  const bool stamped = (rxControl_ & 4) != 0;
  const size_t unit = stamped ? 9 : 1;
  for (size_t i = 0; i < n; ++i) {
    // An overrun only skips that byte. Later bytes in the same call are still tried, and each one
    // that does not fit sets the flag again.
    if (rx_.size() + unit > config_.uartRxBuffer) {
      rxStatus_ |= 1;  // receive overrun: the byte is lost
      continue;
    }
    if (stamped)
      for (int b = 7; b >= 0; --b) rx_.push_back(static_cast<uint8_t>(ticks >> (8 * b)));
    rx_.push_back(data[i]);
    rxStatus_ |= faults_.nextUartByteErrors();  // a byte taken with a framing or parity error
  }
}

Status SimCamera::readRegister(uint64_t a, uint32_t& v) {
  if (const Status s = ready(); s != Status::Ok) return s;
  using S = SerialRegisters;
  if (a == S::kInquiry) {
    // The inquiry register is readable on every camera; it reads 0 on a camera without a serial
    // port.
    v = serialPort_ ? 7 : 0;
    return Status::Ok;
  }
  if (serialPort_) {
    switch (a) {
      case S::kMode: v = mode_; return Status::Ok;
      case S::kTxInquiry: v = static_cast<uint32_t>(txMemory_.size()); return Status::Ok;
      // The transmitter reads ready when both control bits are set, unless the fault plan keeps it
      // never ready.
      case S::kTxStatus: v = (txControl_ & 3) == 3 && !faults_.uartTxNeverReady() ? 1 : 0; return Status::Ok;
      case S::kTxControl: v = txControl_; return Status::Ok;
      // Transmission completes inside the length write, so no length is ever pending.
      case S::kTxLength: v = 0; return Status::Ok;
      case S::kRxStatus: v = rxStatus_; return Status::Ok;
      case S::kRxControl: v = rxControl_; return Status::Ok;
      // Capped at 0xFFFF because a length write only uses its low 16 bits.
      case S::kRxLength: v = static_cast<uint32_t>(std::min<size_t>(rx_.size(), 0xFFFF)); return Status::Ok;
      default: break;
    }
    // A word read must lie wholly inside transmit memory or inside the receive window. In the
    // receive window, positions past the held bytes read as 0.
    if ((a >= S::kTxMemory && a + 4 <= S::kTxMemory + txMemory_.size()) ||
        (a >= S::kRxMemory && a + 4 <= S::kRxMemory + config_.uartRxBuffer)) {
      uint8_t b[4];
      readMemory(a, b, 4);
      // The first byte becomes the most significant: bytes 12 34 56 78 (hex) read as 0x12345678.
      v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
      return Status::Ok;
    }
  }
  // These registers answer whether or not the camera has a port. Serial addresses on a portless
  // camera fall through to InvalidAddress.
  switch (a) {
    case CameraRegisters::kRevision: v = config_.revision; return Status::Ok;
    case CameraRegisters::kOneShot: v = 0; return Status::Ok;
    case CameraRegisters::kPan: v = pan_; return Status::Ok;
    case CameraRegisters::kTilt: v = tilt_; return Status::Ok;
    case CameraRegisters::kTimeBase: v = timeBase_; return Status::Ok;
    default: return Status::InvalidAddress;
  }
}

Status SimCamera::writeRegister(uint64_t a, uint32_t v) {
  if (const Status s = ready(); s != Status::Ok) return s;
  using S = SerialRegisters;
  if (serialPort_) {
    switch (a) {
      // Any mode value is accepted, but anything other than the 8N1 value stops both reception and
      // transmission.
      case S::kMode: mode_ = v; return Status::Ok;
      case S::kTxControl: txControl_ = v; return Status::Ok;
      case S::kTxLength: {
        // The length is capped at the transmit memory, so the callback never reads past it.
        const size_t n = std::min<size_t>(v & 0xFFFF, txMemory_.size());
        // Sent at once; a line set to another rate garbles what it sends, so nothing arrives.
        if ((txControl_ & 3) == 3 && mode_ == S::kMode115200_8N1 && serialOut_ && n) serialOut_(txMemory_.data(), n);
        return Status::Ok;
      }
      // Writing a 1 clears that bit, and only the low three bits can be cleared. Example: a status
      // of 5 with 1 written becomes 4.
      case S::kRxStatus: rxStatus_ &= ~(v & 7); return Status::Ok;
      case S::kRxControl: rxControl_ = v; return Status::Ok;
      case S::kRxLength: {
        const size_t n = std::min<size_t>(v & 0xFFFF, rx_.size());
        // Writing the length takes that many bytes off the front, so the remaining bytes move to
        // offset 0 of receive memory.
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
        rxTaken_ += n;
        return Status::Ok;
      }
      case S::kInquiry:
      case S::kTxInquiry:
      // These registers are read-only on a camera with a port.
      case S::kTxStatus: return Status::InvalidAccess;
      default: break;
    }
    // Only transmit memory takes word writes; writes to receive memory fall through to
    // InvalidAddress. Bytes are laid out most significant first, mirroring readRegister.
    if (a >= S::kTxMemory && a + 4 <= S::kTxMemory + txMemory_.size()) {
      const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
      return writeMemory(a, b, 4);
    }
  }
  switch (a) {
    // A one-shot write is accepted and has no effect.
    case CameraRegisters::kOneShot: return Status::Ok;
    case CameraRegisters::kPan: pan_ = v; return Status::Ok;
    case CameraRegisters::kTilt: tilt_ = v; return Status::Ok;
    // Only the low three bits of the time base are kept.
    case CameraRegisters::kTimeBase: timeBase_ = v & 7; return Status::Ok;
    // Read-only registers report InvalidAccess, while unknown addresses report InvalidAddress. On
    // a portless camera the inquiry register is among the read-only ones.
    default: return a == S::kInquiry || a == CameraRegisters::kRevision ? Status::InvalidAccess : Status::InvalidAddress;
  }
}

Status SimCamera::readMemory(uint64_t a, uint8_t* data, size_t n) {
  if (const Status s = ready(); s != Status::Ok) return s;
  using S = SerialRegisters;
  // Receive memory is checked first. Its window spans the configured buffer size, not just the
  // bytes held, and the part past the held data reads as zero.
  if (serialPort_ && a >= S::kRxMemory && a + n <= S::kRxMemory + config_.uartRxBuffer) {
    const size_t off = a - S::kRxMemory;
    for (size_t i = 0; i < n; ++i) data[i] = off + i < rx_.size() ? rx_[off + i] : 0;
    return Status::Ok;
  }
  if (serialPort_ && a >= S::kTxMemory && a + n <= S::kTxMemory + txMemory_.size()) {
    std::copy_n(txMemory_.begin() + static_cast<std::ptrdiff_t>(a - S::kTxMemory), n, data);
    return Status::Ok;
  }
  return Status::InvalidAddress;
}

Status SimCamera::writeMemory(uint64_t a, const uint8_t* data, size_t n) {
  if (const Status s = ready(); s != Status::Ok) return s;
  using S = SerialRegisters;
  // Only transmit memory accepts block writes.
  if (serialPort_ && a >= S::kTxMemory && a + n <= S::kTxMemory + txMemory_.size()) {
    std::copy_n(data, n, txMemory_.begin() + static_cast<std::ptrdiff_t>(a - S::kTxMemory));
    return Status::Ok;
  }
  return Status::InvalidAddress;
}

uint32_t SimCamera::payloadSize() const {
  const CaptureSettings c = captureSettings();
  return imageBytes(c.format, c.width, c.height);
}

CaptureSettings SimCamera::captureSettings() const {
  CaptureSettings c;
  c.width = static_cast<uint32_t>(intValue("Width"));
  c.height = static_cast<uint32_t>(intValue("Height"));
  c.offsetX = static_cast<uint32_t>(intValue("OffsetX"));
  c.offsetY = static_cast<uint32_t>(intValue("OffsetY"));
  // Binning is floored at 1, so a missing or hidden binning feature cannot yield a zero factor.
  c.binH = static_cast<uint32_t>(std::max<int64_t>(1, intValue("BinningHorizontal")));
  c.binV = static_cast<uint32_t>(std::max<int64_t>(1, intValue("BinningVertical")));
  pixelFormatFromText(textValue("PixelFormat").c_str(), c.format);
  c.exposureUs = floatValue("ExposureTimeAbs");
  // Gain is kept in the kind's own units and converted to dB with the kind's per-unit factor.
  c.gainDb = floatValue("Gain") * kind_.gainDbPerUnit;
  c.gamma = floatValue("Gamma");
  c.blackLevel = floatValue("BlackLevel");
  const Feature* chunk = find("ChunkModeActive");
  // A missing chunk feature counts as chunk mode off.
  c.chunk = chunk && std::get<bool>(chunk->value);
  return c;
}

Status SimCamera::startAcquisition(std::shared_ptr<FrameSink> sink) {
  if (const Status s = ready(); s != Status::Ok) return s;
  // A set sink is the acquiring state, so a second start returns Busy instead of replacing the
  // sink.
  if (acquiring()) return Status::Busy;
  sink_ = std::move(sink);
  // The id starts one below the first id because nextFrameId pre-increments. With a first id of 1,
  // the first frame is numbered 1. acquisitionCount_ is not reset here.
  frameId_ = config_.firstFrameId - 1;
  return Status::Ok;
}

Status SimCamera::stopAcquisition() {
  if (const Status s = ready(); s != Status::Ok) return s;
  // Stopping succeeds even when no acquisition runs.
  sink_.reset();
  return Status::Ok;
}

bool SimCamera::capturesWith(bool triggerPulse) const {
  // With the trigger off, every call captures.
  if (textValue("TriggerMode") != "On") return true;
  const std::string src = textValue("TriggerSource");
  if (src == "Freerun" || src == "FixedRate") return true;
  // Line1 captures only on a pulse. Line2, Software and any other source never capture through
  // this test.
  return src == "Line1" && triggerPulse;
}

double SimCamera::fixedRate() const {
  // The frame-rate value is returned only in fixed-rate trigger mode; in every other mode the
  // result is 0.
  if (textValue("TriggerMode") == "On" && textValue("TriggerSource") == "FixedRate")
    return floatValue("AcquisitionFrameRateAbs");
  return 0;
}

uint64_t SimCamera::ticksOf(int64_t benchNs) const {
  // The camera was powered up one second before the bench started.
  const auto t = static_cast<uint64_t>(benchNs + 1000000000LL);
  // Whole seconds and the remainder are scaled separately, which keeps the products within 64 bits
  // for large times. Example: at 1000 ticks per second, benchNs 500000000 gives t = 1.5e9 and 1000
  // + 500 = 1500 ticks.
  return t / 1000000000u * config_.tickFrequency + t % 1000000000u * config_.tickFrequency / 1000000000u;
}

}  // namespace zovo::sim
