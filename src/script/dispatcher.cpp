// QueuedDispatcher: blocking calls on the GUI thread.
#include "script/dispatcher.h"

namespace zovo {

struct QueuedDispatcher::Call {
  std::function<void()> fn;
  bool done = false;
  std::exception_ptr error;
};

struct QueuedDispatcher::State {
  std::mutex mu;  // guards shutDown and every Call's done and error
  std::condition_variable cv;
  bool shutDown = false;
};

QueuedDispatcher::QueuedDispatcher(Post post, std::function<bool()> onMainThread)
    : post_(std::move(post)), onMainThread_(std::move(onMainThread)), state_(std::make_shared<State>()) {}

QueuedDispatcher::~QueuedDispatcher() { shutDown(); }

void QueuedDispatcher::invoke(const std::function<void()>& fn) {
  if (onMainThread_()) {
    if (isShutDown()) throw EDispatchCancelled();
    fn();
    return;
  }
  auto call = std::make_shared<Call>();
  call->fn = fn;
  {
    std::lock_guard lock(state_->mu);
    if (state_->shutDown) throw EDispatchCancelled();
  }
  post_([state = state_, call] {
    // After a shut-down the caller has given up and its data may be gone.
    // Shut-down happens on this same thread, so it cannot come while fn runs.
    {
      std::lock_guard lock(state->mu);
      if (state->shutDown) return;
    }
    std::exception_ptr error;
    try {
      call->fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(state->mu);
    call->error = std::move(error);
    call->done = true;
    state->cv.notify_all();
  });
  std::exception_ptr error;
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return call->done || state_->shutDown; });
    if (!call->done) throw EDispatchCancelled();
    // The error leaves the call here, so that only this thread holds it.
    error = std::move(call->error);
  }
  if (error) std::rethrow_exception(error);
}

void QueuedDispatcher::shutDown() {
  std::lock_guard lock(state_->mu);
  state_->shutDown = true;
  state_->cv.notify_all();
}

bool QueuedDispatcher::isShutDown() const {
  std::lock_guard lock(state_->mu);
  return state_->shutDown;
}

}  // namespace zovo
