// Status codes of the library's exports and the catch-all guard around them.
#pragma once

#include <cstdint>
#include <exception>
#include <ios>
#include <new>

#include <opencv2/core.hpp>

#include "log.h"

namespace veravo {

inline constexpr uint8_t kOk = 0;
inline constexpr uint8_t kCannotOpen = 1;
inline constexpr uint8_t kNoLogBuild = 2;
inline constexpr uint8_t kPaletteTooShort = 248;
inline constexpr uint8_t kPlyNotAccepted = 249;
inline constexpr uint8_t kNot16Bit = 250;
inline constexpr uint8_t kSizeMismatch = 251;
inline constexpr uint8_t kNothingToWorkOn = 252;
inline constexpr uint8_t kWriteFailed = 253;
inline constexpr uint8_t kProcessingFailed = 254;
inline constexpr uint8_t kReadFailed = 255;

/// Logs a line where nothing may be thrown (a catch-all, an OpenMP worker):
/// a failure of the log itself is dropped.
template <typename... Parts>
void logNoThrow(const Parts&... parts) noexcept {
  try {
    log(parts...);
  } catch (...) {
  }
}

/// Logs an OpenCV error with its description.
inline void logOpenCvError(const cv::Exception& e) { log("OpenCV exception thrown: ", e.err); }

/// Runs body and answers its status; every exception, bad_alloc included, is
/// logged and answered `onError` instead of leaving the library.
template <typename Body>
uint8_t guarded(uint8_t onError, Body&& body) noexcept {
  try {
    return body();
  } catch (const cv::Exception& e) {
    logNoThrow("OpenCV exception thrown: ", e.err);
  } catch (const std::ios_base::failure&) {
    logNoThrow("STL exception! fstream failure");
  } catch (const std::bad_alloc&) {
    logNoThrow("Exception thrown! out of memory");
  } catch (const std::exception& e) {
    logNoThrow("Exception thrown! ", e.what());
  } catch (...) {
    logNoThrow("Exception thrown!");
  }
  return onError;
}

}  // namespace veravo
