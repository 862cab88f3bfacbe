// Crash-safe file writing.
#include "platform/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zovo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".tmp.";
constexpr size_t kTempRandom = 6;
// Room left in a 255-byte file name for "." and ".tmp.XXXXXX".
constexpr size_t kMaxNamePart = 255 - 1 - kTempMark.size() - kTempRandom;
// A temporary file this young and still empty may belong to a writer that
// has created it but not yet locked it.
constexpr auto kFreshEmpty = std::chrono::seconds(10);

[[noreturn]] void fail(const char* what, const fs::path& target) {
  throw EFileWriteError(std::string(what) + " " + target.string() + ": " + std::strerror(errno));
}

// The part of the target's name that its temporary files carry.
std::string namePart(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.size() > kMaxNamePart) name.resize(kMaxNamePart);
  return name;
}

bool isTempRandom(std::string_view s) {
  if (s.size() != kTempRandom) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// ".<name>.tmp.XXXXXX" for `name` (any name when empty).
bool isTempNameOf(std::string_view file, std::string_view name) {
  const size_t tail = kTempMark.size() + kTempRandom;
  if (file.size() < 1 + tail || file.front() != '.') return false;
  if (!isTempRandom(file.substr(file.size() - kTempRandom))) return false;
  if (file.substr(file.size() - tail, kTempMark.size()) != kTempMark) return false;
  return name.empty() || file.substr(1, file.size() - 1 - tail) == name;
}

// Removes `path` when it is a temporary file of this user that no writer
// holds: a live writer keeps its file locked, and the lock goes with the
// writer's process.
void removeIfAbandoned(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  const bool mine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (mine && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    const bool freshAndEmpty =
        st.st_size == 0 && std::chrono::system_clock::now() - modified < kFreshEmpty;
    if (!freshAndEmpty) ::unlink(path.c_str());
  }
  ::close(fd);
}

// The file a write to `target` replaces: symbolic links followed to their
// final target (which need not exist yet).
fs::path resolveTarget(const fs::path& target) {
  fs::path p = target;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) return p;
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  errno = ELOOP;
  fail("Cannot write file", target);
}

// Fresh randomness for every name: a generator's state would be copied into
// forked processes, which would then try the same names.
std::string randomSuffix() {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device device;
  uint64_t v = (uint64_t(device()) << 32) ^ device();
  std::string s(kTempRandom, '0');
  for (char& c : s) {
    c = kChars[v % (sizeof kChars - 1)];
    v /= sizeof kChars - 1;
  }
  return s;
}

void syncFolder(const fs::path& dir, const fs::path& target) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder (EINVAL); only a failed write
  // means the rename may not last.
  const bool failed = ::fsync(fd) != 0 && errno == EIO;
  ::close(fd);
  if (failed) fail("Cannot write file", target);
}

}  // namespace

void removeStaleTempFilesOf(const fs::path& target) {
  const fs::path file = resolveTarget(target);
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const std::string name = namePart(file);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (isTempNameOf(entry, name)) removeIfAbandoned(it->path());
  }
}

void removeStaleTempFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isTempNameOf(it->path().filename().string(), {})) removeIfAbandoned(it->path());
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(resolveTarget(target)) {
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  removeStaleTempFilesOf(target_);
  const std::string prefix = "." + namePart(target_) + std::string(kTempMark);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = dir / (prefix + randomSuffix());
    // Created as any new file of this user (the umask applies).
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
      temp_.clear();
      fail("Cannot create file", target_);
    }
  }
  // Held until the file is renamed or removed: it tells a later clean-up
  // that this file is still being written.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // The replacement keeps the permission bits of the file it replaces.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void AtomicFileWriter::write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file", target_);
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void AtomicFileWriter::commit() {
  if (::fsync(fd_) != 0) fail("Cannot write file", target_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("Cannot write file", target_);
  committed_ = true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail("Cannot write file", target_);
  fs::path dir = target_.parent_path();
  syncFolder(dir.empty() ? fs::path(".") : dir, target_);
}

void writeFileAtomic(const fs::path& target, std::string_view bytes) {
  AtomicFileWriter w(target);
  w.write(bytes);
  w.commit();
}

bool readWholeFile(const fs::path& path, std::string& out) {
  out.clear();
  // Only a regular file is read: a folder, a pipe or a device named where a
  // file belongs would fail the read or block it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > 0) out.reserve(size_t(st.st_size));
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace zovo
