// The serial operations on whichever transport cameraOpen selected.
#include "vedozed/serial_dispatch.h"

#include "platform/text_format.h"
#include "vedozed/controller_endpoint.h"
#include "vedozed/error_flags.h"
#include "vedozed/handle.h"
#include "vedozed/library_state.h"

namespace vedozed {

namespace {
// The selection is read afresh on each call, so a new choice by cameraOpen applies from the next
// serial call on.
int32_t selected() { return libraryState().communicationInterface; }
}  // namespace

// The camera UART is opened with its flag set to true. The TCP line connects to the stored
// controller endpoint.
bool genericSerialOpen(ImplementationVedozed& h) {
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.serialOpen(true);
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetOpen(loadControllerEndpoint());
    default:
      return false;
  }
}

bool genericSerialWrite(ImplementationVedozed& h, const std::vector<uint8_t>& data, float timeoutMs) {
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.serialWriteBlock(data, timeoutMs);
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetWrite(data, timeoutMs);
    default:
      return false;
  }
}

bool clientSerialWrite(ImplementationVedozed& h, const std::vector<uint8_t>& data, float timeoutMs) {
  // In non-delay mode the client's write is the same block write as genericSerialWrite. Otherwise
  // each transport's byte-by-byte variant is used.
  if (libraryState().nonDelayMode) return genericSerialWrite(h, data, timeoutMs);
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.serialWriteBytewise(data, timeoutMs);
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetWriteDelay(data, timeoutMs);
    default:
      return false;
  }
}

bool genericSerialRead(ImplementationVedozed& h, std::vector<SerialRxData>& out) {
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.serialReadTimestamped(out);
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetRead(out);
    default:
      return false;
  }
}

std::vector<uint8_t> genericSerialReadBytes(ImplementationVedozed& h) {
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.serialReadRaw();
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetReadBytes();
    default:
      return {};
  }
}

uint32_t genericSerialGetError(ImplementationVedozed& h) {
  switch (selected()) {
    case CAMERA_UART:
      return h.camera.errorWord();
    case SERIAL_OVER_ETHERNET:
      return h.transport.serialOverEthernetGetError();
    default:
      // With no interface selected, the word reports the serial line as not available.
      return internal::kSerialLineNotAvailable;
  }
}

// Gives the availability flag of the transport selected now. An unknown selection counts as no
// line.
bool serialLineAvailable() {
  const LibraryState& s = libraryState();
  switch (s.communicationInterface.load()) {
    case CAMERA_UART:
      return s.cameraSerialAvailable;
    case SERIAL_OVER_ETHERNET:
      return s.ethernetLineAvailable;
    default:
      return false;
  }
}

std::string hexBytes(const uint8_t* data, size_t size) {
  std::string text;
  // Five characters per byte, as in "0x41 ". The text ends with a space after the last byte. For
  // example, {0x41, 0x0A} gives "0x41 0x0A ".
  text.reserve(size * 5);
  for (size_t i = 0; i < size; ++i) text += zovo::formatC("0x%02X ", data[i]);
  return text;
}

}  // namespace vedozed
