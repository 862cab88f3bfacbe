// The program's messages.
#include "platform/message_log.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "platform/program_state.h"

namespace zovo {

namespace {

// The attached log file (a part of the program state).
struct MessageLog {
  std::mutex mu;  // guards file and keeps the lines whole
  std::function<void(std::string_view)> file;
};

MessageLog& messageLog() { return programPart<MessageLog>(); }

void write(LogCategory category, std::string_view text, bool notice) {
  const std::string line = std::string("[") + categoryName(category) + "] " + std::string(text);
  MessageLog& log = messageLog();
  std::lock_guard lock(log.mu);
  if (log.file) {
    try {
      log.file(line);
    } catch (const std::exception&) {
      // The line is not in the file; the work that logged it goes on.
    }
  }
  if (notice) std::fprintf(stderr, "Zovozarad: %s\n", line.c_str());
}

}  // namespace

const char* categoryName(LogCategory category) {
  switch (category) {
    case LogCategory::Camera: return "camera";
    case LogCategory::Curves: return "curves";
    case LogCategory::Records: return "records";
    case LogCategory::Remote: return "remote";
    case LogCategory::Script: return "script";
    case LogCategory::Settings: return "settings";
    case LogCategory::Start: return "start";
  }
  return "program";
}

void logNotice(LogCategory category, std::string_view text) { write(category, text, true); }

void logInfo(LogCategory category, std::string_view text) { write(category, text, false); }

void attachLogFile(std::function<void(std::string_view line)> file) {
  MessageLog& log = messageLog();
  std::lock_guard lock(log.mu);
  log.file = std::move(file);
}

std::string exceptionText(const std::exception_ptr& e, const char* unknown) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::system_error& ex) {
    // What a thread the system refuses throws.
    if (ex.code() == std::errc::resource_unavailable_try_again) return kNoThread + std::string(": ") + ex.what();
    return ex.what();
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return unknown;
  }
}

}  // namespace zovo
