// The simulated instrument's configuration: one INI file (path in
// ZOVOZARAD_SIM), every key with a built-in default. README.md lists the keys.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zovo::sim {

/// A configuration value that cannot be used; the message names section and key.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One camera of the bench.
struct CameraConfig {
  std::string model = "Manta_G-033B";  ///< model text; picks the camera kind
  std::string id;                       ///< empty: derived from the model and index
  std::string serial;                   ///< empty: derived
  std::string name;                     ///< empty: the kind's name
  int serialPort = -1;                  ///< -1: as the kind has it
  uint32_t revision = 0x0201200E;       ///< register 0xF0F01F60
  uint64_t tickFrequency = 1000000000;  ///< timestamp ticks per second
  uint32_t uartTxBuffer = 128;          ///< transmit buffer of the serial port, bytes
  uint32_t uartRxBuffer = 4096;         ///< receive buffer, bytes (9 per byte with time stamps)
  uint64_t firstFrameId = 1;            ///< id of the first frame of every acquisition
};

/// How a USB serial device shows in the FTDI device list.
struct UsbIdentityConfig {
  std::string description;  ///< at most 63 characters
  std::string serial;       ///< at most 15 characters
  uint32_t location = 0;    ///< never 0
  int comPort = -1;         ///< -1: none
};

/// The light-source controller.
struct ControllerConfig {
  bool present = true;
  int identity = 134;           ///< type byte after command 1 (" ORBIX GigE3b")
  int optionByte = 0;           ///< answer to command 2
  bool eepromBlank = false;     ///< EEPROM all 255 instead of the preset
  bool eepromWriteProtected = false;  ///< EEPROM writes are taken and dropped
  std::string serialNumber = "GE3B00417";  ///< EEPROM 1..9
  std::string firmware = "3021";           ///< EEPROM 19..22
  int chargerConstant = 3636;              ///< EEPROM 126, 127
  std::array<double, 10> fmFactors{1.066, 1.032, 1.021, 1.016, 1.013, 1.011, 1.009, 1.008, 1.007, 1.006};
  int runtimeHours = 1234;
  int runtimeMinutes = 56;
  double battery = 15.8;        ///< volts
  double batteryLoadDrop = 0.6; ///< volts lost under pulse load
  bool servo = true;
  int servoLow = 3;             ///< lowest position the servo reaches
  int servoHigh = 44;           ///< highest position
  int servoPosition = 24;
  bool moduleInformation = false;  ///< status records with module part
  int recordIdOffset = 1;       ///< record id = frame id + offset (mod 65536)
  bool usb = true;              ///< reachable over an FTDI adapter
  /// The measuring head on it (measuring_head.h): its measuring light's
  /// strength at the sample.
  std::string head = "RODUD";
  /// The measuring head on it is the RGB head (whatever `head` says):
  /// command 64 + c switches its measuring light to red, green, blue or
  /// white (other heads ignore it).
  bool rgbHead = false;
  UsbIdentityConfig usbIdentity{"Vovozuzi", "FT8VZ417", 0x2111, 5};
};

/// The sample and the light it receives.
struct LeafConfig {
  double fo = 110;              ///< healthy Fo, counts (camera units) at the reference settings
  double fvfm = 0.80;
  double stressedFo = 125;
  double stressedFvfm = 0.55;
  double npqMax = 2.4;
  double stressedNpqMax = 1.2;
  double npqHalfPar = 300;      ///< PAR of half the NPQ capacity
  double npqOnSeconds = 25;     ///< build-up time constant
  double npqOffSeconds = 60;    ///< relaxation time constant
  double qpHalfPar = 450;       ///< PAR at which half the centres are closed
  double stressedQpHalfPar = 220;
  /// The saturation intensity of a pulse's light (saturation or
  /// pulse-curve pulse): a pulse of this PAR closes a third of the centres
  /// that were open before it, one of n times it leaves about 1 / n of them
  /// open (the hyperbolic law of the extended pulse's fit).
  double pulseSaturationPar = 16;
  double stressedPulseSaturationPar = 8;
  double absorptivity = 0.84;
  double stressedAbsorptivity = 0.78;
  double nirRemission = 0.55;   ///< leaf NIR remission
  double backgroundRemission = 0.30;
  double leafLength = 0.80;     ///< fraction of the image width
  double leafWidth = 0.45;      ///< fraction of the image height
  double patchX = 0.62, patchY = 0.42, patchRadius = 0.12;  ///< stressed patch, fractions
  double referenceMlWidth = 4;  ///< ML pulse width of the reference settings (the Standard head's start-up step)
  double referenceGain = 5;     ///< camera gain (dB) of the reference settings
  double readNoise = 1.0;       ///< counts
  double shotNoise = 0.35;      ///< counts per sqrt(count)
  double blackLevel = 8;        ///< counts at BlackLevel 0
  double alParPerUnit = 2.0;    ///< PAR per unit of the 10-bit actinic value
  /// PAR per unit of the 10-bit pulse intensity. The head's LEDs give the
  /// actinic light and the pulses alike, and the program reads a pulse's PAR
  /// so (the actinic table's PAR of step 20 per unit of its current, times
  /// the pulse's intensity): one instrument has the actinic light's value.
  double spParPerUnit = 2.0;
  double farRedPar = 30.0;      ///< far-red at full intensity (PAR-equivalent)
  /// The RGB head: fluorescence excited by its red, green and blue light,
  /// relative to the white measuring light. The coloured LEDs are weaker
  /// than the white light, and the leaf remits much of the green, so little
  /// of it reaches the chlorophyll; the stressed patch, browned, takes up
  /// green as well.
  std::array<double, 3> rgbExcitation{0.40, 0.18, 0.34};
  std::array<double, 3> stressedRgbExcitation{0.36, 0.38, 0.34};
};

/// The plastic fluorescence standard, which lies under the head in place of
/// the leaf while it is placed: a flat sample whose fluorescence answers
/// neither the actinic light nor a pulse (it has no variable fluorescence),
/// lit by the head's light as the leaf is. The Fm normalization factor and
/// the image correction are measured on it.
struct StandardConfig {
  bool placed = false;  ///< it lies under the head from the start
  double f = 550;       ///< its fluorescence, counts at the reference settings (the leaf's Fm)
};

/// The USB light meter.
struct LightMeterConfig {
  bool present = true;
  UsbIdentityConfig usb{"Light-Meter", "FTLM0071", 0x2112, 6};
  int calib = 4096;
  int profile = 3;
  int range = 2;
};

/// The loopback TCP endpoint of the controller.
struct NetworkConfig {
  bool enabled = true;
  std::string address = "127.0.0.1";
  uint16_t port = 20108;
};

/// A window of bench milliseconds ("a..b"): from `from` up to and including
/// `to`, the whole of its last millisecond.
struct Window {
  int64_t from = 0;
  int64_t to = 0;
};

/// Faults to inject; times are bench milliseconds, frames are trigger numbers
/// counted from 1.
struct FaultConfig {
  std::vector<Window> silence;         ///< controller answers nothing
  int lostEchoes = 0;                  ///< the first N register echoes are lost
  double lostEchoRate = 0;             ///< then each echo is lost with this chance
  int wrongEchoes = 0;                 ///< the first N register echoes are wrong
  double wrongEchoRate = 0;
  int lateEchoes = 0;                  ///< the first N register echoes come late
  int lateEchoMs = 300;                ///< by this many bench milliseconds
  int brokenBatteryNibbles = 0;        ///< the first N battery replies fail their check nibble
  bool badEepromChecksum = false;      ///< the preset Fm' factors' checksum is off by one
  int wrongLedMasks = 0;               ///< the first N LED switch replies carry another mask
  int statusJitterMs = 0;              ///< status records come up to this late after their frame
  int uartFramingErrors = 0;           ///< the first N bytes to the camera's port arrive with a framing error
  int uartParityErrors = 0;            ///< then the next N with a parity error
  bool uartTxNeverReady = false;       ///< the camera's serial transmitter never becomes ready
  std::vector<std::pair<int64_t, int>> junk;  ///< at time t, n junk bytes
  std::vector<int64_t> droppedFrames;         ///< camera frame ids that never arrive
  std::vector<int64_t> incompleteFrames;      ///< camera frame ids delivered incomplete
  std::vector<int64_t> statusMlFlips;         ///< camera frame ids whose status byte has bit 6 inverted
  double dropRate = 0;
  std::vector<Window> unplugged;       ///< camera absent in these windows
  std::vector<Window> stalls;          ///< the frame loop stands still in these windows
  std::vector<Window> lostStatusRecords;  ///< the controller sends no status record in these windows
  std::vector<std::string> refusedFeatures;  ///< the camera refuses writes of these
  std::vector<std::string> missingFeatures;  ///< the camera lacks these
  std::vector<std::string> stuckCommands;    ///< these commands never finish
  bool sdkStartupFails = false;
};

struct BenchConfig {
  uint64_t seed = 1;
  double frameRate = 20;        ///< frames per second of the trigger
  std::vector<CameraConfig> cameras{CameraConfig{}};
  ControllerConfig controller;
  LeafConfig leaf;
  StandardConfig standard;
  LightMeterConfig lightMeter;
  NetworkConfig network;
  FaultConfig faults;
  /// The keys (and sections) of the file that were refused and left out,
  /// each naming section, key and why; the rest of the file holds.
  std::vector<std::string> refusals;
};

/// Parses an INI text. A key whose value cannot be used, and an unknown key
/// or section, is left out and named in `refusals` (its default stands).
BenchConfig parseConfig(std::string_view iniText);
/// Loads a file; its refusals name the file. A missing file is a ConfigError.
BenchConfig loadConfig(const std::filesystem::path& path);
/// The file named by ZOVOZARAD_SIM, or the built-in defaults when unset.
BenchConfig configFromEnvironment();

}  // namespace zovo::sim
