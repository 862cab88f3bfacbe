// Exports of the library log and of the two process-wide serial modes.
#include <string>

#include "vedozed/export_guard.h"
#include "vedozed/library_state.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

extern "C" {

uint64_t use_log_file(const char* directory, const char* fileName) {
  // Has no handle and so no mutex: only the call line and the exception guard.
  return runPlainExport("use_log_file", [&]() -> uint64_t {
    if (!directory || !fileName) return api::kParameterInvalid;
    // The banner is written only after the new file was accepted. A rejected path answers
    // kInvalidPathOrFilename.
    if (!LogFile::instance().setFile(directory, fileName)) return api::kInvalidPathOrFilename;
    LogFile::instance().banner();
    return 0;
  });
}

uint64_t writeToLogFile(const void* text) {
  return runPlainExport("writeToLogFile", [&]() -> uint64_t {
    // The pointer is read as a std::string object, not as C characters. Null logs nothing and
    // still answers 0.
    if (text) logMsg(*static_cast<const std::string*>(text));
    return 0;
  });
}

uint64_t writeToLogFileCStr(const char* text, uint32_t length) {
  return runPlainExport(
      "writeToLogFileCStr",
      [&]() -> uint64_t {
        // Exactly `length` characters; zero bytes inside stay in the line.
        logMsg(text ? std::string(text, length) : std::string());
        return 0;
      },
      api::kInternalError, false);
}

uint64_t setNonDelaySerialMode(bool on) {
  return runPlainExport("setNonDelaySerialMode", [&]() -> uint64_t {
    // The mode is stored in the process-wide library state and applies to every handle.
    libraryState().nonDelayMode = on;
    return 0;
  });
}

uint64_t setStatusByteWithModuleInformationMode(bool on) {
  return runPlainExport("setStatusByteWithModuleInformationMode", [&]() -> uint64_t {
    libraryState().moduleInformationMode = on;
    return 0;
  });
}

}  // extern "C"
