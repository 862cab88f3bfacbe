// Test helper: points the library log at a temporary file and reads it back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vedozed/log_file.h"

namespace vedozed::test {

class LogCapture {
 public:
  LogCapture() { LogFile::instance().setFile((dir_.path().string() + "/").c_str(), "Vimba.log"); }
  ~LogCapture() {
    LogFile::instance().setFile("", "");
    LogFile::instance().setCountRepeats(true);
  }

  /// Every line is written, also a repeated one: for tests of the lines
  /// that a run of them would otherwise leave out.
  void writeEveryLine() { LogFile::instance().setCountRepeats(false); }

  std::string path() const { return (dir_.path() / "Vimba.log").string(); }
  const std::filesystem::path& dir() const { return dir_.path(); }

  /// Every line of the file, without the time and thread prefix where it has one.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) out.push_back(stripPrefix(line));
    return out;
  }
  /// The texts of the lines the calling thread wrote, with the blank line
  /// before a call line (written together with it); the lines of the
  /// library's own threads (the status worker) are left out.
  std::vector<std::string> ownTexts() const {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(::gettid()));
    static const std::regex prefix(R"(^\(\d\d:\d\d:\d\d,\d{3}\) (0x[0-9a-f]{8}) )");
    std::vector<std::string> out;
    bool blank = false;
    std::smatch m;
    for (const std::string& line : lines()) {
      if (line.empty()) {
        blank = true;
        continue;
      }
      if (std::regex_search(line, m, prefix) && m[1] == id) {
        if (blank) out.emplace_back();
        out.push_back(m.suffix());
      }
      blank = false;
    }
    return out;
  }
  std::vector<std::string> lines() const {
    std::ifstream in(path());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  /// Whether some line's text equals `text`.
  bool has(const std::string& text) const {
    for (const std::string& t : texts())
      if (t == text) return true;
    return false;
  }
  /// Whether some line's text contains `part`.
  bool contains(const std::string& part) const {
    for (const std::string& t : texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  /// Index of the first line at or after `from` whose text equals `text`, or -1.
  int indexOf(const std::string& text, int from = 0) const {
    const auto all = texts();
    for (int i = from; i < static_cast<int>(all.size()); ++i)
      if (all[i] == text) return i;
    return -1;
  }

  static std::string stripPrefix(const std::string& line) {
    static const std::regex prefix(R"(^\(\d\d:\d\d:\d\d,\d{3}\) 0x[0-9a-f]{8} )");
    std::smatch m;
    if (std::regex_search(line, m, prefix)) return m.suffix();
    return line;
  }

 private:
  zovo::test::TempDir dir_;
};

}  // namespace vedozed::test
