// The one path policy for every name that arrives from a remote peer (the
// command socket, the D-Bus service, the underscore file names, MTP_CODE, ID
// and DEST_DIR): names resolve below the data folder. Absolute paths (also
// drive letters and UNC names), "..", control characters and names whose
// canonical form leaves the data folder are refused with RemotePathError.
// Dialogs and locally opened scripts do not come here and keep their
// freedom. Qt-free; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "remote/vexmo.h"

namespace zovo {

/// A remote name was refused; the message names the name and the reason.
class RemotePathError : public RemoteCommandError {
 public:
  using RemoteCommandError::RemoteCommandError;
};

/// Resolves a file name of a remote peer below `dataFolder`. The name comes
/// as Latin-1 bytes (as the peer sent it); "/" and "\" both separate folders.
/// Answers the path (UTF-8) below the data folder; a name with an extension
/// keeps it. Throws RemotePathError for an empty name, an absolute name, a
/// ".." part, a control character, or a name whose canonical form (symbolic
/// links followed) leaves the data folder. The writers add an extension or a
/// suffix to the name (".tif", "0001.tif", "_kinetic.csv"; a record file cuts
/// the name at its first "."): a symbolic link beside it that may become such
/// a file (the name's part before its first ".", then ".", "_" or a digit)
/// and leads out of the data folder refuses the name too.
std::filesystem::path resolveRemoteName(const std::filesystem::path& dataFolder, std::string_view latin1Name);

/// A single name part (MTP_CODE, ID): not empty, no separator, not "." or
/// "..", no control character, no drive letter. Answers it as UTF-8; throws
/// RemotePathError naming `what` otherwise.
std::string checkRemoteNamePart(std::string_view latin1Part, std::string_view what);

/// DEST_DIR: a folder name resolved like resolveRemoteName (".", "./" and an
/// empty name are the data folder itself) that must exist as a folder.
/// Throws RemotePathError otherwise.
std::filesystem::path resolveRemoteFolder(const std::filesystem::path& dataFolder, std::string_view latin1Folder);

}  // namespace zovo
