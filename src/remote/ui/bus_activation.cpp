// The automation service's activation file.
#include "remote/ui/bus_activation.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"

namespace zovo {

// XDG_DATA_HOME counts only as an absolute path. Otherwise HOME/.local/share is used, or "/" when
// HOME is unset or empty, so HOME=/home/u gives
// /home/u/.local/share/dbus-1/services/<service>.service.
std::filesystem::path activationFilePath(const std::string& service) {
  std::filesystem::path dataHome;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    dataHome = x;
  } else {
    const char* home = std::getenv("HOME");
    dataHome = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
  }
  return dataHome / "dbus-1" / "services" / (service + ".service");
}

void registerActivation(const std::string& service, const std::filesystem::path& program) {
  const std::string exe = program.string();
  // The bus splits Exec like a shell; the path goes in single quotes.
  if (exe.find_first_of("'\n\r") != std::string::npos)
    throw std::runtime_error("The program path " + exe + " cannot be registered (quote or line break)");
  const std::filesystem::path file = activationFilePath(service);
  std::error_code ec;
  // Errors come back in ec rather than as exceptions.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw EFileWriteError("Cannot create " + file.parent_path().string() + ": " + ec.message());
  writeFileAtomic(file, "[D-BUS Service]\nName=" + service + "\nExec='" + exe + "'\n");
}

void unregisterActivation(const std::string& service) {
  const std::filesystem::path file = activationFilePath(service);
  std::error_code ec;
  // A missing file is not an error here, so only a real failure throws.
  std::filesystem::remove(file, ec);
  if (ec) throw std::runtime_error("Cannot remove " + file.string() + ": " + ec.message());
}

}  // namespace zovo
