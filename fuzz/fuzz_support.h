// Shared pieces of the fuzz targets: record-file inputs without their frame
// pixels, cutting one input into the pieces a target hands on, and a folder
// for the readers that take their input from a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/byte_stream.h"
#include "model/frame_block.h"

namespace zovo::fuzz {

/// A frame block of a record file: raw pixels that no reader looks into.
inline bool isFrameBlock(size_t n) { return n == kFrameBlock16Bytes || n == kFrameBlock8Bytes; }

/// Record-file data as the fuzz inputs hold them: the frame blocks are left
/// out (a record file is megabytes of pixels around a few kilobytes of
/// structure). Reading a frame block takes no byte and leaves the frame as
/// it was; once the data have ended it gives nothing, so a file can still
/// end inside a frame.
class CompactSource : public ByteSource {
 public:
  explicit CompactSource(ByteSource& in) : in_(in) {}
  bool atEnd() override { return in_.atEnd(); }

 protected:
  size_t readSome(void* data, size_t n) override {
    if (!isFrameBlock(n)) return in_.read(data, n);
    return in_.atEnd() ? 0 : n;
  }

 private:
  ByteSource& in_;
};

/// The writer's side of CompactSource: drops the frame blocks.
class CompactSink : public ByteSink {
 public:
  explicit CompactSink(std::string& out) : out_(out) {}
  void write(const void* data, size_t n) override {
    if (!isFrameBlock(n)) out_.append(static_cast<const char*>(data), n);
  }

 private:
  std::string& out_;
};

/// Takes an input apart front to back.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  /// The bytes up to the next `separator` (dropped) or the end.
  std::string_view until(char separator) {
    const size_t at = rest_.find(separator);
    const std::string_view piece = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return piece;
  }
  std::string_view rest() {
    const std::string_view r = rest_;
    rest_ = {};
    return r;
  }

 private:
  std::string_view rest_;
};

/// A folder of this process's own below $TMPDIR (else /tmp), made at the
/// first call and removed with what it holds at the end of the run.
inline const std::filesystem::path& inputFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      const char* tmp = std::getenv("TMPDIR");
      path = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("zovo_fuzz_" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace zovo::fuzz
