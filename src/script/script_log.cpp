// The run log.
#include "script/script_log.h"

#include "model/date_hex.h"
#include "script/script_text.h"

namespace zovo {

bool ScriptLog::open(const std::filesystem::path& path, const Clock& clock) {
  clock_ = &clock;
  file_ = std::fopen(path.c_str(), "ab");
  if (!file_) return false;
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
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void ScriptLog::line(uint32_t elapsedTenths, uint32_t sincePrevious, const std::string& keyword) {
  write(get_TimeStr(*clock_) + "   " + std::to_string(elapsedTenths) + "   " + std::to_string(sincePrevious) +
        "   " + keyword);
}

void ScriptLog::end(uint32_t elapsedTenths, uint32_t runTenths) {
  if (!file_) return;
  write(get_TimeStr(*clock_) + "   " + std::to_string(elapsedTenths) + "   Script end");
  write("Script duration " + std::to_string(runTenths));
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace zovo
