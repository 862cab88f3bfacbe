// Reading the simulated instrument's INI file.
#include "sim/config.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/ini_file.h"
#include "platform/text_format.h"
#include "sim/camera_models.h"
#include "sim/measuring_head.h"

namespace zovo::sim {

namespace {

/// A key (or, with no key, a section) the reader refuses, and why.
struct KeyRefused {
  // An empty key marks a refusal of the whole section, which only rejectUnknown makes. why is the
  // reason that text() puts into the message.
  std::string section, key, why;
  std::string text() const {
    if (key.empty()) return "[" + section + "]: " + why + ": the section is left out";
    // For example, Identity=300 gives "[Controller] Identity: outside 0 .. 255: the key is left
    // out, its default stands".
    return "[" + section + "] " + key + ": " + why + ": the key is left out, its default stands";
  }
};

/// Whether v lies in lo .. hi; not a number lies nowhere.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

/// Reads typed values; every refusal names section and key.
class Reader {
 public:
  // Works on its own copy of the INI text. drop edits this copy, so each retry in parseConfig
  // reads the text with every earlier refusal already taken out.
  explicit Reader(std::string_view text) : ini_("", false) { ini_.setText(text); }

  /// Takes the refused key (or section) out of the text, so that the next
  /// reading sees the rest of the file without it.
  void drop(const KeyRefused& k) {
    // Every refusal raised through fail names a key, so a section is dropped whole only for an
    // unknown section.
    if (k.key.empty()) {
      ini_.eraseSection(k.section);
      return;
    }
    const size_t before = ini_.readSection(k.section).size();
    // Counting the section's keys before and after shows whether deleteKey removed anything. If it
    // removed nothing, parse would throw the same refusal forever, so the loop ends with a
    // ConfigError instead. This happens when a check also refuses a key's default, for instance
    // when ServoHigh is dropped and its default still lies below ServoLow.
    ini_.deleteKey(k.section, k.key);
    // A refusal of a key the text does not hold would be met again.
    if (ini_.readSection(k.section).size() == before) throw ConfigError("[" + k.section + "] " + k.key + ": " + k.why);
  }

  // Records the key as asked for, in lowercase, whether or not the file holds it. rejectUnknown
  // later accepts exactly these recorded keys, so every key that any read method touches counts as
  // known.
  bool has(const std::string& s, const std::string& k) {
    known_[asciiLower(s)].insert(asciiLower(k));
    return ini_.valueExists(s, k);
  }
  // The throw unwinds out of parse to parseConfig, which drops the key and starts the whole parse
  // again. [[noreturn]] lets boolean end without a return after calling it.
  [[noreturn]] void fail(const std::string& s, const std::string& k, const std::string& why) {
    throw KeyRefused{s, k, why};
  }
  std::string text(const std::string& s, const std::string& k, const std::string& def) {
    return has(s, k) ? ini_.readString(s, k, def) : def;
  }
  // A present key must parse and lie within lo .. hi inclusive, or it is refused. An absent key
  // returns def without any range check.
  double real(const std::string& s, const std::string& k, double def, double lo, double hi) {
    if (!has(s, k)) return def;
    auto v = parseReal(ini_.readString(s, k, ""));
    // NaN is refused as not a number rather than as out of range.
    if (!v || std::isnan(*v)) fail(s, k, "not a number");
    if (!within(*v, lo, hi)) fail(s, k, "outside " + formatReal(lo) + " .. " + formatReal(hi));
    return *v;
  }
  // Follows the same scheme as real. For example, Port=70000 against 0 .. 65535 is refused as
  // "outside 0 .. 65535".
  int64_t integer(const std::string& s, const std::string& k, int64_t def, int64_t lo, int64_t hi) {
    if (!has(s, k)) return def;
    auto v = parseInteger(ini_.readString(s, k, ""));
    if (!v) fail(s, k, "not an integer");
    if (*v < lo || *v > hi) fail(s, k, "outside " + std::to_string(lo) + " .. " + std::to_string(hi));
    return *v;
  }
  bool boolean(const std::string& s, const std::string& k, bool def) {
    if (!has(s, k)) return def;
    const std::string v = asciiLower(ini_.readString(s, k, ""));
    // The value is lowercased first, so 1/true/yes/on and 0/false/no/off are accepted in any case.
    // Any other text refuses the key.
    if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    fail(s, k, "not a boolean (1 or 0)");
  }
  // Splits on commas, trims blanks from each item and drops empty items: " a, ,b " gives {"a",
  // "b"}. An absent key gives an empty list.
  std::vector<std::string> list(const std::string& s, const std::string& k) {
    std::vector<std::string> out;
    if (!has(s, k)) return out;
    std::stringstream in(ini_.readString(s, k, ""));
    std::string item;
    while (std::getline(in, item, ',')) {
      std::string t(trimBlanks(item));
      if (!t.empty()) out.push_back(t);
    }
    return out;
  }
  std::vector<int64_t> integers(const std::string& s, const std::string& k) {
    std::vector<int64_t> out;
    for (const auto& item : list(s, k)) {
      auto v = parseInteger(item);
      // Each item must parse as an integer of zero or more. A single bad item, such as "-1",
      // refuses the whole key.
      if (!v || *v < 0) fail(s, k, "'" + item + "' is not a non-negative integer");
      out.push_back(*v);
    }
    return out;
  }
  /// "a..b" items; a single number is a window of one.
  std::vector<Window> windows(const std::string& s, const std::string& k) {
    std::vector<Window> out;
    for (const auto& item : list(s, k)) {
      // Without "..", substr(0, npos) is the whole item and b repeats a, so "7" becomes {7, 7}.
      // "5..9" gives {5, 9}, while "9..5" is refused because b < a.
      const auto dots = item.find("..");
      auto a = parseInteger(item.substr(0, dots));
      auto b = dots == std::string::npos ? a : parseInteger(item.substr(dots + 2));
      if (!a || !b || *a < 0 || *b < *a) fail(s, k, "'" + item + "' is not a window a..b");
      out.push_back({*a, *b});
    }
    return out;
  }

  /// Every key of the file must be one the reader asked for.
  void rejectUnknown() {
    // Must run after every reader, since only then does known_ hold all the keys asked for. It
    // throws at the first unknown section or key; parseConfig drops that entry and parses again,
    // so several unknown entries are removed one per pass.
    for (const auto& section : ini_.readSections()) {
      auto it = known_.find(asciiLower(section));
      if (it == known_.end()) throw KeyRefused{section, "", "unknown section"};
      for (const auto& key : ini_.readSection(section))
        if (!it->second.count(asciiLower(key))) throw KeyRefused{section, key, "unknown key"};
    }
  }
  // Makes the section known even when none of its keys is asked for, so the file may hold an empty
  // section of that name.
  void touch(const std::string& s) { known_[asciiLower(s)]; }

 private:
  IniFile ini_;
  // Maps lowercased section names to the lowercased keys asked of them. It is kept across the
  // retries of parseConfig.
  std::map<std::string, std::set<std::string>> known_;
};

// Reads one camera section. Each key keeps its CameraConfig default when it is absent or refused.
CameraConfig readCamera(Reader& r, const std::string& s) {
  CameraConfig c;
  r.touch(s);
  c.model = r.text(s, "Model", c.model);
  // The model must be one of cameraKinds(). An unknown model is refused, and the next pass reads
  // the default model.
  if (!findCameraKind(c.model)) r.fail(s, "Model", "unknown model '" + c.model + "'");
  c.id = r.text(s, "Id", c.id);
  if (c.id.size() > 63) r.fail(s, "Id", "longer than 63 characters");
  c.serial = r.text(s, "Serial", c.serial);
  c.name = r.text(s, "Name", c.name);
  // serialPort is written only when the key exists, so without the key the field keeps
  // CameraConfig's own default; with it, the field becomes 1 or 0.
  if (r.has(s, "SerialPort")) c.serialPort = r.boolean(s, "SerialPort", false) ? 1 : 0;
  c.revision = static_cast<uint32_t>(r.integer(s, "Revision", c.revision, 0, 0xFFFFFFFFLL));
  c.tickFrequency =
      static_cast<uint64_t>(r.integer(s, "TickFrequency", static_cast<int64_t>(c.tickFrequency), 1000, 4000000000LL));
  c.uartTxBuffer = static_cast<uint32_t>(r.integer(s, "UartTxBuffer", c.uartTxBuffer, 1, 1024));
  c.uartRxBuffer = static_cast<uint32_t>(r.integer(s, "UartRxBuffer", c.uartRxBuffer, 9, 65535));
  // The range 1 .. 2^62 keeps negative values away from the cast to uint64_t.
  c.firstFrameId = static_cast<uint64_t>(
      r.integer(s, "FirstFrameId", static_cast<int64_t>(c.firstFrameId), 1, int64_t{1} << 62));
  return c;
}

/// Keys prefix + Description, Serial, Location, ComPort.
void readUsbIdentity(Reader& r, const std::string& s, const std::string& prefix, UsbIdentityConfig& u) {
  // The same function serves [Controller] with the prefix "Usb" (UsbDescription, UsbSerial and so
  // on) and [LightMeter] with no prefix.
  u.description = r.text(s, prefix + "Description", u.description);
  if (u.description.size() > 63) r.fail(s, prefix + "Description", "longer than 63 characters");
  u.serial = r.text(s, prefix + "Serial", u.serial);
  if (u.serial.size() > 15) r.fail(s, prefix + "Serial", "longer than 15 characters");
  u.location = static_cast<uint32_t>(r.integer(s, prefix + "Location", u.location, 1, 0xFFFFFFFFLL));
  u.comPort = static_cast<int>(r.integer(s, prefix + "ComPort", u.comPort, -1, 255));
}

/// [Camera] and [Camera2] .. [Camera8]; a camera beyond the first only where
/// its model or id is given.
std::vector<CameraConfig> readCameras(Reader& r) {
  // The first camera is always read, so its keys count as known even when Present=0 then empties
  // the list.
  std::vector<CameraConfig> cameras{readCamera(r, "Camera")};
  if (!r.boolean("Camera", "Present", true)) cameras.clear();
  for (int i = 2; i <= 8; ++i) {
    const std::string s = "Camera" + std::to_string(i);
    // Asking has() for Model and Id also registers those keys for [CameraN]. A section holding,
    // say, only Serial is therefore read as no camera, and its Serial key is then refused as
    // unknown.
    if (r.has(s, "Model") || r.has(s, "Id")) cameras.push_back(readCamera(r, s));
  }
  return cameras;
}

/// [Controller].
ControllerConfig readController(Reader& r) {
  ControllerConfig c;
  const std::string C = "Controller";
  r.touch(C);
  c.present = r.boolean(C, "Present", c.present);
  c.identity = static_cast<int>(r.integer(C, "Identity", c.identity, 0, 255));
  c.optionByte = static_cast<int>(r.integer(C, "OptionByte", c.optionByte, 0, 255));
  // Eeprom is compared in lowercase and must be preset or blank. When absent, it reads as preset.
  const std::string eeprom = asciiLower(r.text(C, "Eeprom", "preset"));
  if (eeprom != "preset" && eeprom != "blank") r.fail(C, "Eeprom", "neither preset nor blank");
  c.eepromBlank = eeprom == "blank";
  c.eepromWriteProtected = r.boolean(C, "EepromWriteProtected", c.eepromWriteProtected);
  c.serialNumber = r.text(C, "SerialNumber", c.serialNumber);
  if (c.serialNumber.size() > 9) r.fail(C, "SerialNumber", "longer than 9 characters");
  c.firmware = r.text(C, "Firmware", c.firmware);
  if (c.firmware.size() > 4) r.fail(C, "Firmware", "longer than 4 characters");
  c.chargerConstant = static_cast<int>(r.integer(C, "ChargerConstant", c.chargerConstant, 1, 4095));
  // FmFactors must list exactly 10 numbers, each in 0.873 .. 1.127. One bad item refuses the whole
  // key, so all ten defaults stand.
  if (r.has(C, "FmFactors")) {
    const auto items = r.list(C, "FmFactors");
    if (items.size() != 10) r.fail(C, "FmFactors", "needs 10 factors");
    for (size_t i = 0; i < 10; ++i) {
      auto v = parseReal(items[i]);
      if (!v || !within(*v, 0.873, 1.127)) r.fail(C, "FmFactors", "'" + items[i] + "' outside 0.873 .. 1.127");
      c.fmFactors[i] = *v;
    }
  }
  c.runtimeHours = static_cast<int>(r.integer(C, "RuntimeHours", c.runtimeHours, 0, 65535));
  c.runtimeMinutes = static_cast<int>(r.integer(C, "RuntimeMinutes", c.runtimeMinutes, 0, 59));
  c.battery = r.real(C, "Battery", c.battery, 0, 18);
  c.batteryLoadDrop = r.real(C, "BatteryLoadDrop", c.batteryLoadDrop, 0, 10);
  c.servo = r.boolean(C, "Servo", c.servo);
  c.servoLow = static_cast<int>(r.integer(C, "ServoLow", c.servoLow, 0, 47));
  c.servoHigh = static_cast<int>(r.integer(C, "ServoHigh", c.servoHigh, 0, 47));
  // Checked only after both keys are read. With ServoLow=30 and ServoHigh=20, ServoHigh is
  // refused, and the next pass compares its default against 30 again.
  if (c.servoHigh < c.servoLow) r.fail(C, "ServoHigh", "below ServoLow");
  c.servoPosition = static_cast<int>(r.integer(C, "ServoPosition", c.servoPosition, 0, 47));
  c.moduleInformation = r.boolean(C, "ModuleInformation", c.moduleInformation);
  c.recordIdOffset = static_cast<int>(r.integer(C, "RecordIdOffset", c.recordIdOffset, 0, 65535));
  c.usb = r.boolean(C, "Usb", c.usb);
  c.rgbHead = r.boolean(C, "RgbHead", c.rgbHead);
  // The head name must be one that findMeasuringHead knows. The refusal lists every name in
  // measuringHeads().
  if (r.has(C, "Head")) {
    const std::string name = r.text(C, "Head", c.head);
    const MeasuringHead* head = findMeasuringHead(name);
    if (!head) {
      std::string names;
      for (const MeasuringHead& h : measuringHeads()) names += (names.empty() ? "" : ", ") + h.name;
      r.fail(C, "Head", "no such head '" + name + "' (" + names + ")");
    }
    // RgbHead=1 together with any head other than RGB refuses Head, so c.head keeps its default.
    if (c.rgbHead && head->name != "RGB") r.fail(C, "Head", "names " + head->name + " where RgbHead fits the RGB head");
    c.head = head->name;
    // Naming the RGB head turns rgbHead on, even when RgbHead is absent or 0.
    c.rgbHead = c.rgbHead || c.head == "RGB";
  }
  readUsbIdentity(r, C, "Usb", c.usbIdentity);
  return c;
}

/// [Leaf].
LeafConfig readLeaf(Reader& r) {
  LeafConfig l;
  const std::string L = "Leaf";
  r.touch(L);
  // Each leaf value keeps its default when absent. A present value must lie in the given inclusive
  // range, so FvFm=0.97 is refused.
  l.fo = r.real(L, "Fo", l.fo, 1, 1000);
  l.fvfm = r.real(L, "FvFm", l.fvfm, 0, 0.95);
  l.stressedFo = r.real(L, "StressedFo", l.stressedFo, 1, 1000);
  l.stressedFvfm = r.real(L, "StressedFvFm", l.stressedFvfm, 0, 0.95);
  l.npqMax = r.real(L, "NpqMax", l.npqMax, 0, 10);
  l.stressedNpqMax = r.real(L, "StressedNpqMax", l.stressedNpqMax, 0, 10);
  l.npqHalfPar = r.real(L, "NpqHalfPar", l.npqHalfPar, 1, 1e5);
  l.npqOnSeconds = r.real(L, "NpqOnSeconds", l.npqOnSeconds, 0.1, 3600);
  l.npqOffSeconds = r.real(L, "NpqOffSeconds", l.npqOffSeconds, 0.1, 3600);
  l.qpHalfPar = r.real(L, "QpHalfPar", l.qpHalfPar, 1, 1e5);
  l.stressedQpHalfPar = r.real(L, "StressedQpHalfPar", l.stressedQpHalfPar, 1, 1e5);
  l.pulseSaturationPar = r.real(L, "PulseSaturationPar", l.pulseSaturationPar, 0.01, 1e5);
  l.stressedPulseSaturationPar = r.real(L, "StressedPulseSaturationPar", l.stressedPulseSaturationPar, 0.01, 1e5);
  l.absorptivity = r.real(L, "Absorptivity", l.absorptivity, 0, 0.99);
  l.stressedAbsorptivity = r.real(L, "StressedAbsorptivity", l.stressedAbsorptivity, 0, 0.99);
  l.nirRemission = r.real(L, "NirRemission", l.nirRemission, 0.01, 1);
  l.backgroundRemission = r.real(L, "BackgroundRemission", l.backgroundRemission, 0, 1);
  l.leafLength = r.real(L, "LeafLength", l.leafLength, 0.05, 1);
  l.leafWidth = r.real(L, "LeafWidth", l.leafWidth, 0.05, 1);
  l.patchX = r.real(L, "PatchX", l.patchX, 0, 1);
  l.patchY = r.real(L, "PatchY", l.patchY, 0, 1);
  l.patchRadius = r.real(L, "PatchRadius", l.patchRadius, 0, 1);
  l.referenceMlWidth = r.real(L, "ReferenceMlWidth", l.referenceMlWidth, 1, 255);
  l.referenceGain = r.real(L, "ReferenceGain", l.referenceGain, 0, 1000);
  l.readNoise = r.real(L, "ReadNoise", l.readNoise, 0, 100);
  l.shotNoise = r.real(L, "ShotNoise", l.shotNoise, 0, 10);
  l.blackLevel = r.real(L, "BlackLevel", l.blackLevel, 0, 500);
  l.alParPerUnit = r.real(L, "AlParPerUnit", l.alParPerUnit, 0, 100);
  l.spParPerUnit = r.real(L, "SpParPerUnit", l.spParPerUnit, 0, 100);
  l.farRedPar = r.real(L, "FarRedPar", l.farRedPar, 0, 1000);
  // Both excitation keys take three comma-separated values (red, green and blue), each in 0 .. 2.
  // The values are written through the pointer into the matching LeafConfig array.
  for (auto [key, target] : {std::pair{"RgbExcitation", &l.rgbExcitation},
                             std::pair{"StressedRgbExcitation", &l.stressedRgbExcitation}}) {
    if (!r.has(L, key)) continue;
    const auto items = r.list(L, key);
    if (items.size() != 3) r.fail(L, key, "needs red, green and blue");
    for (size_t i = 0; i < 3; ++i) {
      auto v = parseReal(items[i]);
      if (!v || !within(*v, 0, 2)) r.fail(L, key, "'" + items[i] + "' outside 0 .. 2");
      (*target)[i] = *v;
    }
  }
  return l;
}

/// [Standard].
StandardConfig readStandard(Reader& r) {
  StandardConfig s;
  const std::string S = "Standard";
  r.touch(S);
  s.placed = r.boolean(S, "Placed", s.placed);
  s.f = r.real(S, "F", s.f, 1, 1000);
  return s;
}

/// [LightMeter].
LightMeterConfig readLightMeter(Reader& r) {
  LightMeterConfig m;
  const std::string M = "LightMeter";
  r.touch(M);
  m.present = r.boolean(M, "Present", m.present);
  // The light meter's identity keys carry no prefix: Description, Serial, Location and ComPort.
  readUsbIdentity(r, M, "", m.usb);
  m.calib = static_cast<int>(r.integer(M, "Calib", m.calib, 1, 0xFFFFFF));
  m.profile = static_cast<int>(r.integer(M, "Profile", m.profile, 0, 255));
  m.range = static_cast<int>(r.integer(M, "Range", m.range, 1, 5));
  return m;
}

/// [Network]: loopback only.
NetworkConfig readNetwork(Reader& r) {
  NetworkConfig n;
  const std::string N = "Network";
  r.touch(N);
  n.enabled = r.boolean(N, "Enabled", n.enabled);
  n.address = r.text(N, "Address", n.address);
  // Only the three loopback spellings pass. Any other address is refused, and the default stands.
  if (n.address != "127.0.0.1" && n.address != "::1" && n.address != "localhost")
    r.fail(N, "Address", "only loopback addresses (127.0.0.1, ::1) are allowed");
  n.port = static_cast<uint16_t>(r.integer(N, "Port", n.port, 0, 65535));
  return n;
}

/// [Faults].
FaultConfig readFaults(Reader& r) {
  // Most counts and rates below default to a literal 0 rather than to the FaultConfig field;
  // LateEchoMs keeps the field's default.
  FaultConfig f;
  const std::string F = "Faults";
  r.touch(F);
  f.silence = r.windows(F, "Silence");
  f.lostEchoes = static_cast<int>(r.integer(F, "LostEchoes", 0, 0, 1000000));
  f.lostEchoRate = r.real(F, "LostEchoRate", 0, 0, 1);
  f.wrongEchoes = static_cast<int>(r.integer(F, "WrongEchoes", 0, 0, 1000000));
  f.wrongEchoRate = r.real(F, "WrongEchoRate", 0, 0, 1);
  f.lateEchoes = static_cast<int>(r.integer(F, "LateEchoes", 0, 0, 1000000));
  f.lateEchoMs = static_cast<int>(r.integer(F, "LateEchoMs", f.lateEchoMs, 1, 60000));
  f.brokenBatteryNibbles = static_cast<int>(r.integer(F, "BrokenBatteryNibbles", 0, 0, 1000000));
  f.badEepromChecksum = r.boolean(F, "BadEepromChecksum", false);
  f.wrongLedMasks = static_cast<int>(r.integer(F, "WrongLedMasks", 0, 0, 1000000));
  f.statusJitterMs = static_cast<int>(r.integer(F, "StatusJitterMs", 0, 0, 1000));
  f.uartFramingErrors = static_cast<int>(r.integer(F, "UartFramingErrors", 0, 0, 1000000));
  f.uartParityErrors = static_cast<int>(r.integer(F, "UartParityErrors", 0, 0, 1000000));
  f.uartTxNeverReady = r.boolean(F, "UartTxNeverReady", false);
  // Junk items have the form time:count, with count in 1 .. 4096. A bare time means count 1, so
  // "1500:3" gives (1500, 3) and "200" gives (200, 1).
  for (const auto& item : r.list(F, "Junk")) {
    const auto colon = item.find(':');
    auto t = parseInteger(item.substr(0, colon));
    auto cnt = colon == std::string::npos ? std::optional<int64_t>(1) : parseInteger(item.substr(colon + 1));
    if (!t || !cnt || *t < 0 || *cnt < 1 || *cnt > 4096) r.fail(F, "Junk", "'" + item + "' is not time:count");
    f.junk.emplace_back(*t, static_cast<int>(*cnt));
  }
  // Frame lists take non-negative integers, and the window lists below take a..b items as parsed
  // by windows().
  f.droppedFrames = r.integers(F, "DropFrames");
  f.incompleteFrames = r.integers(F, "IncompleteFrames");
  f.statusMlFlips = r.integers(F, "StatusMlFlips");
  f.dropRate = r.real(F, "DropRate", 0, 0, 1);
  f.unplugged = r.windows(F, "Unplug");
  f.stalls = r.windows(F, "Stall");
  f.lostStatusRecords = r.windows(F, "LostStatusRecords");
  f.refusedFeatures = r.list(F, "RefuseFeatures");
  f.missingFeatures = r.list(F, "MissingFeatures");
  f.stuckCommands = r.list(F, "StuckCommands");
  f.sdkStartupFails = r.boolean(F, "SdkStartupFails", false);
  return f;
}

// Reads every section in a fixed order and checks for unknown keys last. Any refusal thrown along
// the way abandons this pass.
BenchConfig parse(Reader& r) {
  BenchConfig cfg;
  const std::string B = "Bench";
  r.touch(B);
  // Seed is limited to 0 .. INT64_MAX, so the int64_t read casts to uint64_t unchanged.
  cfg.seed = static_cast<uint64_t>(r.integer(B, "Seed", static_cast<int64_t>(cfg.seed), 0, INT64_MAX));
  cfg.frameRate = r.real(B, "FrameRate", cfg.frameRate, 1, 200);

  cfg.cameras = readCameras(r);
  cfg.controller = readController(r);
  cfg.leaf = readLeaf(r);
  cfg.standard = readStandard(r);
  cfg.lightMeter = readLightMeter(r);
  cfg.network = readNetwork(r);
  cfg.faults = readFaults(r);
  r.rejectUnknown();
  return cfg;
}

}  // namespace

// Each pass either returns or removes one refused key or section from the text, so the passes end.
// For example, FrameRate=500 yields one refusal naming [Bench] FrameRate and a config with the
// default frame rate.
BenchConfig parseConfig(std::string_view iniText) {
  Reader r(iniText);
  // A refused key is left out and the rest read again: the other keys of
  // the file hold, the refused one keeps its default.
  std::vector<std::string> refusals;
  for (;;) {
    try {
      BenchConfig cfg = parse(r);
      cfg.refusals = std::move(refusals);
      return cfg;
    } catch (const KeyRefused& k) {
      refusals.push_back(k.text());
      r.drop(k);
    }
  }
}

// Reads the whole file as bytes into a string before parsing, so the parser sees the exact text.
BenchConfig loadConfig(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError("Simulator configuration " + path.string() + " cannot be read");
  std::stringstream buf;
  buf << in.rdbuf();
  try {
    BenchConfig cfg = parseConfig(buf.str());
    // Every refusal, and any ConfigError below, is prefixed with the file path, for example
    // "sim.ini: [Bench] FrameRate: ...".
    for (std::string& refusal : cfg.refusals) refusal = path.string() + ": " + refusal;
    return cfg;
  } catch (const ConfigError& e) {
    throw ConfigError(path.string() + ": " + e.what());
  }
}

// An unset or empty ZOVOZARAD_SIM gives the built-in defaults. Otherwise the variable is taken as
// a file path, and an unreadable file throws ConfigError.
BenchConfig configFromEnvironment() {
  const char* p = std::getenv("ZOVOZARAD_SIM");
  if (!p || !*p) return BenchConfig{};
  return loadConfig(p);
}

}  // namespace zovo::sim
