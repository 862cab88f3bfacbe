// The real program under a limit on its address space that holds its start
// but leaves no room for a record beside what it keeps for its other work:
// a record asked for is refused naming that limit, to the peer and on the
// standard error output, never as a full set with no record in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_process.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

// The program runs on the system's clock.
ZOVO_TEST_LABELS(MemoryLimit, "realtime");

// The partner edition names its head: nothing is asked at start.
const std::string kSim = "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n";
constexpr int kReplySeconds = 60;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryLimit, ARecordTheAddressSpaceHasNoRoomForNamesTheLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  test::RunFolders run;
  const fs::path errors = run.dir.path() / "errors.txt";
  test::ProgramProcess program(ZOVO_PROGRAM, run, kSim, {},
                               {errors, {"/usr/bin/prlimit", "--as=1181116006", "--"}});
  ASSERT_TRUE(program.started());
  test::LineClient c;
  if (!c.connectWhenUp(program, run.socket())) GTEST_SKIP() << "the limit holds no start here: " << textOf(errors);
  c.replyWithin(kReplySeconds);
  std::string started;
  for (int i = 0; i < test::kStartPolls && (started = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
  if (started != "+i") GTEST_SKIP() << "the limit holds no start here: " << textOf(errors);

  ASSERT_EQ(c.ask("HiVode").substr(0, 1), "+");
  ASSERT_EQ(c.ask("_setML_1"), "+_setML_1");
  const std::string foFm = c.ask("f0");
  if (foFm == "+f0") GTEST_SKIP() << "the limit leaves room for a record here";
  // What is left of the address space moves by a megabyte from one
  // request to the next; the limit and what is needed do not.
  const std::string why = "The program's address space is limited to 1126 MB (ulimit -v): ";
  const std::string needs =
      " MB of it are left, where 5 MB more are needed beside the 256 MB the program keeps for its other work: no "
      "record was made";
  const auto namesTheLimit = [&](const std::string& reply) {
    return reply.rfind("-" + why, 0) == 0 && reply.size() > needs.size() &&
           reply.compare(reply.size() - needs.size(), needs.size(), needs) == 0;
  };
  EXPECT_TRUE(namesTheLimit(foFm)) << foFm;
  const std::string pulse = c.ask("a0000");
  EXPECT_TRUE(namesTheLimit(pulse)) << "every record the limit stops says so: " << pulse;
  EXPECT_EQ(c.ask("r"), "+000000000000i0000000000000000000") << "no record was made";
  EXPECT_NE(textOf(errors).find("Zovozarad: [records] No record was made: " + why), std::string::npos)
      << textOf(errors);
}

}  // namespace
}  // namespace zovo
