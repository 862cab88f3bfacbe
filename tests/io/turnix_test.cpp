// The rotary-table binding against a stand-in library that records its calls.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "io/turnix.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

class TurnixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = std::string(TURNIX_STUB_DIR) + "/" + kTurnixLibraryName;
    // The same handle as the binding's, so the stand-in's record is shared.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    calls_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "turnix_stub_calls"));
    reset_ = reinterpret_cast<void (*)(uint32_t)>(dlsym(handle_, "turnix_stub_reset"));
    // With 0, rt_open succeeds unless a test resets it with another status.
    reset_(0);
  }
  void TearDown() override { dlclose(handle_); }

  test::TempHome home_;
  void* handle_ = nullptr;
  const char* (*calls_)() = nullptr;
  void (*reset_)(uint32_t) = nullptr;
};

TEST_F(TurnixTest, OpensMovesAndClosesTheTable) {
  {
    TTurnix t(false, TURNIX_STUB_DIR);
    EXPECT_TRUE(t.connected());
    EXPECT_EQ(t.moveTo(90.5), 0u);
    EXPECT_EQ(t.moveTo(400), 7u);
    // RT_OK holds the status of the last call, here the 400-degree move's 7.
    EXPECT_EQ(t.RT_OK, 7u);
    EXPECT_EQ(t.set_Homeposition(), 0u);
  }
  // Checked after the block so the destructor's close is recorded; the binding opens table 1 and
  // passes flag 1 with every move.
  EXPECT_STREQ(calls_(), "open(1);deg(90.50,1);deg(400.00,1);home;close;");
}

TEST_F(TurnixTest, LogFileGoesToTheLogFolder) {
  TTurnix t(true, TURNIX_STUB_DIR);
  std::string calls = calls_();
  // rfind at position 0 tests for a prefix: with logging on, the log call comes before anything
  // else.
  EXPECT_EQ(calls.rfind("log(", 0), 0u) << calls;
  // The log path ends in the temporary home's log folder and names Rotary.log, and open follows it
  // directly.
  EXPECT_NE(calls.find("/log/,Rotary.log);open(1);"), std::string::npos) << calls;
}

TEST_F(TurnixTest, ATableThatDoesNotAnswerLeavesItNotConnected) {
  // rt_open now returns 3, which the binding keeps in RT_OK and treats as not connected.
  reset_(3);
  TTurnix t(false, TURNIX_STUB_DIR);
  EXPECT_FALSE(t.connected());
  EXPECT_EQ(t.RT_OK, 3u);
}

TEST_F(TurnixTest, AMissingLibraryLeavesItNotConnected) {
  test::TempDir empty;
  TTurnix t(false, empty.path());
  EXPECT_FALSE(t.loaded());
  EXPECT_FALSE(t.connected());
  // Without a loaded library, a move returns kNotBound instead of a table status.
  EXPECT_EQ(t.moveTo(10), TTurnix::kNotBound);
}

}  // namespace
}  // namespace zovo
