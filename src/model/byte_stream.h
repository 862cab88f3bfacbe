// Byte streams that record-file blocks are written to and read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zovo {

/// The read error of record files: a value with a wrong tag, data that end
/// inside a value or a block, or a damaged compressed stream. `offset` is
/// the position in the (uncompressed) data where the failed read began.
class EReadError : public std::runtime_error {
 public:
  EReadError(const std::string& what, uint64_t offset)
      : std::runtime_error(what + " at byte " + std::to_string(offset)), offset_(offset) {}
  uint64_t offset() const { return offset_; }

 private:
  uint64_t offset_;
};

/// Where bytes go. Every block writer of the record files writes through one.
/// Thread: one thread at a time.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Appends n bytes. Throws the sink's write error.
  virtual void write(const void* data, size_t n) = 0;
};

/// Where bytes come from. A reader takes exactly the bytes it asks for, so
/// that the next block's reader finds the stream at that block's first byte.
/// Thread: one thread at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Copies up to n bytes into data; answers how many. Fewer than n only at
  /// the end of the data. Throws EReadError when the data are damaged.
  size_t read(void* data, size_t n) {
    const size_t got = readSome(data, n);
    position_ += got;
    return got;
  }
  /// Reads exactly n bytes; throws EReadError (naming the position) when
  /// the data end first. `what` names the value being read.
  void readExact(void* data, size_t n, const char* what);
  /// Takes up to n bytes without copying them, from a source that holds
  /// its data in memory: answers a view of them, valid while the source
  /// lives. Empty at the end of the data, and always from a source that
  /// lends nothing: read() copies them then.
  std::string_view lend(size_t n) {
    const std::string_view got = lendSome(n);
    position_ += got.size();
    return got;
  }
  /// True when no byte is left. May look ahead internally, never consumes.
  virtual bool atEnd() = 0;
  /// Bytes taken from this source so far.
  uint64_t position() const { return position_; }

 protected:
  /// Fills up to n bytes; fewer only at the end of the data.
  virtual size_t readSome(void* data, size_t n) = 0;
  /// What lend hands out; a source whose data are not in memory lends none.
  virtual std::string_view lendSome(size_t /*n*/) { return {}; }

 private:
  uint64_t position_ = 0;
};

/// Appends to a string it does not own.
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(const void* data, size_t n) override { out_.append(static_cast<const char*>(data), n); }

 private:
  std::string& out_;
};

/// Reads from bytes it does not own, and lends them.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  /// The bytes must outlive the source: no temporaries.
  explicit MemorySource(const std::string&&) = delete;
  bool atEnd() override { return at_ >= bytes_.size(); }

 protected:
  size_t readSome(void* data, size_t n) override;
  std::string_view lendSome(size_t n) override;

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

/// Reads a file in large chunks. Throws EReadError when the file cannot be
/// opened or read.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool atEnd() override;

 protected:
  size_t readSome(void* data, size_t n) override;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool eof_ = false;
  // A byte peeked by atEnd, handed out by the next read.
  int peeked_ = -1;
};

}  // namespace zovo
