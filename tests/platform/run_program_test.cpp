// Outside programs: the argument list reaches the program unchanged (no
// shell reads it), its standard output comes back (capped), its end is told
// as exit status or signal, and a program that cannot start is an error.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/run_program.h"

namespace zovo {
namespace {

const std::filesystem::path kSh = "/bin/sh";

TEST(RunProgram, ArgumentsArriveAsTheyStandAndOutputComesBack) {
  // The script prints each argument on a line of its own; none of the shell
  // characters in them may do anything.
  const std::vector<std::string> args = {"-c", "for a; do printf '%s\\n' \"$a\"; done", "sh",
                                         "it's \"odd\"; $(exit 9)", "", "a b\tc", "*"};
  const ProgramRun run = runProgram(kSh, args);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.output, "it's \"odd\"; $(exit 9)\n\na b\tc\n*\n");
}

TEST(RunProgram, ExitStatusSignalAndStandardInput) {
  struct Case {
    const char* script;
    int exitStatus, signal;
    const char* output;
  };
  const Case cases[] = {
      {"exit 42", 42, 0, ""},
      {"exit 300", 300 % 256, 0, ""},  // Linux keeps 8 bits of the status
      {"kill -TERM $$", -1, SIGTERM, ""},
      {"cat; echo end", 0, 0, "end\n"},  // standard input is empty, not the caller's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProgramRun run = runProgram(kSh, {"-c", c.script});
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(RunProgram, LongOutputIsCappedAndTheProgramStillEnds) {
  // 1 MB through the pipe: more than a pipe holds, so the reader must go on
  // reading past the cap.
  const ProgramRun run = runProgram(kSh, {"-c", "head -c 1048576 /dev/zero; exit 7"}, 10);
  EXPECT_EQ(run.exitStatus, 7);
  EXPECT_EQ(run.output, std::string(10, '\0'));
}

TEST(RunProgram, AProgramThatCannotStartIsAnErrorNamingIt) {
  for (const char* p : {"/nonexistent/Darov_Barcode", "/tmp", "sh"}) {
    SCOPED_TRACE(p);
    try {
      runProgram(p, {});
      FAIL() << "started";
    } catch (const EProgramStart& e) {
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zovo
