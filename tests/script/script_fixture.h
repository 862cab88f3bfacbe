// A script system over the fake main window, with a temporary script folder
// and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "script/dispatcher.h"
#include "script/script_system.h"
#include "script/script_text.h"
#include "script/user_script.h"
#include "script/script_fakes.h"
#include "support/temp_dir.h"

namespace zovo::test {

class ScriptFixture : public ::testing::Test {
 protected:
  ScriptFixture() : sys(clock, dialogs) {
    sys.ScriptFolder = dir.path();
    binding.log.clock = &clock;
    sys.createCommandTable(binding);
  }

  /// Writes a script file: the lines in Windows-1252, each ended by CR LF.
  void writeScript(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += encodeScriptText(l) + "\r\n";
    writeFileAtomic(dir / name, bytes);
  }
  /// Loads lines as the main script "main.prg".
  Tuserscript& loadMain(const std::vector<std::string>& lines, const std::string& name = "main.prg") {
    writeScript(name, lines);
    Tuserscript& m = sys.mainScript();
    m.loadFromFile(name);
    m.LinkBeginEnd();
    return m;
  }
  /// Seconds since the fixture's start.
  double now() const { return static_cast<double>(clock.monotonicMs() - startMs) / 1000.0; }
  /// The times of every call `s` of the main window, in seconds since the
  /// fixture's start.
  std::vector<double> secondsOf(const std::string& s) const {
    std::vector<double> out;
    for (int64_t ms : binding.log.timesOf(s)) out.push_back(static_cast<double>(ms - startMs) / 1000.0);
    return out;
  }

  TempDir dir;
  FakeClock clock;
  FakeDialogs dialogs;
  FakeBinding binding;
  DirectDispatcher direct;
  ScriptSystem sys;
  int64_t startMs = clock.monotonicMs();
};

}  // namespace zovo::test
