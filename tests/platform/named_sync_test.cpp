/*
 * Checks that named mutexes and events are shared by name, that a HolderMutex is re-entrant for
 * its holder and ignores releases from other threads, that its timed waits sleep on the program's
 * clock, and how auto-reset and manual-reset events let waiters through.
 */
#include "platform/named_sync.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <thread>

using namespace zovo;
using namespace std::chrono_literals;

TEST(NamedSync, SameNameGivesSameObject) {
  EXPECT_EQ(namedMutex("SioMutexTest"), namedMutex("SioMutexTest"));
  // Names are case-sensitive, so "a" and "A" give different mutexes.
  EXPECT_NE(namedMutex("a"), namedMutex("A"));
  auto e = namedEvent("newFrameTest", true, true);
  // The existing event comes back unchanged: the later arguments do not reset it, so it stays set.
  EXPECT_EQ(namedEvent("newFrameTest", false, false), e);
  EXPECT_TRUE(e->isSet());
}

TEST(HolderMutex, ReentrantForHolderIgnoresForeignReleaseAndTimesOut) {
  HolderMutex m;
  ASSERT_TRUE(m.lock());
  // The holder now holds it twice, so it takes two unlocks below before another thread can take
  // it.
  ASSERT_TRUE(m.lock(0ms));  // again by the holder
  std::thread other([&] {
    EXPECT_FALSE(m.unlock());  // not the holder: nothing happens
    EXPECT_FALSE(m.lock(20ms));
    // The guard waits 10 ms, then goes on without the lock.
    TimedHolderGuard g(m, 10ms);
    EXPECT_FALSE(g.owned());  // went ahead without the lock
  });
  other.join();
  EXPECT_TRUE(m.unlock());
  EXPECT_TRUE(m.heldByCurrentThread());
  EXPECT_TRUE(m.unlock());
  EXPECT_FALSE(m.heldByCurrentThread());
  std::thread third([&] {
    TimedHolderGuard g(m, 100ms);
    EXPECT_TRUE(g.owned());
  });
  third.join();
}

TEST(HolderMutex, ATimedWaitRunsOnTheProgramsClockAndEndsAtARelease) {
  FakeClock clock(FakeClock::Mode::Manual);
  ScopedDefaultClock useClock(clock);
  HolderMutex m;
  ASSERT_TRUE(m.lock());
  int got = -1;
  std::thread waiter([&] {
    got = m.lock(100ms);
    if (got) m.unlock();
  });
  // With a manual clock that never moves, only the release below can end this wait.
  ASSERT_TRUE(clock.waitForSleepers(1)) << "the wait sleeps on the program's clock";
  m.unlock();  // the release ends the wait, the clock standing still
  waiter.join();
  EXPECT_EQ(got, 1);

  ASSERT_TRUE(m.lock());
  std::thread giveUp([&] { got = m.lock(100ms); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  // Advancing by the full timeout ends the wait with 0.
  clock.advance(100ms);
  giveUp.join();
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(m.unlock());
}

TEST(Event, AutoResetLetsOneWaiterThrough) {
  Event e(false, false);
  EXPECT_FALSE(e.wait(1ms));
  e.set();
  EXPECT_TRUE(e.wait(0ms));
  // Auto-reset: the first successful wait used up the set state.
  EXPECT_FALSE(e.wait(0ms));
  Event m(true, false);
  m.set();
  EXPECT_TRUE(m.wait(0ms));
  EXPECT_TRUE(m.wait(0ms));
  m.reset();
  EXPECT_FALSE(m.isSet());
}
