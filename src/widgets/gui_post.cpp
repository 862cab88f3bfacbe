// Work of any thread handed to the GUI thread.
#include "widgets/gui_post.h"

#include <QCoreApplication>
#include <QThread>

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

namespace {

// The application's queue; the lock keeps it alive while a thread posts to
// it, and its end (with the application object, on the GUI thread) clears it.
std::mutex appPostMu;
GuiPost* appPost = nullptr;  // guarded by appPostMu

class AppGuiPost final : public GuiPost {
 public:
  using GuiPost::GuiPost;
  ~AppGuiPost() override {
    std::lock_guard l(appPostMu);
    if (appPost == this) appPost = nullptr;
  }
};

}  // namespace

void makeAppGuiPost() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  std::lock_guard l(appPostMu);
  if (!appPost) appPost = new AppGuiPost(app);
}

void postToGuiThread(std::function<void()> fn) {
  std::lock_guard l(appPostMu);
  if (appPost) appPost->post(std::move(fn));
}

}  // namespace zovo
