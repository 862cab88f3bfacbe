// The pulse road of the program as a partner drives it, at the simulated
// camera's top rate on a loaded machine: the program runs as its own
// process, busy processes beside it take the processors from it and from
// its simulated instrument, and each record's Fm' is read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/program_process.h"

namespace zovo {
namespace {

using test::LineClient;
using test::ProgramProcess;
using test::RunFolders;

// Processes that do nothing but compute, as long as the object lives.
class BusyProcesses {
 public:
  explicit BusyProcesses(int n) {
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (;;) asm volatile("");
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;
  size_t count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// A field of "r" (value / full scale, 3 digits): Fm at 4, Fm' the last 3;
// -1 where it holds no number.
int field(const std::string& r, size_t at) {
  if (r.size() < at + 3) return -1;
  const std::string digits = r.substr(at, 3);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

// The partner's pulses at 200 frames a second, a busy process beside the
// program on each processor (at most four): "HiVode", "_setML_1", "f0", then "a0000" a quarter of a
// second after each answer, 100 times. Without actinic light Fm' is the
// leaf's Fm (that of the Fo/Fm record): every pulse answered with its record
// carries it in "r", none a value made of frames of another moment; a pulse
// whose frames the loaded machine lost is refused with its reason.
TEST(PulseRoadOnALoadedMachine, EveryRecordAtTwoHundredFramesASecondCarriesTheLeafsFm) {
  RunFolders run;
  ProgramProcess program(ZOVO_PROGRAM, run,
                         "[Controller]\r\nOptionByte=21\r\n" + test::controllerOnOwnPort(run) +
                             "[Bench]\r\nFrameRate=200\r\n");
  ASSERT_TRUE(program.started());
  LineClient c;
  ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program offers no command socket";
  c.replyWithin(60);
  for (int i = 0; i < test::kStartPolls && c.ask("i") == "+busy"; ++i) ::usleep(50'000);
  ASSERT_EQ(c.ask("HiVode"), "+");
  ASSERT_EQ(c.ask("_setML_1"), "+_setML_1");
  ASSERT_EQ(c.ask("f0"), "+f0");
  const std::string foFm = c.ask("r");
  const int fm = field(foFm, 4);
  ASSERT_GT(fm, 100) << foFm;
  ASSERT_EQ(field(foFm, foFm.size() - 3), fm) << "the Fo/Fm record's Fm' is its Fm: " << foFm;

  const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const BusyProcesses busy(cores);
  ASSERT_EQ(busy.count(), size_t(cores));
  int made = 0;
  std::vector<std::string> wrong, refusals;
  for (int pulse = 0; pulse < 100; ++pulse) {
    ::usleep(250'000);
    const std::string a = c.ask("a0000");
    if (a != "+a0000") {
      // Refused: the reply names why.
      EXPECT_GT(a.size(), 2u) << a;
      refusals.push_back(a);
      continue;
    }
    ++made;
    const std::string r = c.ask("r");
    const int fmPulse = field(r, r.size() - 3);
    if (std::abs(fmPulse - fm) > std::max(3, fm / 50)) wrong.push_back(std::to_string(pulse + 1) + ": " + r);
  }
  EXPECT_TRUE(wrong.empty()) << "Fm " << fm << "; records with another Fm': " << testing::PrintToString(wrong);
  // Enough records are made for the check to see one of another moment.
  EXPECT_GE(made, 25) << testing::PrintToString(refusals);
}

}  // namespace
}  // namespace zovo
