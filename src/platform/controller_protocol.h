// The light-source controller's byte protocol: its register and command
// numbers, the values they take and the bits of its status byte. The device
// model speaks it and the simulated controller answers it, so both read the
// numbers from here.
#pragma once

#include <cstdint>

namespace zovo::ctrl {

/// Registers. A register write is the register byte, then the value byte;
/// the controller echoes the register byte.
namespace reg {
inline constexpr uint8_t kTriggerMode = 3;       ///< trigger::k... values
inline constexpr uint8_t kFilterServo = 4;       ///< servo::kPowerOff, kPowerOn, else a position
inline constexpr uint8_t kEepromAddress = 5;     ///< address of the next EEPROM read or write
inline constexpr uint8_t kEepromData = 10;       ///< the data byte of an EEPROM write
inline constexpr uint8_t kRuntimeHoursHigh = 10; ///< running time written as 10, 11, 12, 13 in turn
inline constexpr uint8_t kRuntimeHoursLow = 11;
inline constexpr uint8_t kRuntimeMinutes = 12;
inline constexpr uint8_t kRuntimeEnd = 13;       ///< value 0; completes the running-time write
inline constexpr uint8_t kExtraPulseCycles = 12; ///< GigE3: (n div 2) + 1, plus 128 for a double pulse
inline constexpr uint8_t kExtraPulseShape = 13;  ///< GigE3: dark cycles x 16 + width code (0..7)
inline constexpr uint8_t kEepromOption = 14;     ///< the option byte (after kControl = kEepromWriteEnable)
inline constexpr uint8_t kExtraPulseFlag = 85;   ///< 1: the pulse runs the pulse curve first
inline constexpr uint8_t kTriggerPeriod = 99;    ///< camera trigger period in ms, at most 254
inline constexpr uint8_t kMlWidth = 165;         ///< measuring-light pulse width (also IR and red intensity)
inline constexpr uint8_t kFarRedIntensity = 168; ///< kOff: far-red off
inline constexpr uint8_t kPwmChannel = 169;
inline constexpr uint8_t kIrChannel = 170;
inline constexpr uint8_t kActinic8 = 172;        ///< 8-bit actinic value (controllers without EEPROM)
inline constexpr uint8_t kAlMlDelay = 172;       ///< AL/ML delay on the servo controllers
inline constexpr uint8_t kControl = 189;         ///< control::k... values
inline constexpr uint8_t kMlDelay = 191;         ///< measuring-light delay
inline constexpr uint8_t kPulseCycles = 196;     ///< saturation-pulse cycles
/// Pulse intensity n (10 bits): register kPulseIntensity + (n and 3), value n div 4.
inline constexpr uint8_t kPulseIntensity = 200;
/// Actinic value v (10 bits): register kActinic10 + (v and 3), value v div 4.
inline constexpr uint8_t kActinic10 = 204;
/// Pulse-curve point i (0..15): register kPulseCurve + i, value the intensity step and 0xBF.
inline constexpr uint8_t kPulseCurve = 208;
inline constexpr int kPulseCurvePoints = 16;
/// "Off" for the channel and intensity registers.
inline constexpr uint8_t kOff = 255;
}  // namespace reg

/// Values of reg::kTriggerMode.
namespace trigger {
inline constexpr uint8_t kOff = 170;
inline constexpr uint8_t kWithStatus = 85;      ///< triggers and sends one status record per frame
inline constexpr uint8_t kWithoutStatus = 187;  ///< triggers, no status records
inline constexpr uint8_t kWithStatusNet = 204;  ///< as kWithStatus, the network form
}  // namespace trigger

/// Values of reg::kControl.
namespace control {
inline constexpr uint8_t kEnable = 41;
inline constexpr uint8_t kDisable = 32;
inline constexpr uint8_t kEepromWriteEnable = 14;  ///< the next kEepromData or kEepromOption is stored
}  // namespace control

/// Values of reg::kFilterServo besides the positions.
namespace servo {
inline constexpr uint8_t kPowerOff = 253;
inline constexpr uint8_t kPowerOn = 254;
}  // namespace servo

/// Commands: one byte; the reply, where there is one, starts with the echo.
namespace cmd {
inline constexpr uint8_t kIdentify = 1;           ///< echo, type byte
inline constexpr uint8_t kEepromOption = 2;       ///< echo, option byte
inline constexpr uint8_t kEepromRead = 6;         ///< echo, the byte at reg::kEepromAddress
inline constexpr uint8_t kRuntime = 7;            ///< echo, hours high, hours low, minutes, one more byte
inline constexpr uint8_t kBattery = 8;            ///< echo, high byte, low byte
inline constexpr uint8_t kBatteryUnderPulse = 9;  ///< echo, high byte, low byte
inline constexpr uint8_t kServoPosition = 11;     ///< echo, position
inline constexpr uint8_t kWakeUp = 33;            ///< not answered
inline constexpr uint8_t kMlFrequency = 48;       ///< + class code (mlfreq::k...); one reply byte
inline constexpr uint8_t kRgbColour = 64;         ///< + colour code (rgb::k...); one reply byte
inline constexpr uint8_t kCameraFrequency = 96;   ///< + frequency index; one reply byte
inline constexpr uint8_t kFarRed = 128;           ///< + 1 on, + 0 off; one reply byte
inline constexpr uint8_t kPortBits = 144;         ///< + (bits and 3); the command echoed
inline constexpr uint8_t kPulseStop = 192;        ///< ends the saturation pulse; one reply byte
inline constexpr uint8_t kPulse = 193;            ///< saturation pulse; one reply byte
inline constexpr uint8_t kExtraPulseLast = 195;   ///< last extra pulse of an average; one reply byte
inline constexpr uint8_t kExtraPulse = 198;       ///< extra pulse inside an average; one reply byte
inline constexpr uint8_t kUsbReset = 223;         ///< followed by 0, 0; not answered
inline constexpr uint8_t kLedSwitch = 224;        ///< + LED mask (led::k...); the mask in the low 5 bits
}  // namespace cmd

/// The EEPROM map (byte addresses) of the controllers with EEPROM.
namespace eeprom {
inline constexpr uint8_t kSerialNumber = 1;  ///< nine characters
inline constexpr int kSerialNumberLength = 9;
inline constexpr uint8_t kFirmware = 19;     ///< four characters, valid when the first is '2' or '3'
inline constexpr int kFirmwareLength = 4;
/// Fm' correction factors of pulse steps 1..10, one byte each, then their
/// 16-bit sum, low byte first; the second block serves the FENN heads.
inline constexpr uint8_t kFmFactors = 32;
inline constexpr uint8_t kFmFactorsFenn = 48;
inline constexpr uint8_t kChargerHigh = 126;  ///< check nibble, bits 11..8 of the charger constant
inline constexpr uint8_t kChargerLow = 127;   ///< bits 7..0
inline constexpr int kSize = 128;
}  // namespace eeprom

/// Codes of cmd::kMlFrequency.
namespace mlfreq {
inline constexpr uint8_t kLow = 1;
inline constexpr uint8_t kMedium = 2;
inline constexpr uint8_t kHigh = 4;
inline constexpr uint8_t kUltraLow = 8;
inline constexpr uint8_t kUltraHigh = 15;
}  // namespace mlfreq

/// Codes of cmd::kRgbColour.
namespace rgb {
inline constexpr uint8_t kOff = 0;  ///< also blue
inline constexpr uint8_t kGreen = 1;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kWhite = 5;
}  // namespace rgb

/// Bits of the LED switch mask (cmd::kLedSwitch).
namespace led {
inline constexpr uint8_t kMl = 1;
inline constexpr uint8_t kAl = 2;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kIr = 8;
inline constexpr uint8_t kFarRed = 16;  ///< far-red on GigE3 controllers, else the pulse booster
inline constexpr uint8_t kMask = 31;
}  // namespace led

/// The status byte the controller gives for every frame. Its LED nibble
/// orders the lights differently from the LED switch mask.
namespace status {
inline constexpr uint8_t kButton = 0x80;          ///< the external push button
inline constexpr uint8_t kMeasuringLight = 0x40;  ///< the measuring light flashed in this frame
/// The pulse phase in bits 4..5: kPhasePulse while the pulse is announced
/// and lit, kPhaseAfterPulse for the two frames after it.
inline constexpr uint8_t kPhase = 0x30;
inline constexpr uint8_t kPhaseShift = 4;
inline constexpr uint8_t kPhasePulse = 0x10;
inline constexpr uint8_t kPhaseAfterPulse = 0x20;
/// The phase with the measuring-light bit, as the pulse capture compares it.
inline constexpr uint8_t kPhaseAndLight = kPhase | kMeasuringLight;
inline constexpr uint8_t kLeds = 0x0F;
inline constexpr uint8_t kLedRed = 1;
inline constexpr uint8_t kLedAl = 2;
inline constexpr uint8_t kLedIr = 4;
inline constexpr uint8_t kLedMl = 8;
/// No status byte came with the frame.
inline constexpr uint8_t kNone = 255;
}  // namespace status

/// The status record of controllers with status decoding: kRecordA kRecordB
/// [kModuleMarker] id-high id-low status [module part].
namespace record {
inline constexpr uint8_t kMagicA = 0x7C;
inline constexpr uint8_t kMagicB = 0x8B;
inline constexpr uint8_t kModuleMarker = 0xE9;
}  // namespace record

}  // namespace zovo::ctrl
