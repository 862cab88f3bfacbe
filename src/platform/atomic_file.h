// Crash-safe file writing: a temporary file beside the target, renamed over it.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zovo {

class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes `bytes` to `target` through a temporary file in the same folder,
/// flushed to disk and renamed over the target. Throws EFileWriteError; on
/// failure the target is unchanged and no temporary file is left.
void writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

/// Removes the temporary files that writes of `target` left when their
/// process ended before the rename (a crash, a kill). Files that a running
/// writer holds stay. Every write of a target does this first.
void removeStaleTempFilesOf(const std::filesystem::path& target);
/// The same for every target in `folder`: the program runs it on its own
/// folders at start.
void removeStaleTempFiles(const std::filesystem::path& folder);

/// Reads a whole file into `out`. False (and `out` empty) when the path names
/// no regular file (missing, a folder, a pipe, a device) or the file cannot be
/// read; never throws.
bool readWholeFile(const std::filesystem::path& path, std::string& out);

/// Streams into a temporary file beside the target (".<name>.tmp.XXXXXX",
/// locked while it is written); `commit` flushes, syncs and renames it over
/// the target, then syncs the folder. Destroying it without commit removes
/// the temporary file and leaves the target unchanged. A target that is a
/// symbolic link stays one: the file it points to is replaced. The
/// replacement keeps the permission bits of the file it replaces; a new file
/// gets the user's default (0666 less the umask).
class AtomicFileWriter {
 public:
  /// Removes what earlier writes of the target left (removeStaleTempFilesOf)
  /// and creates the temporary file. Throws EFileWriteError.
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  /// Appends bytes; throws EFileWriteError when the write fails.
  void write(const void* data, size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  /// Makes the file the target. Throws EFileWriteError.
  void commit();
  /// The file that is replaced: the target with its links followed.
  const std::filesystem::path& targetPath() const { return target_; }
  const std::filesystem::path& tempPath() const { return temp_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace zovo
