// The run log.
#include "script/script_log.h"

#include <system_error>

#include "model/date_hex.h"
#include "platform/log_limit.h"
#include "script/script_text.h"

namespace zovo {

bool ScriptLog::open(const std::filesystem::path& path, const Clock& clock) {
  clock_ = &clock;
  path_ = path;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // A missing or unreadable file counts as size 0, so only an existing file at or past
  // kLogRotateBytes is rotated here.
  bytes_ = ec ? 0 : size;
  if (bytes_ >= kLogRotateBytes) {
    rotateLogFile(path_, kLogKeptParts);
    bytes_ = 0;
  }
  file_ = std::fopen(path.c_str(), "ab");
  if (!file_) return false;
  // An empty text writes only CR LF, the blank line that separates sessions; its two bytes count
  // toward bytes_.
  write("");
  write("Session created " + get_DateStr(clock) + " " + get_TimeStr(clock));
  return isOpen();
}

ScriptLog::~ScriptLog() {
  if (file_) std::fclose(file_);
}

void ScriptLog::write(const std::string& text) {
  if (!file_) return;
  std::string bytes = encodeScriptText(text) + "\r\n";
  // A short write or failed flush closes the file; every later write then returns at once and
  // isOpen answers false.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  bytes_ += bytes.size();
  // rotate writes its "Continued" line through write with bytes_ at 0, so the check is not reached
  // again.
  if (bytes_ >= kLogRotateBytes) rotate();
}

void ScriptLog::rotate() {
  // The full file becomes the first older part; the run's log goes on in a
  // new one.
  std::fclose(file_);
  rotateLogFile(path_, kLogKeptParts);
  bytes_ = 0;
  file_ = std::fopen(path_.c_str(), "ab");
  // When the reopen fails, file_ stays null and this write does nothing.
  write(get_TimeStr(*clock_) + "   Continued from " + path_.filename().string() + ".1");
}

void ScriptLog::line(uint32_t elapsedTenths, uint32_t sincePrevious, const std::string& keyword) {
  write(get_TimeStr(*clock_) + "   " + std::to_string(elapsedTenths) + "   " + std::to_string(sincePrevious) +
        "   " + keyword);
}

void ScriptLog::end(uint32_t elapsedTenths, uint32_t runTenths) {
  if (!file_) return;
  write(get_TimeStr(*clock_) + "   " + std::to_string(elapsedTenths) + "   Script end");
  write("Script duration " + std::to_string(runTenths));
  // Checked again because either write above may have closed the file.
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void ScriptLog::startRefused(const std::string& why) {
  // Reads clock_, which only open sets.
  write(get_TimeStr(*clock_) + "   Start refused: " + why);
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace zovo
