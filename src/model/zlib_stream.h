// The zlib streams of the record files: one deflate stream over the whole
// file on writing, one buffered inflate stream on reading.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/byte_stream.h"

namespace zovo {

/// A failure of the compressor itself (out of memory, misuse).
class ECompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Compresses everything written to it into `out` as one zlib stream
/// (deflate, window bits 15, zlib header and Adler-32 trailer) at the default
/// level. `finish` completes the stream; without it the output is a torn
/// stream that readers take as damage. Small writes are gathered, so a block
/// writer may write value by value.
class DeflateSink : public ByteSink {
 public:
  explicit DeflateSink(ByteSink& out, int level = -1 /* Z_DEFAULT_COMPRESSION */);
  ~DeflateSink() override;
  DeflateSink(const DeflateSink&) = delete;
  DeflateSink& operator=(const DeflateSink&) = delete;

  /// Throws ECompressionError, or the output's own write error.
  void write(const void* data, size_t n) override;
  /// Compresses what is gathered, writes the end of the stream. Nothing may
  /// be written afterwards.
  void finish();

 private:
  void compress(const unsigned char* data, size_t n, int flush);

  struct State;
  std::unique_ptr<State> z_;
  ByteSink& out_;
  std::vector<unsigned char> in_;   // gathered small writes
  std::vector<unsigned char> buf_;  // compressed bytes on their way to out_
  bool finished_ = false;
};

/// Compresses everything written to it into `out` as one zlib stream, as
/// DeflateSink does, on worker threads. The data are cut into chunks; each
/// chunk is compressed on its own, primed with the 32 KiB before it (so the
/// ratio hardly changes) and ended at a byte boundary, and the chunks are
/// written in order, with the Adler-32 checksums of the chunks combined into
/// the stream's. Every reader of zlib streams reads the result. The bytes
/// depend on the data, level and chunk size only, not on the number of
/// workers. With 0 workers the caller's thread compresses; so it does when
/// no worker thread can be started (a thread or memory limit), and workers
/// that cannot be started leave their share to those that did.
class ParallelDeflateSink : public ByteSink {
 public:
  static constexpr size_t kDefaultChunk = size_t(1) << 20;

  ParallelDeflateSink(ByteSink& out, unsigned workers, int level = -1 /* Z_DEFAULT_COMPRESSION */,
                      size_t chunkBytes = kDefaultChunk);
  /// Stops and joins the workers; what was not finished is dropped.
  ~ParallelDeflateSink() override;
  ParallelDeflateSink(const ParallelDeflateSink&) = delete;
  ParallelDeflateSink& operator=(const ParallelDeflateSink&) = delete;

  /// Throws ECompressionError (also for a failure a worker met), or the
  /// output's own write error.
  void write(const void* data, size_t n) override;
  /// Compresses what is left, writes the end of the stream. Nothing may be
  /// written afterwards.
  void finish();

 private:
  struct Job;
  struct Shared;
  void submit(bool last);
  void writeOldest();

  ByteSink& out_;
  int level_;
  size_t chunkBytes_;
  std::unique_ptr<Shared> shared_;
  std::vector<unsigned char> chunk_;
  std::vector<unsigned char> window_;  // the last 32 KiB of the data before chunk_
  unsigned long adler_ = 1;
  bool started_ = false;
  bool finished_ = false;
};

/// Worker threads for compressing a record file: up to 4, fewer on smaller
/// machines.
unsigned defaultDeflateWorkers();

/// Decompresses one zlib stream read from `in`. It hands out exactly the
/// bytes asked for: what it inflates beyond a request stays in its own
/// buffer for the next read of the same stream. Large reads inflate straight
/// into the caller's memory, from the compressed bytes where `in` lends
/// them (else from a copy). The stream's header and its Adler-32 checksum
/// are checked here (updateAdler32, over each piece as it is inflated), the
/// deflate data in between by zlib. Bytes after the end of the zlib stream
/// are ignored. A damaged or cut stream throws EReadError.
class InflateSource : public ByteSource {
 public:
  explicit InflateSource(ByteSource& in);
  ~InflateSource() override;
  InflateSource(const InflateSource&) = delete;
  InflateSource& operator=(const InflateSource&) = delete;

  bool atEnd() override;

 protected:
  size_t readSome(void* data, size_t n) override;

 private:
  // Inflates into [dst, dst + n); answers the bytes produced (0 at the end).
  size_t inflateInto(unsigned char* dst, size_t n);
  // Hands the inflater the next compressed bytes; false at the end of `in`.
  bool takeInput();
  // The next compressed byte, outside the deflate data; false at the end of `in`.
  bool takeByte(unsigned char& b);
  // Reads and checks the zlib header (again after a wrong one: it fails again).
  void readHeader();
  // Reads the checksum after the deflate data and compares it; false when
  // `in` ends first. `at` is the position of the end of the data.
  bool checkTrailer(uint64_t at);

  struct State;
  std::unique_ptr<State> z_;
  ByteSource& in_;
  std::unique_ptr<unsigned char[]> inBuf_;  // copies of what `in` does not lend
  std::unique_ptr<unsigned char[]> outBuf_;
  size_t outAt_ = 0, outEnd_ = 0;
  unsigned headerBytes_ = 0;  // of the two, read so far
  unsigned header_ = 0;
  bool headerOk_ = false;
  uint32_t adler_ = 1;        // of the bytes inflated so far
  bool deflateEnd_ = false;   // the deflate data are complete
  unsigned trailerBytes_ = 0;  // of the four, read so far
  uint32_t trailer_ = 0;
  bool streamEnd_ = false;    // and the checksum matched
};

/// Writes one zlib stream as the file `target`: `body` writes the
/// uncompressed bytes; they go through a temporary file beside the target,
/// which replaces the target only when everything was written and synced.
/// On any failure (EFileWriteError, or what `body` throws) the target is as
/// it was and no temporary file is left.
/// The stream is compressed by `workers` threads (ParallelDeflateSink).
void writeCompressedFile(const std::filesystem::path& target, const std::function<void(ByteSink&)>& body,
                         unsigned workers = defaultDeflateWorkers());

}  // namespace zovo
