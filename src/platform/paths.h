// The program folder and the log folder.
#pragma once

#include <filesystem>

namespace zovo {

/// The program folder: $ZOVOZARAD_HOME if set, else $XDG_DATA_HOME/Zovozarad,
/// else ~/.local/share/Zovozarad. Created when missing. Any thread.
std::filesystem::path programFolder();
/// The folder for the fixed-name logs: programFolder()/"log", created when missing.
std::filesystem::path logFolder();
/// The folder of the running executable (where the plug-in libraries lie).
std::filesystem::path executableFolder();

}  // namespace zovo
