// The program folder and the log folder.
#include "platform/paths.h"

#include <cstdlib>
#include <system_error>

namespace zovo {

namespace fs = std::filesystem;

// Takes the first non-empty variable among ZOVOZARAD_HOME, XDG_DATA_HOME and HOME, so a variable
// set to "" counts as unset; the temporary folder is the last resort.
fs::path programFolder() {
  fs::path p;
  if (const char* home = std::getenv("ZOVOZARAD_HOME"); home && *home) {
    p = home;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    p = fs::path(xdg) / "Zovozarad";
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    p = fs::path(h) / ".local" / "share" / "Zovozarad";
  } else {
    p = fs::temp_directory_path() / "Zovozarad";
  }
  // Any error from making the folder stays in ec, so the path is returned even when it could not
  // be created.
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

fs::path logFolder() {
  fs::path p = programFolder() / "log";
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

fs::path executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the working directory is used instead.
  if (ec) return fs::current_path();
  return exe.parent_path();
}

}  // namespace zovo
