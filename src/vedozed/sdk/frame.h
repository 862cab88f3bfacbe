// A frame buffer of the continuous acquisition, with its image, metadata and
// ancillary (chunk) data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// The ancillary data that the camera appends to a frame (48 bytes of chunk
/// data while "ChunkModeActive" is on). Valid as long as its frame is not
/// queued again.
class AncillaryData {
 public:
  explicit AncillaryData(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  ErrorCode open() { return kSuccess; }
  ErrorCode close() { return kSuccess; }
  ErrorCode getSize(uint32_t& size) const {
    size = static_cast<uint32_t>(bytes_.size());
    return kSuccess;
  }
  ErrorCode getBuffer(const uint8_t*& data) const {
    data = bytes_.data();
    return kSuccess;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

/// Everything the camera writes into a frame when it delivers it. Written by
/// the backend on its delivery side only while the frame is queued with it.
struct FrameContent {
  FrameStatus status = FrameStatus::Invalid;
  uint32_t imageSize = 0;     ///< bytes of pixel data
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t offsetX = 0;
  uint32_t offsetY = 0;
  std::string pixelFormat;    ///< "Mono8", "Mono12" or "Mono12Packed"
  uint64_t timestamp = 0;     ///< camera clock ticks
  uint64_t frameId = 0;
  bool hasAncillary = false;
  std::vector<uint8_t> ancillary;  ///< the chunk bytes when hasAncillary
};

/// One frame buffer. The camera allocates the buffers when continuous
/// acquisition starts; a buffer is lent to the frame observer when it has been
/// filled and belongs to the client until the client queues it again
/// (`Camera::queueFrame`). The getters are for the holder of the frame.
class Frame {
 public:
  explicit Frame(uint32_t bufferSize) : buffer_(bufferSize) {}

  ErrorCode getReceiveStatus(FrameStatus& status) const {
    status = content_.status;
    return kSuccess;
  }
  ErrorCode getImageSize(uint32_t& size) const {
    size = content_.imageSize;
    return kSuccess;
  }
  ErrorCode getWidth(uint32_t& width) const {
    width = content_.width;
    return kSuccess;
  }
  ErrorCode getHeight(uint32_t& height) const {
    height = content_.height;
    return kSuccess;
  }
  ErrorCode getTimestamp(uint64_t& timestamp) const {
    timestamp = content_.timestamp;
    return kSuccess;
  }
  ErrorCode getFrameId(uint64_t& id) const {
    id = content_.frameId;
    return kSuccess;
  }
  /// The pixel data inside the buffer (`getImageSize` bytes).
  ErrorCode getImage(uint8_t*& image) {
    image = buffer_.data();
    return kSuccess;
  }
  /// The ancillary data; kNotFound when the camera sent none (chunk mode off).
  ErrorCode getAncillaryData(AncillaryDataPtr& data) const {
    if (!content_.hasAncillary) return kNotFound;
    data = std::make_shared<AncillaryData>(content_.ancillary);
    return kSuccess;
  }

  /// Backend side: the buffer to render into and the metadata to fill.
  std::vector<uint8_t>& buffer() { return buffer_; }
  FrameContent& content() { return content_; }
  const FrameContent& content() const { return content_; }

 private:
  std::vector<uint8_t> buffer_;
  FrameContent content_;
};

}  // namespace zovo::sdk
