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

/// Decompresses one zlib stream read from `in`. It hands out exactly the
/// bytes asked for: what it inflates beyond a request stays in its own
/// buffer for the next read of the same stream. Large reads inflate straight
/// into the caller's memory. Bytes after the end of the zlib stream are
/// ignored. A damaged or cut stream throws EReadError.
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

  struct State;
  std::unique_ptr<State> z_;
  ByteSource& in_;
  std::vector<unsigned char> inBuf_;
  std::vector<unsigned char> outBuf_;
  size_t outAt_ = 0, outEnd_ = 0;
  bool streamEnd_ = false;
};

/// Writes one zlib stream as the file `target`: `body` writes the
/// uncompressed bytes; they go through a temporary file beside the target,
/// which replaces the target only when everything was written and synced.
/// On any failure (EFileWriteError, or what `body` throws) the target is as
/// it was and no temporary file is left.
void writeCompressedFile(const std::filesystem::path& target, const std::function<void(ByteSink&)>& body);

}  // namespace zovo
