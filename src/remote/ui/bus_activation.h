// The automation service's registration: "/regserver" writes a D-Bus
// activation file of the user's, so that a client's call starts the
// program; "/unregserver" removes it.
#pragma once

#include <filesystem>
#include <string>

namespace zovo {

/// The user's activation file of a service:
/// $XDG_DATA_HOME/dbus-1/services/<service>.service ($XDG_DATA_HOME: else
/// ~/.local/share).
std::filesystem::path activationFilePath(const std::string& service);

/// Writes the activation file that starts `program` for `service`
/// (crash-safe; the folders are made). Throws std::runtime_error for a
/// program path the file cannot carry (a quote or a line break in it) and
/// EFileWriteError when it cannot be written.
void registerActivation(const std::string& service, const std::filesystem::path& program);
/// Removes the activation file; a missing one is fine. Throws
/// std::runtime_error when it exists and cannot be removed.
void unregisterActivation(const std::string& service);

}  // namespace zovo
