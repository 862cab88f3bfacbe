// The script thread: work handed to the GUI thread and waited for, errors,
// stopping, and closing the program while the thread waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "script/script_run.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

using namespace std::chrono_literals;

/// The GUI thread's event loop: the test thread runs what is posted.
class MainLoop {
 public:
  void post(std::function<void()> f) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(f));
    cv_.notify_all();
  }
  bool onMain() const { return std::this_thread::get_id() == gui_; }
  size_t pending() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }
  /// Waits (at most 10 s) until something is posted, without running it.
  bool waitForPost() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return !queue_.empty(); });
  }
  void runPending() {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mu_);
      work.swap(queue_);
    }
    for (auto& f : work) f();
  }
  /// Runs posted work, and advances a manual clock while the script thread
  /// sleeps, until `done` or 10 s of real time.
  bool pumpUntil(const std::function<bool()>& done, FakeClock* clock = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::deque<std::function<void()>> work;
      {
        std::unique_lock lock(mu_);
        if (queue_.empty() && !(clock && clock->sleepers() > 0)) cv_.wait_for(lock, 1ms);
        work.swap(queue_);
      }
      for (auto& f : work) f();
      if (work.empty() && clock && clock->sleepers() > 0) clock->advanceMs(100);
    }
    return true;
  }
  QueuedDispatcher dispatcher{[this](std::function<void()> f) { post(std::move(f)); }, [this] { return onMain(); }};

 private:
  std::thread::id gui_ = std::this_thread::get_id();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

TEST(QueuedDispatcher, RunsWorkOnTheGuiThreadAndHandsBackItsErrors) {
  MainLoop loop;
  std::thread::id ranOn;
  std::atomic<int> stage{0};
  std::string error;
  std::jthread worker([&] {
    loop.dispatcher.invoke([&] { ranOn = std::this_thread::get_id(); });
    stage = 1;
    try {
      loop.dispatcher.invoke([] { throw EScriptError("from the GUI thread"); });
    } catch (const EScriptError& e) {
      error = e.what();
    }
    stage = 2;
  });
  ASSERT_TRUE(loop.pumpUntil([&] { return stage == 2; }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(error, "from the GUI thread");
  // On the GUI thread itself the work runs at once, nested calls too.
  int depth = 0;
  loop.dispatcher.invoke([&] { loop.dispatcher.invoke([&] { depth = 2; }); });
  EXPECT_EQ(depth, 2);
}

TEST(QueuedDispatcher, ShuttingDownReleasesAWaitingThreadAndDropsItsWork) {
  MainLoop loop;
  std::atomic<bool> ran{false}, cancelled{false};
  std::jthread worker([&] {
    try {
      loop.dispatcher.invoke([&] { ran = true; });
    } catch (const EDispatchCancelled&) {
      cancelled = true;
    }
  });
  ASSERT_TRUE(loop.waitForPost());
  loop.dispatcher.shutDown();
  worker.join();  // must not hang
  EXPECT_TRUE(cancelled);
  loop.runPending();  // the GUI thread gets to the posted work late
  EXPECT_FALSE(ran);
  EXPECT_THROW(loop.dispatcher.invoke([] {}), EDispatchCancelled);
}

class RunThread : public ScriptFixture {
 protected:
  using Lines = std::vector<std::string>;
  RunThread() : manual(FakeClock::Mode::Manual), threaded(manual, dialogs) {
    threaded.ScriptFolder = dir.path();
    binding.log.clock = &manual;
    threaded.createCommandTable(binding);
  }
  std::unique_ptr<ScriptRun> start(const Lines& lines) {
    writeScript("t.prg", lines);
    threaded.mainScript().loadFromFile("t.prg");
    threaded.mainScript().LinkBeginEnd();
    RunCallbacks cb;
    cb.ScriptEndProcedure = [this] { endThreads.push_back(std::this_thread::get_id()); };
    cb.onError = [this](std::exception_ptr e, const std::string& text) {
      places.push_back(text);
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        errors.push_back(x.what());
      }
    };
    auto run = std::make_unique<ScriptRun>(threaded, loop.dispatcher, &view, cb, std::filesystem::path{});
    run->start();
    return run;
  }

  FakeClock manual;
  ScriptSystem threaded;
  MainLoop loop;
  FakeRunControl view;
  std::vector<std::thread::id> endThreads;
  std::vector<std::string> errors;
  std::vector<std::string> places;  // where each error happened, and why
};

TEST_F(RunThread, EveryMainWindowCallHappensOnTheGuiThread) {
  auto run = start({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,1", "Yield|", "Set Gain = |5,1,20,7,=,0",
                    "Abs|", "Measure|On", "Save Vuv File = |x"});
  ASSERT_TRUE(loop.pumpUntil([&] { return run->finished(); }, &manual));
  EXPECT_TRUE(binding.log.contains("SP_Button.click"));
  EXPECT_TRUE(binding.log.contains("gain=7"));
  EXPECT_TRUE(binding.log.contains("WMMeasureAbs"));
  EXPECT_TRUE(binding.log.contains("SaveFromScript(x)"));
  for (auto id : binding.log.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(endThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(view.released);
  EXPECT_FALSE(threaded.ScriptRunning);
}

TEST_F(RunThread, AnErrorInACommandEndsTheRunAndReachesTheHandler) {
  binding.sp_.onClick_ = [] { throw EScriptError("Record set is full"); };
  // A blank line and a remark before the line that fails: the error names
  // the line of the file, whatever the script's list skipped.
  auto run = start({"-- Program Start -- |", "", "Remark = |note", "Yield|", "Save Vuv File = |never"});
  ASSERT_TRUE(loop.pumpUntil([&] { return run->finished(); }, &manual));
  EXPECT_EQ(errors, std::vector<std::string>{"Record set is full"});
  EXPECT_EQ(places, std::vector<std::string>{"Script \"t.prg\", line 4 (Yield|): Record set is full"});
  // The run-control window's line says it in the same words.
  EXPECT_NE(std::find(view.events.begin(), view.events.end(), "text:Yield; failed: Record set is full"),
            view.events.end());
  EXPECT_FALSE(binding.log.contains("SaveFromScript(never)"));
  EXPECT_TRUE(view.released);
  EXPECT_EQ(endThreads.size(), 1u);
  EXPECT_FALSE(threaded.ScriptRunning);
  EXPECT_EQ(threaded.RunThread, nullptr);
}

TEST_F(RunThread, StopEndsALongWaitAtOnce) {
  auto run = start({"-- Program Start -- |", "Wait(s) =|10,1,32000,32000", "Save Vuv File = |late"});
  ASSERT_TRUE(loop.pumpUntil([&] { return manual.sleepers() > 0 && binding.log.calls.empty() && loop.pending() == 0; }));
  run->Stop();
  ASSERT_TRUE(loop.pumpUntil([&] { return run->finished(); }));  // no clock advance needed
  EXPECT_FALSE(binding.log.contains("SaveFromScript(late)"));
}

TEST_F(RunThread, ClosingTheProgramWhileTheThreadWaitsForTheGuiDoesNotHang) {
  auto run = start({"-- Program Start -- |", "Yield|"});
  ASSERT_TRUE(loop.waitForPost());
  loop.dispatcher.shutDown();
  run.reset();  // joins the script thread
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(threaded.ScriptRunning);
}

}  // namespace
}  // namespace zovo::test
