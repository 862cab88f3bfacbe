// The picture thread.
#include "main/picture_thread.h"

#include <memory>

namespace zovo {

namespace {

// One refresh handed to the GUI thread and awaited by the picture thread.
struct SyncCall {
  std::mutex mu;  // guards done and cancelled
  std::condition_variable_any cv;
  bool done = false;
  bool cancelled = false;
};

}  // namespace

TPictureThread::TPictureThread(Event& newFrame, const std::atomic<bool>& gate, PostToGui post,
                               std::function<void()> refresh)
    : newFrame_(newFrame), gate_(gate), post_(std::move(post)), refresh_(std::move(refresh)) {
  thread_ = std::jthread([this](std::stop_token st) { execute(st); });
}

TPictureThread::~TPictureThread() { stop(); }

void TPictureThread::resume() {
  {
    std::lock_guard l(mu_);
    suspended_ = false;
  }
  resumed_.notify_all();
}

void TPictureThread::suspend() {
  std::lock_guard l(mu_);
  suspended_ = true;
}

bool TPictureThread::suspended() const {
  std::lock_guard l(mu_);
  return suspended_;
}

void TPictureThread::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // The thread waits on "newFrame" without a time-out: wake it. The event is
  // manual-reset, so a second waiter sees a tick too, which does no harm.
  newFrame_.set();
  thread_.join();
}

void TPictureThread::execute(std::stop_token stop) {
  while (!stop.stop_requested()) {
    newFrame_.wait();
    {
      std::unique_lock l(mu_);
      resumed_.wait(l, stop, [this] { return !suspended_; });
    }
    if (stop.stop_requested()) return;
    if (gate_.load()) {
      auto call = std::make_shared<SyncCall>();
      post_([call, fn = refresh_] {
        bool cancelled = false;
        {
          std::lock_guard l(call->mu);
          cancelled = call->cancelled;
        }
        // The picture thread goes on also when the refresh throws (the
        // exception goes on to the program's handler).
        struct Done {
          SyncCall& c;
          ~Done() {
            std::lock_guard l(c.mu);
            c.done = true;
            c.cv.notify_all();
          }
        } done{*call};
        // Not under the lock: the refresh may open a modal message, during
        // which the program may be asked to stop this thread.
        if (!cancelled) fn();
      });
      std::unique_lock l(call->mu);
      if (!call->cv.wait(l, stop, [&] { return call->done; })) {
        // Ending: a refresh the GUI thread has not run yet no longer runs.
        call->cancelled = true;
        return;
      }
      ++refreshes_;
    }
    newFrame_.reset();
  }
}

}  // namespace zovo
