// Byte streams that record-file blocks are written to and read from.
#include "model/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zovo {

// The start is taken before read() moves the position, so the error names the byte where the value
// began, not where the data ran out.
void ByteSource::readExact(void* data, size_t n, const char* what) {
  const uint64_t start = position_;
  if (read(data, n) != n) throw EReadError(std::string("Data end inside ") + what, start);
}

size_t MemorySource::readSome(void* data, size_t n) {
  // at_ never passes the size, so this cannot wrap; at the end k is 0.
  const size_t k = std::min(n, bytes_.size() - at_);
  std::memcpy(data, bytes_.data() + at_, k);
  at_ += k;
  return k;
}

std::string_view MemorySource::lendSome(size_t n) {
  const std::string_view lent = bytes_.substr(at_, n);
  at_ += lent.size();
  return lent;
}

FileSource::FileSource(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EReadError("Cannot open " + path.string() + ": " + std::strerror(errno), 0);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

// Looks by reading one byte through readSome, not read(), so position() stays; the byte waits in
// peeked_.
bool FileSource::atEnd() {
  if (peeked_ >= 0) return false;
  unsigned char b;
  if (readSome(&b, 1) == 0) return true;
  peeked_ = b;
  return false;
}

size_t FileSource::readSome(void* data, size_t n) {
  auto* p = static_cast<unsigned char*>(data);
  size_t got = 0;
  if (n > 0 && peeked_ >= 0) {
    *p++ = static_cast<unsigned char>(peeked_);
    peeked_ = -1;
    ++got;
  }
  while (got < n && !eof_) {
    const ssize_t r = ::read(fd_, p, n - got);
    if (r < 0) {
      // A read cut short by a signal is tried again; other errors name position(), which does not
      // count this call's bytes yet.
      if (errno == EINTR) continue;
      throw EReadError("Cannot read " + path_.string() + ": " + std::strerror(errno), position());
    }
    if (r == 0) {
      eof_ = true;
      break;
    }
    p += r;
    got += static_cast<size_t>(r);
  }
  return got;
}

}  // namespace zovo
