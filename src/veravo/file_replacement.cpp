// Replacing a file whole.
#include "file_replacement.h"

#include <cerrno>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veravo {

namespace {

// sizeof kChars counts the terminating zero, so the range 0..35 covers exactly the 36 characters.
// Each thread seeds its own generator once.
std::string randomText(size_t n) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string s(n, ' ');
  for (char& c : s) c = kChars[pick(rng)];
  return s;
}

// Flushing the folder makes the rename itself durable. commit ignores the result, since the file
// is already in place by then.
bool syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : target_(path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A link is resolved to its final target, so the rename replaces that file and the link
  // survives. If resolving fails, the link's own path is used.
  if (fs::is_symlink(path, ec)) {
    const fs::path resolved = fs::canonical(path, ec);
    if (!ec) target_ = resolved.string();
  }
  const fs::path target(target_);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();
  // A name clash (EEXIST from O_EXCL) draws another name, up to 100 times; any other error stops
  // at once.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = (folder / ("." + name + "." + randomText(6))).string();
    // Created like any new file (0666 less the umask); an existing target's
    // permissions are given to it on commit.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  // No file was created, so discard must not unlink this name.
  if (fd_ < 0) temp_.clear();
}

FileReplacement::~FileReplacement() { discard(); }

bool FileReplacement::write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  // A write may take fewer bytes than asked. The loop resumes after them, and it retries an
  // interrupted call.
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  struct stat st {};
  bool ok = true;
  // Copies only the permission bits of an existing target. When there is none, the file keeps its
  // creation mode.
  if (::stat(target_.c_str(), &st) == 0) ok = ::fchmod(fd_, st.st_mode & 07777) == 0;
  ok = ::fsync(fd_) == 0 && ok;
  ok = ::close(fd_) == 0 && ok;
  // The file is closed before the rename so that all its data is on disk first. It is then marked
  // closed so that discard will not close it again.
  fd_ = -1;
  if (!ok || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  const std::filesystem::path target(target_);
  syncFolder(target.has_parent_path() ? target.parent_path().string() : ".");
  return true;
}

void FileReplacement::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace veravo
