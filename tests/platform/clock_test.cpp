/*
 * Tests the clock abstraction: a fake clock whose time moves by itself on each sleep or only by
 * hand, a default clock that can be swapped for one scope, and sleeps that a stop request ends
 * early.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zovo;
using namespace std::chrono_literals;

// In the default mode a sleep of 250 moves both clocks by 250, so with the extra 50 both have
// moved by 300, and tick() is the monotonic time divided by 100.
TEST(FakeClock, AutoAdvanceMovesTimeByEachSleep) {
  FakeClock clock;
  const auto t0 = clock.monotonicMs();
  const auto w0 = clock.wallNow();
  EXPECT_TRUE(clock.sleepMs(250));
  clock.advanceMs(50);
  EXPECT_EQ(clock.monotonicMs() - t0, 300);
  EXPECT_EQ(clock.wallNow() - w0, 300ms);
  EXPECT_EQ(clock.tick(), static_cast<uint32_t>(clock.monotonicMs() / 100));
}

// In Manual mode a sleeper wakes only once the time has been advanced by its whole 100 ms.
// waitForSleepers makes sure the thread is already asleep before time moves, so 99 ms must still
// leave it waiting.
TEST(FakeClock, ManualSleepWaitsForAdvanceAndStops) {
  FakeClock clock(FakeClock::Mode::Manual);
  std::atomic<bool> done{false};
  std::thread t([&] {
    EXPECT_TRUE(clock.sleepMs(100));
    done = true;
  });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advanceMs(99);
  std::this_thread::yield();
  EXPECT_FALSE(done.load());
  clock.advanceMs(1);
  t.join();
  EXPECT_TRUE(done.load());

  // sleepFor returns false when the stop token fires before the hour has passed.
  std::jthread sleeper([&](std::stop_token st) { EXPECT_FALSE(clock.sleepFor(std::chrono::hours(1), st)); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  sleeper.request_stop();
  sleeper.join();
}

TEST(DefaultClock, CanBeReplacedForAScope) {
  FakeClock fake;
  {
    ScopedDefaultClock scope(fake);
    EXPECT_EQ(&defaultClock(), &fake);
  }
  // When the scope ends, the default goes back to the system clock.
  EXPECT_EQ(&defaultClock(), &systemClock());
}

TEST(SystemClock, StopEndsASleepEarly) {
  std::stop_source src;
  src.request_stop();
  EXPECT_FALSE(systemClock().sleepFor(std::chrono::hours(1), src.get_token()));
}
