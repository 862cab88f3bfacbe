// The frame queue: complete frames that the SDK's delivery thread hands over,
// waiting to be taken, oldest first.
#include "vedozed/frame_observer.h"

#include <string>

#include "vedozed/log_file.h"
#include "vedozed/sdk/camera.h"
#include "vedozed/sdk/frame.h"

namespace vedozed {

namespace {
// The "? " prefix marks the queue's lines in the log.
void qlog(const std::string& text) { logMsg("? " + text); }
void qexception(const char* context, const char* function, uint32_t line) {
  logMsg(exceptionLine(context, function, "FrameObserver", line));
}
}  // namespace

void FrameObserver::requeue(const zovo::sdk::FramePtr& frame) {
  // camera_ is held weakly. If the camera is gone, the frame is not queued back and the error code
  // is logged.
  const zovo::sdk::CameraPtr camera = camera_.lock();
  const zovo::sdk::ErrorCode r = camera ? camera->queueFrame(frame) : zovo::sdk::kInvalidHandle;
  if (r != zovo::sdk::kSuccess)
    qlog("REQUEUE FRAME error " + std::to_string(r));
  else
    qlog("REQUEUE FRAME");
}

// Runs on the SDK's delivery thread while getFrame and the other methods run on callers' threads,
// so queue_ is only touched under queueLock_.
void FrameObserver::frameReceived(zovo::sdk::FramePtr frame) {
  using zovo::sdk::FrameStatus;
  // There is nothing to requeue for a null frame, so it is only logged.
  if (!frame) {
    qexception("VimbaAPI called us with an invalid pointer", "FrameObserver::FrameReceived", 22);
    return;
  }
  FrameStatus status{};
  // A frame whose status cannot be read goes straight back to the camera.
  if (frame->getReceiveStatus(status) != zovo::sdk::kSuccess) {
    qlog("Error! Unable to receive frame status. Continue without processing.");
    requeue(frame);
    return;
  }
  switch (status) {
    case FrameStatus::Complete: qlog("FRAME COMPLETE"); break;
    case FrameStatus::Incomplete: qlog("FRAME INCOMPLETE"); break;
    case FrameStatus::TooSmall: qlog("FRAME TOO SMALL"); break;
    case FrameStatus::Invalid: qlog("FRAME INVALID"); break;
    default: qlog("FRAME CRITICAL ERROR"); break;
  }
  // Only complete frames are queued. Every other status returns the buffer to the camera at once.
  if (status != FrameStatus::Complete) {
    qlog("Warning! Incomplete frame was received. Continue without processing.");
    requeue(frame);
    return;
  }
  try {
    std::lock_guard lock(queueLock_);
    queue_.push_back(frame);
  } catch (...) {
    // If the push fails, the frame is handed back to the camera instead of being dropped.
    qexception("mQueueFramePtr.push(pFrame)", "FrameObserver::FrameReceived", 65);
    requeue(frame);
    return;
  }
  // Read after the lock is released and only for the log line. On failure the id and timestamp
  // stay 0.
  uint64_t id = 0, timestamp = 0;
  frame->getFrameId(id);
  frame->getTimestamp(timestamp);
  qlog("ENQUEUE FRAME (" + std::to_string(id) + ") " + std::to_string(timestamp));
}

// Takes the oldest frame. An empty queue resets `frame` and answers false.
bool FrameObserver::getFrame(zovo::sdk::FramePtr& frame) {
  try {
    {
      std::lock_guard lock(queueLock_);
      if (queue_.empty()) {
        frame.reset();
      } else {
        // The frame is moved out and popped under the lock. Logging happens only after the lock is
        // released.
        frame = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (!frame) {
      qlog("POP_TRY");
      return false;
    }
    uint64_t id = 0;
    frame->getFrameId(id);
    qlog("POP_TRY OK (" + std::to_string(id) + ")");
    return true;
  } catch (...) {
    qexception("mQueueFramePtr.pop_try(frame)", "FrameObserver::getFrame", 106);
    return false;
  }
}

// The frames removed here are not handed back to the camera by this method.
void FrameObserver::clearFrameQueue() {
  try {
    qlog("CLEAR QUEUE");
    std::lock_guard lock(queueLock_);
    queue_.clear();
  } catch (...) {
    qexception("mQueueFramePtr.clear()", "FrameObserver::clearFrameQueue", 120);
  }
}

// The count is a snapshot: the delivery thread can add frames as soon as the lock is released. An
// exception answers 0.
uint32_t FrameObserver::getElementCountInQueue() {
  try {
    std::lock_guard lock(queueLock_);
    return static_cast<uint32_t>(queue_.size());
  } catch (...) {
    qexception("mQueueFramePtr.size()", "FrameObserver::getElementCountInQueue", 132);
    return 0;
  }
}

}  // namespace vedozed
