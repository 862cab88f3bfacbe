// Work of any thread handed to the GUI thread.
#include "widgets/gui_post.h"

namespace zovo {

// Each post keeps its function and queues one call of runOldest, which runs
// the oldest function kept.
void GuiPost::post(std::function<void()> fn) {
  {
    std::lock_guard l(mu_);
    queue_.push_back(std::move(fn));
  }
  QMetaObject::invokeMethod(this, "runOldest", Qt::QueuedConnection);
}

void GuiPost::runOldest() {
  std::function<void()> fn;
  {
    std::lock_guard l(mu_);
    if (queue_.empty()) return;
    fn = std::move(queue_.front());
    queue_.pop_front();
  }
  fn();
}

}  // namespace zovo
