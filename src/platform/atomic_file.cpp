// Crash-safe file writing.
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zovo {

namespace fs = std::filesystem;

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0)
    throw EFileWriteError("Cannot create file " + target_.string() + ": " + std::strerror(errno));
  temp_ = tmpl;
  // mkstemp makes the file 0600; give it the usual mode of a data file.
  ::fchmod(fd_, 0644);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void AtomicFileWriter::write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw EFileWriteError("Cannot write file " + target_.string() + ": " + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void AtomicFileWriter::commit() {
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    throw EFileWriteError("Cannot write file " + target_.string() + ": " + std::strerror(errno));
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    throw EFileWriteError("Cannot write file " + target_.string() + ": " + std::strerror(errno));
  committed_ = true;
}

void writeFileAtomic(const fs::path& target, std::string_view bytes) {
  AtomicFileWriter w(target);
  w.write(bytes);
  w.commit();
}

bool readWholeFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace zovo
