// The serial operations on whichever transport cameraOpen selected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vedozed/status_record.h"

namespace vedozed {

class ImplementationVedozed;

/// The controller's switching sequences around an acquisition over TCP:
/// trigger and status records off before streaming starts, on after it.
inline const std::vector<uint8_t> kTriggerAndStatusOff = {0x03, 0xAA};
inline const std::vector<uint8_t> kTriggerAndStatusOn = {0x55, 0x80, 0x03, 0xCC};
inline constexpr float kSequenceTimeoutMs = 1000.0f;

/// Each looks the CommunicationInterface up on every call. The camera UART
/// is reached through the camera object: callers hold the handle mutex for
/// those calls.

/// Opens the camera UART with receive timestamps, or connects the TCP line
/// to the configured endpoint. False for no interface.
bool genericSerialOpen(ImplementationVedozed& h);
/// A block write. False for no interface.
bool genericSerialWrite(ImplementationVedozed& h, const std::vector<uint8_t>& data, float timeoutMs);
/// The write the client asked for: a block in non-delay mode, else byte by byte.
bool clientSerialWrite(ImplementationVedozed& h, const std::vector<uint8_t>& data, float timeoutMs);
/// Appends the received bytes with their timestamps. False for no interface.
bool genericSerialRead(ImplementationVedozed& h, std::vector<SerialRxData>& out);
/// Received bytes without timestamps (draining the line).
std::vector<uint8_t> genericSerialReadBytes(ImplementationVedozed& h);
/// The internal error word of the transport (0x400 for no interface).
uint32_t genericSerialGetError(ImplementationVedozed& h);
/// Whether the selected line exists: the camera UART of a camera that has
/// one, or a connected TCP line. False before the first cameraOpen.
bool serialLineAvailable();
/// "0x41 0x0A " for the bytes' log lines.
std::string hexBytes(const uint8_t* data, size_t size);

}  // namespace vedozed
