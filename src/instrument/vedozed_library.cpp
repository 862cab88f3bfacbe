// The camera access library behind the camera-access layer.
#include "instrument/vedozed_library.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/log_limit.h"
#include "vedozed/vedozed.h"

namespace zovo {

namespace {

// The layer reads the low 32 bits of the library's flag masks.
uint32_t low(uint64_t r) { return static_cast<uint32_t>(r); }

// A camera identifier as the library's 16-character field.
std::array<char, VEDOZED_CAMERA_ID_FIELD> idField(const std::string& id) {
  // Value-initialised, so an identifier shorter than the field is padded with zero bytes; a longer
  // one is cut to the field's width, and a full-width field carries no terminator.
  std::array<char, VEDOZED_CAMERA_ID_FIELD> f{};
  std::memcpy(f.data(), id.data(), std::min(id.size(), f.size()));
  return f;
}

// Runs one library call that writes text into a local buffer and reports its length through the
// count pointer. The count goes in as 255, one byte short of the 256-byte buffer.
template <class F>
uint32_t textCall(F call, std::string& text) {
  char buffer[256];
  uint32_t length = 255;
  const uint32_t r = low(call(buffer, &length));
  // The reported length is capped at 255, so a reply claiming 300 copies 255 characters and a
  // reply of 0 leaves text empty. Text is assigned whatever the status says, so callers judge it
  // by the returned value.
  text.assign(buffer, std::min<uint32_t>(length, 255));
  return r;
}

}  // namespace

VedozedLibrary::VedozedLibrary(const std::filesystem::path& logFolder) {
  // The last run's log goes, with the older parts the library rotated it into.
  removeLogFile(logFolder / kLogName, kKeptLogParts);
  // The library puts the file name right after the folder text.
  std::string folder = logFolder.string();
  // Example: "/data/logs" becomes "/data/logs/" and "/data/logs/" stays as it is. An empty folder
  // string is passed unchanged, so the log name stands alone.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  use_log_file(folder.c_str(), kLogName);  // logging is optional: the result does not matter
  // The handle is taken last, after the log file is named. hnd_ holds whatever getHnd answers, and
  // hasHandle compares that with null.
  hnd_ = getHnd();
}

// The handle is released exactly once here; copying is deleted, so no second object can release
// the same handle.
VedozedLibrary::~VedozedLibrary() { releaseHnd(hnd_); }

// The old handle is released before the new one is taken, so the object never holds two.
// Afterwards hasHandle tells whether getHnd gave a non-null handle.
void VedozedLibrary::recreateHandle() {
  releaseHnd(hnd_);
  hnd_ = getHnd();
}

uint32_t VedozedLibrary::getCameraList(uint32_t capacity, std::vector<std::string>& ids) {
  // The buffer holds capacity fixed-width id fields, and the clamp keeps that between 1 and 255.
  // For example, a request for 0 gives room for one camera and a request for 1000 gives room for
  // 255.
  capacity = std::clamp<uint32_t>(capacity, 1, 255);
  std::vector<char> fields(size_t(capacity) * VEDOZED_CAMERA_ID_FIELD, '\0');
  // count goes in as the room available and comes back as the library's count, which may be
  // larger. Only min(count, capacity) fields are read, so with capacity 4 and 6 cameras reported,
  // 4 ids are returned.
  uint32_t count = capacity;
  const uint32_t r = low(::getCameraList(hnd_, &count, fields.data()));
  ids.clear();
  for (uint32_t i = 0; i < std::min(count, capacity); ++i) {
    const char* f = fields.data() + size_t(i) * VEDOZED_CAMERA_ID_FIELD;
    // strnlen stops at the field's end, so a full-width field without a terminator still gives an
    // id of at most VEDOZED_CAMERA_ID_FIELD characters.
    ids.emplace_back(f, strnlen(f, VEDOZED_CAMERA_ID_FIELD));
  }
  // ids is cleared and refilled even when r reports a failure.
  return r;
}

uint32_t VedozedLibrary::getCameraModelString(const std::string& id, std::string& text) {
  // The id reaches the library as a zero-padded fixed-width field rather than as the string's own
  // buffer; the serial and open calls below do the same.
  const auto f = idField(id);
  return textCall([&](char* b, uint32_t* n) { return ::getCameraModelString(hnd_, f.data(), b, n); }, text);
}

uint32_t VedozedLibrary::getCameraSerialString(const std::string& id, std::string& text) {
  const auto f = idField(id);
  return textCall([&](char* b, uint32_t* n) { return ::getCameraSerialString(hnd_, f.data(), b, n); }, text);
}

uint32_t VedozedLibrary::cameraOpen(const std::string& id) {
  const auto f = idField(id);
  return low(::cameraOpen(hnd_, f.data()));
}

// These wrappers pass hnd_ and their arguments straight to the library function of the same name.
// Each returns the low 32 bits of that function's status.
uint32_t VedozedLibrary::cameraClose() { return low(::cameraClose(hnd_)); }
uint32_t VedozedLibrary::isFirewire(bool& r) { return low(::isFirewire(hnd_, &r)); }
uint32_t VedozedLibrary::setAcquisitionFramebufferSize(uint32_t n) { return low(::setAcquisitionFramebufferSize(hnd_, n)); }
uint32_t VedozedLibrary::getCurrentFrameCount(uint32_t& count) { return low(::getCurrentFrameCount(hnd_, &count)); }

uint32_t VedozedLibrary::getFrame(VedozedFrame& frame) {
  // f is value-initialised, so any field the call leaves unset reaches the caller as zero. Only
  // the pData pointer is copied, not the bytes it points to.
  FGFRAME f{};
  const uint32_t r = low(::getFrame(hnd_, &f));
  frame.pData = f.pData;
  frame.Length = f.Length;
  frame.Flags = f.Flags;
  frame.ML_Pulse = f.ML_Pulse;
  frame.Accquisitioncount = f.Accquisitioncount;
  frame.FrameId = f.FrameId;
  frame.TimeStamp = f.TimeStamp;
  return r;
}

uint32_t VedozedLibrary::releaseFrame() { return low(::releaseFrame(hnd_)); }
uint32_t VedozedLibrary::clearFramebuffer() { return low(::clearFramebuffer(hnd_)); }
uint32_t VedozedLibrary::startAcquisition() { return low(::startAcquisition(hnd_)); }
uint32_t VedozedLibrary::stopAcquisition() { return low(::stopAcquisition(hnd_)); }
uint32_t VedozedLibrary::isStatusByteSynchronized(bool& r) { return low(::isStatusByteSynchronized(hnd_, &r)); }
uint32_t VedozedLibrary::setStatusByteExtraction(bool on) { return low(::setStatusByteExtraction(hnd_, on)); }
uint32_t VedozedLibrary::getCameraReconnectFlag(bool& r) { return low(::getCameraReconnectFlag(hnd_, &r)); }
uint32_t VedozedLibrary::resetCameraReconnectFlag() { return low(::resetCameraReconnectFlag(hnd_)); }
uint32_t VedozedLibrary::reinitializeCameraParameters() { return low(::reinitializeCameraParameters(hnd_)); }
uint32_t VedozedLibrary::setPacketSize(int32_t b) { return low(::setPacketSize(hnd_, b)); }
uint32_t VedozedLibrary::setMaxPacketSize() { return low(::setMaxPacketSize(hnd_)); }
uint32_t VedozedLibrary::getGain(double& v) { return low(::getGain(hnd_, &v)); }
uint32_t VedozedLibrary::getGainMaxValue(double& v) { return low(::getGainMaxValue(hnd_, &v)); }
uint32_t VedozedLibrary::setGain(double v) { return low(::setGain(hnd_, v)); }
uint32_t VedozedLibrary::getGamma(double& v) { return low(::getGamma(hnd_, &v)); }
uint32_t VedozedLibrary::getGammaMaxValue(double& v) { return low(::getGammaMaxValue(hnd_, &v)); }
uint32_t VedozedLibrary::setGamma(double v) { return low(::setGamma(hnd_, v)); }
uint32_t VedozedLibrary::getExposureMaxValue(double& v) { return low(::getExposureMaxValue(hnd_, &v)); }
uint32_t VedozedLibrary::setExposure(double us) { return low(::setExposure(hnd_, us)); }
uint32_t VedozedLibrary::setBlackLevel(double v) { return low(::setBlackLevel(hnd_, v)); }
uint32_t VedozedLibrary::setTrigger(bool on) { return low(::setTrigger(hnd_, on)); }
uint32_t VedozedLibrary::setTriggerDelay(double d) { return low(::setTriggerDelay(hnd_, d)); }
uint32_t VedozedLibrary::setNIRMode(int32_t m) { return low(::setNIRMode(hnd_, m)); }
uint32_t VedozedLibrary::setFramebufferDepth(int32_t d) { return low(::setFramebufferDepth(hnd_, d)); }
uint32_t VedozedLibrary::setImageBinning(int32_t h, int32_t v) { return low(::setImageBinning(hnd_, h, v)); }
uint32_t VedozedLibrary::setImageSize(int32_t x, int32_t y, int32_t w, int32_t h) {
  return low(::setImageSize(hnd_, x, y, w, h));
}
uint32_t VedozedLibrary::readRegister(uint32_t a, uint32_t& v) { return low(::readRegister(hnd_, a, &v)); }
uint32_t VedozedLibrary::writeRegister(uint32_t a, uint32_t v) { return low(::writeRegister(hnd_, a, v)); }
uint32_t VedozedLibrary::getLastVimbaError(int32_t& code) { return low(::getLastVimbaError(hnd_, &code)); }
uint32_t VedozedLibrary::serialWrite(const uint8_t* data, uint32_t length, float timeoutMs) {
  return low(::serialWrite(hnd_, data, length, timeoutMs));
}
// length is passed by address, so a value written by the library replaces the caller's.
uint32_t VedozedLibrary::serialRead(uint8_t* buffer, uint32_t& length) {
  return low(::serialRead(hnd_, buffer, &length));
}
uint32_t VedozedLibrary::serialReadAvailableBytes(uint32_t& count) {
  return low(::serialReadAvailableBytes(hnd_, &count));
}

}  // namespace zovo
