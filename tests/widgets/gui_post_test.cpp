// The application's queue to the GUI thread: work of other threads runs on
// the GUI thread once the queue is made, and is dropped while there is none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/qt_app.h"
#include "widgets/gui_post.h"

namespace zovo {
namespace {

void runEventsFor(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(AppGuiPost, RunsOtherThreadsWorkOnTheGuiThreadOnceMade) {
  test::qtApp();
  std::atomic<int> ran{0};
  std::atomic<bool> offGui{false};
  const auto postFromAThread = [&] {
    std::thread([&] {
      // A worker cannot make the queue: it belongs to the GUI thread.
      makeAppGuiPost();
      postToGuiThread([&] {
        offGui = offGui || QThread::currentThread() != qApp->thread();
        ++ran;
      });
    }).join();
  };
  postFromAThread();
  runEventsFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ran, 0) << "no queue yet: the work is dropped";

  makeAppGuiPost();
  postFromAThread();
  postFromAThread();
  for (int i = 0; i < 500 && ran < 2; ++i) runEventsFor(std::chrono::milliseconds(10));
  runEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(offGui);
}

}  // namespace
}  // namespace zovo
