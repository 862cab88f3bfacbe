// The tests' main: every test runs in a fresh program state of its own.
#include <gtest/gtest.h>

#include <optional>

#include "platform/program_state.h"

namespace {

// Installs a fresh program state before each test's fixture is made and
// frees it after the fixture is gone, so no test sees what another left.
class FreshProgramState : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { scope_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { scope_.reset(); }

 private:
  std::optional<zovo::ProgramStateScope> scope_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
  return RUN_ALL_TESTS();
}
