// The path policy of the remote channels.
#include "remote/remote_paths.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "platform/encoding.h"

namespace zovo {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

/// The name as an error message may quote it: UTF-8, control characters as
/// "?" (the reply is one line), at most 100 characters.
std::string quoted(std::string_view name) {
  std::string s(name.substr(0, 100));
  for (char& c : s)
    if (isControl(static_cast<unsigned char>(c))) c = '?';
  return "\"" + cp1252ToUtf8(s) + "\"";
}

[[noreturn]] void refuse(std::string_view name, const std::string& why) {
  throw RemotePathError("Remote name " + quoted(name) + " refused: " + why);
}

/// A drive letter ("C:") or any ":" that Windows partners use for streams.
bool hasDriveOrColon(std::string_view name) { return name.find(':') != std::string_view::npos; }

/// The parts of a name split at "/" and "\"; empty parts and "." dropped.
std::vector<std::string_view> partsOf(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      std::string_view part = name.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

/// Checks the text of a name and answers its parts. `allowEmpty`: an empty
/// name (or one of only "." and separators) answers no parts.
std::vector<std::string_view> checkedParts(std::string_view name, bool allowEmpty) {
  if (std::any_of(name.begin(), name.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
    refuse(name, "control character");
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) refuse(name, "absolute path");
  if (hasDriveOrColon(name)) refuse(name, "absolute path or drive");
  if (name.size() > 4096) refuse(name, "too long");
  std::vector<std::string_view> parts = partsOf(name);
  for (std::string_view p : parts)
    if (p == "..") refuse(name, "\"..\" leaves the data folder");
  if (parts.empty() && !allowEmpty) refuse(name, "no file name");
  return parts;
}

/// True when `path` lies in `folder` or is it (both canonical).
bool within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty() && std::next(f) == folder.end()) return true;  // trailing separator of the folder
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

/// The path that opening `path` reaches: its symbolic links followed, also
/// a last one that points at nothing yet (a writer would create its target),
/// and then the folders' links. Sets `ec` when that cannot be told.
std::filesystem::path followLinks(std::filesystem::path path, std::error_code& ec) {
  for (int hops = 0; hops < 40; ++hops) {
    const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return {};
    ec.clear();
    if (!std::filesystem::is_symlink(st)) return std::filesystem::weakly_canonical(path, ec);
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return {};
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

/// True when `entry` may be a file a writer makes of the file name whose
/// part before its first "." is `stem`: the stem followed by an extension,
/// a suffix ("_kinetic.csv") or a number ("0001.tif").
bool madeOf(const std::string& entry, const std::string& stem) {
  if (entry.size() <= stem.size() || entry.compare(0, stem.size(), stem) != 0) return false;
  const char next = entry[stem.size()];
  return next == '.' || next == '_' || (next >= '0' && next <= '9');
}

/// The writers add their extension or suffix to a name, and a file writer
/// follows a symbolic link it finds in place: a link beside the name that
/// could become one of its files and leads out of the data folder refuses
/// the name. (The peers are the user's own programs: this keeps the names
/// in the data folder, it is no fence against the user.)
void refuseLinksOut(const std::filesystem::path& base, const std::filesystem::path& folder,
                    const std::filesystem::path& fileName, std::string_view name) {
  std::string stem = fileName.string();
  stem.resize(std::min(stem.size(), stem.find('.')));
  std::string blanksAsUnderscores = stem;
  std::replace(blanksAsUnderscores.begin(), blanksAsUnderscores.end(), ' ', '_');
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!madeOf(entry, stem) && !madeOf(entry, blanksAsUnderscores)) continue;
    std::error_code lec;
    if (!it->is_symlink(lec)) continue;
    const std::filesystem::path to = followLinks(it->path(), lec);
    if (lec || !within(base, to)) {
      std::string shown = entry.substr(0, 100);
      for (char& c : shown)
        if (isControl(static_cast<unsigned char>(c))) c = '?';
      refuse(name, "\"" + shown + "\" is a link out of the data folder");
    }
  }
}

std::filesystem::path resolve(const std::filesystem::path& dataFolder, std::string_view name, bool allowEmpty) {
  const std::vector<std::string_view> parts = checkedParts(name, allowEmpty);
  if (dataFolder.empty()) refuse(name, "no data folder");
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(dataFolder, ec);
  if (ec) refuse(name, "the data folder cannot be read");
  std::filesystem::path target = base;
  for (std::string_view p : parts) target /= cp1252ToUtf8(p);
  // Symbolic links inside the data folder may point anywhere: where the
  // name leads decides.
  // Where that cannot be told, the file system's word says why (a name
  // part longer than it takes: "File name too long").
  const std::filesystem::path canonical = followLinks(target, ec);
  if (ec) refuse(name, ec.message());
  if (!within(base, canonical)) refuse(name, "leaves the data folder");
  if (!parts.empty()) {
    // The files the writers make of the name lie in the name's folder.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(target.parent_path(), ec);
    if (ec) refuse(name, ec.message());
    if (!within(base, folder)) refuse(name, "leaves the data folder");
    refuseLinksOut(base, folder, target.filename(), name);
  }
  return target;
}

}  // namespace

std::filesystem::path resolveRemoteName(const std::filesystem::path& dataFolder, std::string_view latin1Name) {
  return resolve(dataFolder, latin1Name, false);
}

std::string checkRemoteNamePart(std::string_view latin1Part, std::string_view what) {
  const std::string label(what);
  if (latin1Part.empty()) throw RemotePathError(label + " is empty");
  if (std::any_of(latin1Part.begin(), latin1Part.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
    throw RemotePathError(label + " " + quoted(latin1Part) + " refused: control character");
  if (latin1Part.find_first_of("/\\:") != std::string_view::npos || latin1Part == "." || latin1Part == "..")
    throw RemotePathError(label + " " + quoted(latin1Part) + " refused: must be a single name part");
  if (latin1Part.size() > 255) throw RemotePathError(label + " refused: too long");
  return cp1252ToUtf8(latin1Part);
}

std::filesystem::path resolveRemoteFolder(const std::filesystem::path& dataFolder, std::string_view latin1Folder) {
  const std::filesystem::path folder = resolve(dataFolder, latin1Folder, true);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) refuse(latin1Folder, "no such folder below the data folder");
  return folder;
}

}  // namespace zovo
