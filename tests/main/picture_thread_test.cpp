// The picture thread: refreshes run on the GUI thread, one per tick burst,
// only while resumed and with the display gate open, and stopping never
// waits for a refresh the GUI thread has not run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "main/picture_thread.h"
#include "support/virtual_time.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

// The GUI thread's queue, run by the test.
class GuiQueue {
 public:
  void post(std::function<void()> fn) {
    std::lock_guard l(mu_);
    q_.push_back(std::move(fn));
    cv_.notify_all();
  }
  /// Waits (real time, at most 10 s) for a posted call.
  bool waitPosted() {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, 10s, [&] { return !q_.empty(); });
  }
  bool empty() {
    std::lock_guard l(mu_);
    return q_.empty();
  }
  void runOne() {
    std::function<void()> fn;
    {
      std::lock_guard l(mu_);
      fn = std::move(q_.front());
      q_.pop_front();
    }
    fn();
  }

 private:
  std::mutex mu_;  // guards q_
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

class PictureThread : public ::testing::Test {
 protected:
  PictureThread() : thread_(newFrame_, gate_, [this](std::function<void()> fn) { gui_.post(std::move(fn)); },
                            [this] { ++refreshes_; }) {}
  // Until the thread has reset the event after a refresh.
  bool waitReset() {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;)
      if (!newFrame_.isSet()) return true;
      else std::this_thread::sleep_for(1ms);
    return false;
  }

  Event newFrame_{true, true};  // created signalled
  std::atomic<bool> gate_{true};
  GuiQueue gui_;
  int refreshes_ = 0;  // GUI thread
  TPictureThread thread_;
};

TEST_F(PictureThread, StartsSuspendedAndRefreshesOnceAtItsFirstResume) {
  ASSERT_TRUE(test::othersWait()) << "the thread went to its wait";
  EXPECT_TRUE(gui_.empty()) << "suspended: nothing posted";
  thread_.resume();
  ASSERT_TRUE(gui_.waitPosted());
  gui_.runOne();
  EXPECT_EQ(refreshes_, 1);
  ASSERT_TRUE(waitReset());
  EXPECT_EQ(thread_.refreshes(), 1);
}

TEST_F(PictureThread, TicksDuringARefreshFoldIntoOne) {
  thread_.resume();
  ASSERT_TRUE(gui_.waitPosted());
  newFrame_.set();
  newFrame_.set();
  gui_.runOne();
  ASSERT_TRUE(waitReset());
  ASSERT_TRUE(test::othersWait()) << "the thread went back to its wait";
  EXPECT_TRUE(gui_.empty());
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(PictureThread, AClosedGateSkipsTheRefresh) {
  gate_ = false;
  thread_.resume();
  ASSERT_TRUE(waitReset());
  EXPECT_TRUE(gui_.empty());
  gate_ = true;
  newFrame_.set();
  ASSERT_TRUE(gui_.waitPosted());
  gui_.runOne();
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(PictureThread, StoppingDoesNotWaitForThePendingRefreshAndDropsIt) {
  thread_.resume();
  ASSERT_TRUE(gui_.waitPosted());
  // The GUI thread is busy (it is the one stopping the thread).
  thread_.stop();
  gui_.runOne();
  EXPECT_EQ(refreshes_, 0);
  thread_.stop();  // again: nothing
}

TEST_F(PictureThread, ARefreshThatThrowsDoesNotStopTheThread) {
  int calls = 0;
  Event tick{true, true};
  std::atomic<bool> gate{true};
  TPictureThread t(tick, gate, [this](std::function<void()> fn) { gui_.post(std::move(fn)); }, [&] {
    if (++calls == 1) throw std::runtime_error("refresh failed");
  });
  t.resume();
  ASSERT_TRUE(gui_.waitPosted());
  EXPECT_THROW(gui_.runOne(), std::runtime_error);
  for (auto end = std::chrono::steady_clock::now() + 10s; tick.isSet() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(tick.isSet()) << "the thread went on after the failed refresh";
  tick.set();
  ASSERT_TRUE(gui_.waitPosted());
  gui_.runOne();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zovo
