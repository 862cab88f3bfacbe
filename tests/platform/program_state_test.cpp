// The program state: parts made on first use, a fresh state per scope, the
// order in which parts go.
#include "platform/program_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zovo {
namespace {

struct Counter {
  int value = 7;
};

TEST(ProgramState, APartIsMadeOnFirstUseWithItsStartValuesAndKept) {
  ProgramState state;
  Counter& c = state.part<Counter>();
  EXPECT_EQ(c.value, 7);
  c.value = 8;
  EXPECT_EQ(&state.part<Counter>(), &c);
  ProgramState other;
  EXPECT_EQ(other.part<Counter>().value, 7);  // each state has parts of its own
}

TEST(ProgramStateScope, InstallsAFreshStateAndPutsThePreviousOneBack) {
  ProgramState& outer = ProgramState::current();
  programPart<Counter>().value = 1;
  {
    ProgramStateScope scope;
    EXPECT_EQ(&ProgramState::current(), &scope.state());
    EXPECT_EQ(programPart<Counter>().value, 7);
    programPart<Counter>().value = 2;
    {
      ProgramStateScope inner;
      EXPECT_EQ(programPart<Counter>().value, 7);
    }
    EXPECT_EQ(programPart<Counter>().value, 2);
  }
  EXPECT_EQ(&ProgramState::current(), &outer);
  EXPECT_EQ(programPart<Counter>().value, 1);
}

// Parts that note when they go; Leaving reaches Base on its way out, as a fit
// leaves the program's registry.
std::vector<std::string>& gone() {
  static std::vector<std::string> log;
  return log;
}
struct Base {
  ~Base() { gone().push_back("Base"); }
};
struct Leaving {
  ~Leaving() {
    programPart<Base>();
    gone().push_back("Leaving");
  }
};

TEST(ProgramStateScope, FreesPartsLastMadeFirstWhileStillInstalled) {
  const struct {
    bool baseFirst;
    std::vector<std::string> gone;
  } cases[] = {
      {true, {"Leaving", "Base"}},
      // Base goes first; Leaving's question makes it afresh, and that one goes too.
      {false, {"Base", "Leaving", "Base"}},
  };
  for (const auto& c : cases) {
    gone().clear();
    {
      ProgramStateScope scope;
      if (c.baseFirst) programPart<Base>();
      programPart<Leaving>();
      programPart<Base>();
    }
    EXPECT_EQ(gone(), c.gone) << c.baseFirst;
  }
}

struct Made {
  static inline std::atomic<int> count{0};
  Made() {
    ++count;
    std::this_thread::yield();
  }
};

TEST(ProgramState, ThreadsAskingTogetherGetOnePart) {
  Made::count = 0;
  ProgramState state;
  std::atomic<bool> go{false};
  std::vector<Made*> seen(8, nullptr);
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &state.part<Made>();
    });
  go = true;
  threads.clear();  // joins
  EXPECT_EQ(Made::count, 1);
  for (Made* p : seen) EXPECT_EQ(p, seen.front());
}

}  // namespace
}  // namespace zovo
