// Test helpers: a temporary folder removed at the end, and a temporary
// program folder (ZOVOZARAD_HOME) for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zovo::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zovo-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// An actinic-light table ("default.par": its size line and the PAR of
/// each AL step 1 .. 20, as the RODUD head has them; no headings, no
/// currents) in each head's data folder of a program folder, so that a
/// first start does not stop at the window that asks for one. (A table
/// without the PAR of every step is refused.)
inline void writeActinicTables(const std::filesystem::path& programFolder) {
  static constexpr int kPar[] = {10, 20, 35, 55, 80, 110, 145, 185, 230, 280,
                                 335, 395, 460, 530, 610, 700, 800, 925, 1075, 1250};
  std::string table = "3,22\r\n";
  for (int step = 1; step <= 20; ++step)
    table += "2," + std::to_string(step + 1) + "," + std::to_string(kPar[step - 1]) + "\r\n";
  for (const char* head : {"Data_REVA", "Data_RGB", "Data_RODUD", "Data_Ruvik", "Data_TRILB", "Data_VEDA",
                           "Data_VOROZ", "Data_ZUZE"}) {
    std::filesystem::create_directories(programFolder / head);
    std::ofstream(programFolder / head / "default.par", std::ios::binary) << table;
  }
}

/// Points ZOVOZARAD_HOME at a fresh temporary folder for its lifetime.
class TempHome {
 public:
  TempHome() {
    const char* old = std::getenv("ZOVOZARAD_HOME");
    if (old) old_ = old, hadOld_ = true;
    ::setenv("ZOVOZARAD_HOME", dir_.path().c_str(), 1);
  }
  ~TempHome() {
    if (hadOld_)
      ::setenv("ZOVOZARAD_HOME", old_.c_str(), 1);
    else
      ::unsetenv("ZOVOZARAD_HOME");
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace zovo::test
