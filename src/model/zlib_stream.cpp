// The zlib streams of the record files.
#include "model/zlib_stream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <zlib.h>

#include "model/adler32.h"
#include "platform/atomic_file.h"

namespace zovo {

namespace {
constexpr size_t kChunk = 64 * 1024;
// Compressed bytes copied from a source that lends none at a time: fewer,
// larger inflate calls (each ends by copying up to 32 KiB into zlib's
// window). Lent bytes go to the inflater in pieces of up to kMaxLent.
constexpr size_t kInflateInput = 512 * 1024;
constexpr size_t kMaxLent = size_t(1) << 30;
// Inflated bytes kept for the small reads of the values between frames.
constexpr size_t kInflateOutput = 64 * 1024;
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

// ---- ParallelDeflateSink ----

namespace {

constexpr size_t kWindow = 32 * 1024;
constexpr size_t kMaxChunk = size_t(64) << 20;

// The two bytes of a zlib header with window bits 15 at a compression level,
// as zlib writes them.
std::array<unsigned char, 2> zlibHeader(int level) {
  const int effective = level == Z_DEFAULT_COMPRESSION ? 6 : level;
  const unsigned flags = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
  unsigned header = ((Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8) | (flags << 6);
  header += 31 - header % 31;
  return {static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
}

// A raw deflate stream state (no header, no trailer) for one thread.
class RawDeflater {
 public:
  explicit RawDeflater(int level) {
    const int rc = deflateInit2(&z_, level, Z_DEFLATED, -kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw ECompressionError("Cannot start the compressor");
  }
  ~RawDeflater() { deflateEnd(&z_); }
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  // Compresses `in` on its own after the dictionary `dict` (the data before
  // it), ending at a byte boundary, or with the final block when `last`.
  void compress(const std::vector<unsigned char>& dict, const std::vector<unsigned char>& in, bool last,
                std::vector<unsigned char>& out) {
    if (deflateReset(&z_) != Z_OK) throw ECompressionError("Compressor state damaged");
    if (!dict.empty() && deflateSetDictionary(&z_, dict.data(), static_cast<uInt>(dict.size())) != Z_OK)
      throw ECompressionError("Compressor state damaged");
    out.resize(deflateBound(&z_, static_cast<uLong>(in.size())) + 64);
    z_.next_in = const_cast<unsigned char*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    size_t have = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z_.next_out = out.data() + have;
      z_.avail_out = static_cast<uInt>(out.size() - have);
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw ECompressionError("Compressor state damaged");
      have = out.size() - z_.avail_out;
      const bool complete = last ? rc == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0;
      if (complete) break;
      out.resize(out.size() * 2);
    }
    out.resize(have);
  }

 private:
  z_stream z_{};
};

}  // namespace

struct ParallelDeflateSink::Job {
  std::vector<unsigned char> in;    // the chunk
  std::vector<unsigned char> dict;  // up to 32 KiB of the data before it
  bool last = false;
  std::vector<unsigned char> out;   // its raw deflate blocks
  unsigned long adler = 1;          // of `in`
  std::exception_ptr error;
  bool done = false;  // under Shared::m

  void run(RawDeflater& d) {
    try {
      adler = adler32_z(1, in.data(), in.size());
      d.compress(dict, in, last, out);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

struct ParallelDeflateSink::Shared {
  std::mutex m;
  std::condition_variable work, done;
  std::deque<std::shared_ptr<Job>> todo;     // not started yet
  std::deque<std::shared_ptr<Job>> pending;  // not written yet, oldest first
  bool stop = false;
  unsigned workers = 0;
  std::vector<std::jthread> threads;
  std::unique_ptr<RawDeflater> inline_;      // without workers
  std::vector<std::vector<unsigned char>> spare;  // chunk buffers to reuse

  // Stops and joins the workers, also when the sink's constructor did not
  // end: a worker waits for `stop` and would keep a bare join waiting.
  ~Shared() {
    {
      std::lock_guard lock(m);
      stop = true;
    }
    work.notify_all();
    threads.clear();  // joins
  }

  void workerLoop(int level) {
    std::unique_ptr<RawDeflater> d;
    std::exception_ptr startError;
    try {
      d = std::make_unique<RawDeflater>(level);
    } catch (...) {
      startError = std::current_exception();
    }
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(m);
        work.wait(lock, [&] { return stop || !todo.empty(); });
        if (stop) return;
        job = std::move(todo.front());
        todo.pop_front();
      }
      if (d)
        job->run(*d);
      else
        job->error = startError;
      {
        std::lock_guard lock(m);
        job->done = true;
      }
      done.notify_all();
    }
  }
};

unsigned defaultDeflateWorkers() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(4u, cores);
}

ParallelDeflateSink::ParallelDeflateSink(ByteSink& out, unsigned workers, int level, size_t chunkBytes)
    : out_(out),
      level_(level),
      chunkBytes_(std::clamp<size_t>(chunkBytes, 1, kMaxChunk)),
      shared_(std::make_unique<Shared>()) {
  if (level != Z_DEFAULT_COMPRESSION && (level < 0 || level > 9))
    throw ECompressionError("Compression level out of range");
  // A worker the system cannot start (a thread or memory limit) leaves the
  // work to those that started, or to the caller's thread: the bytes are
  // the same, only the time differs, and a save that can be made is made.
  Shared& s = *shared_;
  s.threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      s.threads.emplace_back([&s, level] { s.workerLoop(level); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  s.workers = static_cast<unsigned>(s.threads.size());
  if (s.workers == 0) s.inline_ = std::make_unique<RawDeflater>(level);
  chunk_.reserve(chunkBytes_);
}

ParallelDeflateSink::~ParallelDeflateSink() = default;  // Shared stops and joins the workers

void ParallelDeflateSink::write(const void* data, size_t n) {
  if (finished_) throw ECompressionError("Write after the end of the compressed stream");
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const size_t k = std::min(n, chunkBytes_ - chunk_.size());
    chunk_.insert(chunk_.end(), p, p + k);
    p += k;
    n -= k;
    if (chunk_.size() == chunkBytes_) submit(false);
  }
}

void ParallelDeflateSink::finish() {
  if (finished_) return;
  submit(true);
  while (!shared_->pending.empty()) writeOldest();
  const unsigned char trailer[4] = {static_cast<unsigned char>(adler_ >> 24), static_cast<unsigned char>(adler_ >> 16),
                                    static_cast<unsigned char>(adler_ >> 8), static_cast<unsigned char>(adler_)};
  out_.write(trailer, sizeof trailer);
  finished_ = true;
}

void ParallelDeflateSink::submit(bool last) {
  Shared& s = *shared_;
  auto job = std::make_shared<Job>();
  job->in.swap(chunk_);
  job->dict = window_;
  job->last = last;
  // The window of the next chunk: the last 32 KiB of everything so far.
  const std::vector<unsigned char>& in = job->in;
  if (in.size() >= kWindow) {
    window_.assign(in.end() - kWindow, in.end());
  } else {
    window_.insert(window_.end(), in.begin(), in.end());
    if (window_.size() > kWindow) window_.erase(window_.begin(), window_.end() - kWindow);
  }
  if (!s.spare.empty()) {
    chunk_.swap(s.spare.back());
    s.spare.pop_back();
    chunk_.clear();
  } else if (!last) {
    chunk_.reserve(chunkBytes_);
  }
  if (s.workers == 0) {
    job->run(*s.inline_);
    job->done = true;
    s.pending.push_back(std::move(job));
    writeOldest();
    return;
  }
  {
    std::lock_guard lock(s.m);
    s.todo.push_back(job);
    s.pending.push_back(std::move(job));
  }
  s.work.notify_one();
  // Bounded memory: at most two chunks per worker on their way.
  while (s.pending.size() > 2 * size_t(s.workers)) writeOldest();
}

void ParallelDeflateSink::writeOldest() {
  Shared& s = *shared_;
  std::shared_ptr<Job> job = s.pending.front();
  {
    std::unique_lock lock(s.m);
    s.done.wait(lock, [&] { return job->done; });
  }
  s.pending.pop_front();
  if (job->error) std::rethrow_exception(job->error);
  if (!started_) {
    const auto header = zlibHeader(level_);
    out_.write(header.data(), header.size());
    started_ = true;
  }
  out_.write(job->out.data(), job->out.size());
  adler_ = adler32_combine(adler_, job->adler, static_cast<z_off_t>(job->in.size()));
  if (s.spare.size() < 2) s.spare.push_back(std::move(job->in));
}

InflateSource::InflateSource(ByteSource& in) : z_(std::make_unique<State>()), in_(in) {
  // The deflate data alone: the header and the checksum are read here.
  const int rc = inflateInit2(&z_->z, -kWindowBits);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw ECompressionError("Cannot start the decompressor");
  outBuf_ = std::make_unique_for_overwrite<unsigned char[]>(kInflateOutput);
}

InflateSource::~InflateSource() { inflateEnd(&z_->z); }

bool InflateSource::atEnd() {
  if (outAt_ < outEnd_) return false;
  outAt_ = 0;
  outEnd_ = inflateInto(outBuf_.get(), kInflateOutput);
  return outEnd_ == 0;
}

size_t InflateSource::readSome(void* data, size_t n) {
  auto* dst = static_cast<unsigned char*>(data);
  size_t got = std::min(n, outEnd_ - outAt_);
  std::memcpy(dst, outBuf_.get() + outAt_, got);
  outAt_ += got;
  while (got < n) {
    const size_t want = n - got;
    if (want >= kInflateOutput) {
      const size_t k = inflateInto(dst + got, want);
      if (k == 0) break;
      got += k;
    } else {
      outAt_ = 0;
      outEnd_ = inflateInto(outBuf_.get(), kInflateOutput);
      if (outEnd_ == 0) break;
      const size_t k = std::min(want, outEnd_);
      std::memcpy(dst + got, outBuf_.get(), k);
      outAt_ = k;
      got += k;
    }
  }
  return got;
}

bool InflateSource::takeInput() {
  z_stream& z = z_->z;
  const std::string_view lent = in_.lend(kMaxLent);
  if (!lent.empty()) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(lent.data()));  // zlib only reads it
    z.avail_in = static_cast<uInt>(lent.size());
    return true;
  }
  if (!inBuf_) inBuf_ = std::make_unique_for_overwrite<unsigned char[]>(kInflateInput);
  const size_t r = in_.read(inBuf_.get(), kInflateInput);
  z.next_in = inBuf_.get();
  z.avail_in = static_cast<uInt>(r);
  return r > 0;
}

bool InflateSource::takeByte(unsigned char& b) {
  z_stream& z = z_->z;
  if (z.avail_in == 0 && !takeInput()) return false;
  b = *z.next_in++;
  --z.avail_in;
  return true;
}

void InflateSource::readHeader() {
  for (unsigned char b; headerBytes_ < 2; ++headerBytes_) {
    if (!takeByte(b)) throw EReadError("Compressed data cut off", position());
    header_ = header_ << 8 | b;
  }
  // Deflate with a window of at most 32 KiB, the check bits, no preset
  // dictionary; a wrong header fails every read.
  const bool deflate = (header_ >> 8 & 0x0f) == Z_DEFLATED && (header_ >> 12) + 8 <= kWindowBits;
  if (!deflate || header_ % 31 != 0 || (header_ & 0x20) != 0)
    throw EReadError("Damaged compressed data", position());
  headerOk_ = true;
}

bool InflateSource::checkTrailer(uint64_t at) {
  for (unsigned char b; trailerBytes_ < 4; ++trailerBytes_) {
    if (!takeByte(b)) return false;
    trailer_ = trailer_ << 8 | b;
  }
  if (trailer_ != adler_) throw EReadError("Damaged compressed data", at);
  streamEnd_ = true;
  return true;
}

size_t InflateSource::inflateInto(unsigned char* dst, size_t n) {
  if (streamEnd_ || n == 0) return 0;
  if (deflateEnd_) {
    // Only the checksum was missing: the file was cut there.
    if (!checkTrailer(position())) throw EReadError("Compressed data cut off", position());
    return 0;
  }
  if (!headerOk_) readHeader();
  z_stream& z = z_->z;
  z.next_out = dst;
  z.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
  const uInt asked = z.avail_out;
  while (z.avail_out > 0) {
    if (z.avail_in == 0 && !takeInput()) {
      // The file ends before the compressed stream does. Hand out what
      // came, report the cut at the next read.
      if (z.avail_out < asked) break;
      throw EReadError("Compressed data cut off", position());
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      deflateEnd_ = true;
      break;
    }
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR)
      throw EReadError("Damaged compressed data", position() + (asked - z.avail_out));
    // Z_OK or Z_BUF_ERROR (needs more input): go on.
  }
  const size_t got = asked - z.avail_out;
  adler_ = updateAdler32(adler_, dst, got);
  if (deflateEnd_ && !checkTrailer(position() + got) && got == 0)
    throw EReadError("Compressed data cut off", position());
  // A checksum cut off after some data: they are handed out, the cut is
  // reported at the next read.
  return got;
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

void writeCompressedFile(const std::filesystem::path& target, const std::function<void(ByteSink&)>& body,
                         unsigned workers) {
  AtomicFileWriter file(target);
  AtomicFileSink sink(file);
  ParallelDeflateSink z(sink, workers);
  body(z);
  z.finish();
  file.commit();
}

}  // namespace zovo
