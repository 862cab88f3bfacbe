// The API error flags, the internal error words and their translation, and
// the texts of the camera system's result codes.
#pragma once

#include <cstdint>
#include <string>

namespace vedozed {

/// Bits of an internal error word (the camera object and the transports keep
/// one each: 0x1 at the start of an operation, one bit OR-ed in per failure).
namespace internal {
inline constexpr uint32_t kSuccess = 0x1;
inline constexpr uint32_t kNotOpen = 0x2;
inline constexpr uint32_t kFeatureRefused = 0x4;
inline constexpr uint32_t kFeatureNotFound = 0x8;
inline constexpr uint32_t kCameraCallFailed = 0x10;
inline constexpr uint32_t kFrameFailed = 0x20;
inline constexpr uint32_t kFrameNotReleased = 0x40;
inline constexpr uint32_t kNotStreaming = 0x80;
inline constexpr uint32_t kTimeout = 0x100;
inline constexpr uint32_t kNoCamera = 0x200;
inline constexpr uint32_t kSerialLineNotAvailable = 0x400;
inline constexpr uint32_t kSerialNoTimestampMode = 0x800;
inline constexpr uint32_t kSerialNotOpen = 0x1000;
inline constexpr uint32_t kSerialNoData = 0x2000;
inline constexpr uint32_t kSerialOverrun = 0x4000;
inline constexpr uint32_t kSerialFraming = 0x8000;
inline constexpr uint32_t kSerialParity = 0x10000;
inline constexpr uint32_t kCameraNotListed = 0x20000;
inline constexpr uint32_t kChunkModeUnavailable = 0x40000;
}  // namespace internal

/// API flags (the values of the public header, as 64-bit results).
namespace api {
inline constexpr uint64_t kFunctionNotSupported = 0x1;
inline constexpr uint64_t kCameraHandleInvalid = 0x2;
inline constexpr uint64_t kFeatureInvalid = 0x4;
inline constexpr uint64_t kInternalError = 0x8;
inline constexpr uint64_t kFrameInvalid = 0x10;
inline constexpr uint64_t kCallReleaseFrame = 0x20;
inline constexpr uint64_t kGetCameraList = 0x40;
inline constexpr uint64_t kTimeout = 0x80;
inline constexpr uint64_t kNotStreaming = 0x100;
inline constexpr uint64_t kInvalidPathOrFilename = 0x200;
inline constexpr uint64_t kParameterInvalid = 0x400;
inline constexpr uint64_t kOutOfMemory = 0x800;
inline constexpr uint64_t kCameraListIsEmpty = 0x1000;
inline constexpr uint64_t kSerialLineNotAvailable = 0x2000;
inline constexpr uint64_t kSerialTimestampModeNotAvailable = 0x4000;
inline constexpr uint64_t kSerialNotOpen = 0x8000;
inline constexpr uint64_t kSerialNoDataAvailable = 0x10000;
inline constexpr uint64_t kSerialBufferOverrun = 0x20000;
inline constexpr uint64_t kSerialFramingError = 0x40000;
inline constexpr uint64_t kSerialParityError = 0x80000;
inline constexpr uint64_t kCameraSyncInNotAvailable = 0x100000;
inline constexpr uint64_t kException = 0x200000;
}  // namespace api

/// The API flags of an internal error word: each set bit translated by the
/// fixed table; 0x1 (the success marker) and bits from 0x80000 up give nothing.
uint64_t toApiErrorFlags(uint32_t internalWord);

/// The names of the set flags among bits 0..21, each followed by one blank
/// ("" for 0).
std::string errorFlagNames(uint64_t flags);

/// " [" + the description of a camera-system result code + "]".
std::string vmbErrorText(int32_t code);

}  // namespace vedozed
