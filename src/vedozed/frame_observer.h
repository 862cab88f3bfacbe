// The frame queue: complete frames that the SDK's delivery thread hands over,
// waiting to be taken, oldest first.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "vedozed/sdk/observers.h"

namespace vedozed {

/// The frame observer of one streaming camera. frameReceived runs on the
/// SDK's delivery thread and takes only the queue lock; the other
/// operations run on client threads or the worker (under the handle mutex)
/// and on the notification thread (clearFrameQueue).
class FrameObserver final : public zovo::sdk::FrameObserver {
 public:
  explicit FrameObserver(const zovo::sdk::CameraPtr& camera) : camera_(camera) {}
  ~FrameObserver() override { clearFrameQueue(); }

  /// Queues a complete frame; hands anything else straight back to the camera.
  void frameReceived(zovo::sdk::FramePtr frame) override;
  /// Takes the oldest frame; false when none waits.
  bool getFrame(zovo::sdk::FramePtr& frame);
  /// Drops every queued frame (they are not handed back).
  void clearFrameQueue();
  uint32_t getElementCountInQueue();
  /// Hands a frame back to the camera for the next image.
  void requeue(const zovo::sdk::FramePtr& frame);
  /// Whether this observer belongs to that camera object.
  bool servesCamera(const zovo::sdk::CameraPtr& camera) const { return camera_.lock() == camera; }

 private:
  std::weak_ptr<zovo::sdk::Camera> camera_;
  std::mutex queueLock_;  // guards queue_
  std::deque<zovo::sdk::FramePtr> queue_;
};

}  // namespace vedozed
