// Replacing a file whole: the new content goes to a temporary file beside it,
// which is then renamed over it.
#pragma once

#include <string>

namespace veravo {

/// A temporary file in the folder of `path`, named ".<name>.<random>", that
/// replaces `path` on commit(): the file at `path` is then either the whole
/// new content or, after any failure, untouched. A symbolic link at `path` is
/// kept, and the file it points at is replaced.
/// Thread context: one owner.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();  // removes the temporary file unless it was committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  /// Whether the temporary file was created.
  bool ok() const { return fd_ >= 0; }
  const std::string& tempPath() const { return temp_; }
  /// Writes all of `data`; false on a failed write.
  bool write(const void* data, size_t size);
  /// Flushes the temporary file to disk, gives it the permissions of the file
  /// it replaces, renames it over that file and flushes the folder. False
  /// when any step failed; the temporary file is gone either way.
  bool commit();

 private:
  void discard();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace veravo
