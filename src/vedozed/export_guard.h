// The one frame every export runs in: call line, exception guard, handle
// mutex, camera-lost test.
#pragma once

#include <cstdint>
#include <mutex>
#include <source_location>

#include "vedozed/error_flags.h"
#include "vedozed/handle.h"
#include "vedozed/log_file.h"

namespace vedozed {

/// Which parts of the frame an export has beyond its call line and guard.
struct ExportFrame {
  bool mutex = true;      // runs under the handle mutex
  bool lostTest = false;  // answers CAMERA_HANDLE_INVALID while the camera is lost
};

inline constexpr ExportFrame kMutexOnly{true, false};
inline constexpr ExportFrame kMutexAndLostTest{true, true};
inline constexpr ExportFrame kNoMutex{false, false};

/// Writes the call line "[ name ]" preceded by an empty line.
inline void logCallLine(const char* name) { LogFile::instance().msg(std::string("[ ") + name + " ]", true); }

/// Runs `work(handle)` of an export with a handle: call line; a null handle
/// answers CAMERA_HANDLE_INVALID; then, inside the exception guard, the handle
/// mutex (released on every way out, before the guard runs) and the
/// camera-lost test. An exception of any kind is logged as
/// "Exception in <name> (Vedozed:<line>)" and answers EXCEPTION.
template <class Work>
uint64_t runExport(const char* name, VedozedHandle hnd, ExportFrame frame, Work&& work,
                   std::source_location where = std::source_location::current()) noexcept {
  try {
    logCallLine(name);
  } catch (...) {
  }
  if (!hnd) return api::kCameraHandleInvalid;
  ImplementationVedozed& h = fromHandle(hnd);
  try {
    std::unique_lock lock(h.handleMutex, std::defer_lock);
    if (frame.mutex) lock.lock();
    if (frame.lostTest && h.camera.cameraLost()) return api::kCameraHandleInvalid;
    return work(h);
  } catch (...) {
    try {
      logMsg(exceptionLine("", name, "Vedozed", where.line()));
    } catch (...) {
    }
    return api::kException;
  }
}

/// The frame of an export without a handle: call line and exception guard;
/// an exception answers `onException`, logged when `logException`.
template <class Work>
uint64_t runPlainExport(const char* name, Work&& work, uint64_t onException = api::kException,
                        bool logException = true,
                        std::source_location where = std::source_location::current()) noexcept {
  try {
    logCallLine(name);
  } catch (...) {
  }
  try {
    return work();
  } catch (...) {
    if (logException) {
      try {
        logMsg(exceptionLine("", name, "Vedozed", where.line()));
      } catch (...) {
      }
    }
    return onException;
  }
}

}  // namespace vedozed
