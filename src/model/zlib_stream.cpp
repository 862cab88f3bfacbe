// The zlib streams of the record files.
#include "model/zlib_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

#include "platform/atomic_file.h"

namespace zovo {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr int kWindowBits = 15;  // zlib header and trailer, 32 KiB window
constexpr int kMemLevel = 8;     // zlib's default
}  // namespace

struct DeflateSink::State {
  z_stream z{};
};

struct InflateSource::State {
  z_stream z{};
};

DeflateSink::DeflateSink(ByteSink& out, int level) : z_(std::make_unique<State>()), out_(out) {
  const int rc = deflateInit2(&z_->z, level, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw ECompressionError("Cannot start the compressor");
  in_.reserve(kChunk);
  buf_.resize(kChunk);
}

DeflateSink::~DeflateSink() { deflateEnd(&z_->z); }

void DeflateSink::write(const void* data, size_t n) {
  if (finished_) throw ECompressionError("Write after the end of the compressed stream");
  const auto* p = static_cast<const unsigned char*>(data);
  if (in_.size() + n <= kChunk) {
    in_.insert(in_.end(), p, p + n);
    return;
  }
  if (!in_.empty()) {
    compress(in_.data(), in_.size(), Z_NO_FLUSH);
    in_.clear();
  }
  if (n >= kChunk)
    compress(p, n, Z_NO_FLUSH);  // frames go to deflate without a copy
  else
    in_.insert(in_.end(), p, p + n);
}

void DeflateSink::finish() {
  if (finished_) return;
  compress(in_.data(), in_.size(), Z_FINISH);
  in_.clear();
  finished_ = true;
}

void DeflateSink::compress(const unsigned char* data, size_t n, int flush) {
  z_stream& z = z_->z;
  z.next_in = const_cast<unsigned char*>(data);
  size_t left = n;
  for (;;) {
    const auto take = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    z.avail_in = take;
    left -= take;
    const int f = left > 0 ? Z_NO_FLUSH : flush;
    int rc;
    do {
      z.next_out = buf_.data();
      z.avail_out = static_cast<uInt>(buf_.size());
      rc = deflate(&z, f);
      if (rc == Z_STREAM_ERROR) throw ECompressionError("Compressor state damaged");
      const size_t have = buf_.size() - z.avail_out;
      if (have > 0) out_.write(buf_.data(), have);
    } while (z.avail_out == 0 || (f == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) return;
  }
}

InflateSource::InflateSource(ByteSource& in) : z_(std::make_unique<State>()), in_(in) {
  const int rc = inflateInit2(&z_->z, kWindowBits);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw ECompressionError("Cannot start the decompressor");
  inBuf_.resize(kChunk);
  outBuf_.resize(kChunk);
}

InflateSource::~InflateSource() { inflateEnd(&z_->z); }

bool InflateSource::atEnd() {
  if (outAt_ < outEnd_) return false;
  outAt_ = 0;
  outEnd_ = inflateInto(outBuf_.data(), outBuf_.size());
  return outEnd_ == 0;
}

size_t InflateSource::readSome(void* data, size_t n) {
  auto* dst = static_cast<unsigned char*>(data);
  size_t got = std::min(n, outEnd_ - outAt_);
  std::memcpy(dst, outBuf_.data() + outAt_, got);
  outAt_ += got;
  while (got < n) {
    const size_t want = n - got;
    if (want >= outBuf_.size()) {
      const size_t k = inflateInto(dst + got, want);
      if (k == 0) break;
      got += k;
    } else {
      outAt_ = 0;
      outEnd_ = inflateInto(outBuf_.data(), outBuf_.size());
      if (outEnd_ == 0) break;
      const size_t k = std::min(want, outEnd_);
      std::memcpy(dst + got, outBuf_.data(), k);
      outAt_ = k;
      got += k;
    }
  }
  return got;
}

size_t InflateSource::inflateInto(unsigned char* dst, size_t n) {
  if (streamEnd_ || n == 0) return 0;
  z_stream& z = z_->z;
  z.next_out = dst;
  z.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
  const uInt asked = z.avail_out;
  while (z.avail_out > 0) {
    if (z.avail_in == 0) {
      const size_t r = in_.read(inBuf_.data(), inBuf_.size());
      if (r == 0) {
        // The file ends before the compressed stream does. Hand out what
        // came, report the cut at the next read.
        if (z.avail_out < asked) break;
        throw EReadError("Compressed data cut off", position());
      }
      z.next_in = inBuf_.data();
      z.avail_in = static_cast<uInt>(r);
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      streamEnd_ = true;
      break;
    }
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR)
      throw EReadError("Damaged compressed data", position() + (asked - z.avail_out));
    // Z_OK or Z_BUF_ERROR (needs more input): go on.
  }
  return asked - z.avail_out;
}

namespace {
class AtomicFileSink : public ByteSink {
 public:
  explicit AtomicFileSink(AtomicFileWriter& file) : file_(file) {}
  void write(const void* data, size_t n) override { file_.write(data, n); }

 private:
  AtomicFileWriter& file_;
};
}  // namespace

void writeCompressedFile(const std::filesystem::path& target, const std::function<void(ByteSink&)>& body) {
  AtomicFileWriter file(target);
  AtomicFileSink sink(file);
  DeflateSink z(sink);
  body(z);
  z.finish();
  file.commit();
}

}  // namespace zovo
