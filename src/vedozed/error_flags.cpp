// The API error flags, the internal error words and their translation, and
// the texts of the camera system's result codes.
#include "vedozed/error_flags.h"

#include <array>

namespace vedozed {

namespace {

// Internal bit i (from 0x1 up) translates to this API flag.
constexpr std::array<uint64_t, 19> kInternalToApi = {
    0,                                  // 0x1 success marker
    api::kCameraHandleInvalid,          // 0x2
    api::kFeatureInvalid,               // 0x4
    api::kFeatureInvalid,               // 0x8
    api::kInternalError,                // 0x10
    api::kFrameInvalid,                 // 0x20
    api::kCallReleaseFrame,             // 0x40
    api::kNotStreaming,                 // 0x80
    api::kTimeout,                      // 0x100
    api::kGetCameraList,                // 0x200
    api::kSerialLineNotAvailable,       // 0x400
    api::kSerialTimestampModeNotAvailable,  // 0x800
    api::kSerialNotOpen,                // 0x1000
    api::kSerialNoDataAvailable,        // 0x2000
    api::kSerialBufferOverrun,          // 0x4000
    api::kSerialFramingError,           // 0x8000
    api::kSerialParityError,            // 0x10000
    api::kCameraListIsEmpty,            // 0x20000
    api::kCameraSyncInNotAvailable,     // 0x40000
};

// Entry i names API bit 1<<i, in the order of the api constants up to EXCEPTION at 0x200000. For
// example, flags 0x88 gives "INTERNAL_ERROR TIMEOUT ".
constexpr std::array<const char*, 22> kFlagNames = {
    "FUNCTION_NOT_SUPPORTED", "CAMERA_HANDLE_INVALID", "FEATURE_INVALID",
    "INTERNAL_ERROR", "FRAME_INVALID", "CALL_RELEASE_FRAME",
    "GET_CAMERA_LIST", "TIMEOUT", "NOT_STREAMING",
    "INVALID_PATH_OR_FILENAME", "PARAMETER_INVALID", "OUT_OF_MEMORY",
    "CAMERA_LIST_IS_EMPTY", "SERIAL_LINE_NOT_AVAILABLE", "SERIAL_TIMESTAMP_MODE_NOT_AVAILABLE",
    "SERIAL_NOT_OPEN", "SERIAL_NO_DATA_AVAILABLE", "SERIAL_BUFFER_OVERRUN",
    "SERIAL_FRAMING_ERROR", "SERIAL_PARITY_ERROR", "CAMERA_SYNC_IN_NOT_AVAILABLE",
    "EXCEPTION",
};

// Entry i describes result code -i, from 0 down to -19; the text lookup below relies on this
// order.
constexpr std::array<const char*, 20> kVmbErrorDescriptions = {
    "No error",
    "Unexpected fault in VimbaC or driver",
    "VmbStartup() was not called before the current command",
    "The designated instance (camera, feature etc.) cannot be found",
    "The given handle is not valid",
    "Device was not opened for usage",
    "Operation is invalid with the current access mode",
    "One of the parameters is invalid (usually an illegal pointer)",
    "The given struct size is not valid for this version of the API",
    "More data available in a string/list than space is provided",
    "Wrong feature type for this access function",
    "The value is not valid; either out of bounds or not an increment of the minimum",
    "Timeout during wait",
    "Other error",
    "Resources not available (e.g. memory)",
    "Call is invalid in the current context (e.g. callback)",
    "No transport layers are found",
    "API feature is not implemented",
    "API feature is not supported",
    "A multiple registers read or write is partially completed",
};

}  // namespace

// Each set bit is OR-ed with its table entry, so two internal bits can give one API flag. For
// example, 0x101 (success marker plus timeout) gives 0 | kTimeout = 0x80, and 0xC gives
// kFeatureInvalid once.
uint64_t toApiErrorFlags(uint32_t internalWord) {
  uint64_t flags = 0;
  for (size_t bit = 0; bit < kInternalToApi.size(); ++bit) {
    // bit stays below 19 here, so the 32-bit shift is always in range; internal bits above the
    // table are never tested.
    if (internalWord & (1u << bit)) flags |= kInternalToApi[bit];
  }
  return flags;
}

std::string errorFlagNames(uint64_t flags) {
  std::string text;
  for (size_t bit = 0; bit < kFlagNames.size(); ++bit) {
    // The shift is done in 64 bits because names reach bit 21; bits 22 and up are not named.
    if (flags & (uint64_t{1} << bit)) {
      text += kFlagNames[bit];
      text += ' ';
    }
  }
  return text;
}

std::string vmbErrorText(int32_t code) {
  const char* description = "No valid API error";
  // Only codes from 0 down to -(size-1) = -19 index the table. A positive code or one below -19
  // keeps "No valid API error", and code -12 takes entry 12.
  if (code <= 0 && code >= -static_cast<int32_t>(kVmbErrorDescriptions.size() - 1)) {
    // Negating a code in that range gives an index from 0 to 19.
    description = kVmbErrorDescriptions[static_cast<size_t>(-code)];
  }
  std::string text = " [";
  text += description;
  text += ']';
  return text;
}

}  // namespace vedozed
