// Fuzz target: a script file as the script editor loads it (one command a
// line, unknown keywords kept, sub-programs loaded from the same folder),
// its schedule and list texts worked out; what was loaded is saved, and the
// saved file must load to the same bytes again. Input: the file's bytes,
// handed over as the file "fuzz.prg" in a folder of its own (a call of
// "fuzz.prg" calls the script itself).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "model/date_hex.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "script/run_cmd.h"
#include "script/script_fakes.h"
#include "script/script_system.h"
#include "script/user_script.h"

namespace {

// Loads the file as the main script of a fresh script system; its saved
// bytes, or false when the file was refused.
bool load(const std::string& name, std::string& saved) {
  zovo::FakeClock clock;
  zovo::test::FakeDialogs dialogs;
  zovo::test::FakeBinding binding;
  zovo::ScriptSystem sys(clock, dialogs);
  sys.ScriptFolder = zovo::fuzz::inputFolder();
  sys.createCommandTable(binding);
  zovo::Tuserscript& s = sys.mainScript();
  try {
    s.loadFromFile(name);
  } catch (const zovo::EScriptError&) {
    return false;
  } catch (const zovo::EConvertError&) {
    return false;
  }
  s.LinkBeginEnd();
  s.calcExeTimes();
  for (int i = 0; i < s.Count(); ++i) {
    s.listText(i);
    s.getTime(i);
    s.getDuration(i);
  }
  s.TotalTime();
  s.Reset();
  saved = s.fileBytes();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovo::writeFileAtomic(zovo::fuzz::inputFolder() / "fuzz.prg", std::string(reinterpret_cast<const char*>(data), size));
  std::string saved;
  if (!load("fuzz.prg", saved)) return 0;
  zovo::writeFileAtomic(zovo::fuzz::inputFolder() / "saved.prg", saved);
  std::string again;
  if (!load("saved.prg", again) || again != saved) std::abort();
  return 0;
}
