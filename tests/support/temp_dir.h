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

/// Points ZOVOZARAD_HOME at a fresh temporary folder for its lifetime.
/// An actinic-light table ("default.par", its size line only) in each head's
/// data folder of a program folder, so that a first start does not stop at
/// the window that asks for one.
inline void writeActinicTables(const std::filesystem::path& programFolder) {
  for (const char* head : {"Data_REVA", "Data_RGB", "Data_RODUD", "Data_Ruvik", "Data_TRILB", "Data_VEDA",
                           "Data_VOROZ", "Data_ZUZE"}) {
    std::filesystem::create_directories(programFolder / head);
    std::ofstream(programFolder / head / "default.par", std::ios::binary) << "3,22\r\n";
  }
}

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
