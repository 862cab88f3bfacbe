// Loading a script whose sub-programs form a chain of calls (each file calls
// the next), beside reading the same files once each: a load reads every
// file once, so both grow with the chain's length alone.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "script/script_system.h"
#include "script/user_script.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

/// A folder of `files` chained scripts, c_0.prg calling c_1.prg and so on,
/// and main.prg calling c_0.prg; removed at the end.
class ChainFolder {
 public:
  explicit ChainFolder(int files) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zovo-chain-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    const auto name = [](int i) { return "c_" + std::to_string(i) + ".prg"; };
    writeFileAtomic(path_ / "main.prg", "-- Program Start -- |\r\nCall |c_0.prg\r\n");
    for (int i = 0; i < files; ++i) {
      const std::string next = i + 1 < files ? "Call |" + name(i + 1) : std::string("Remark = |end");
      writeFileAtomic(path_ / name(i), "-- Program Start -- |\r\n" + next + "\r\n");
    }
  }
  ~ChainFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_LoadChainOfCalls(benchmark::State& state) {
  const int files = int(state.range(0));
  ChainFolder folder(files);
  test::FakeDialogs dialogs;
  test::FakeBinding binding;
  ScriptSystem sys(systemClock(), dialogs);
  sys.ScriptFolder = folder.path();
  sys.createCommandTable(binding);
  for (auto _ : state) {
    sys.mainScript().loadFromFile("main.prg");
    benchmark::DoNotOptimize(sys.mainScript().Count());
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_LoadChainOfCalls)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// The baseline: every file of the chain read once.
void BM_ReadChainFiles(benchmark::State& state) {
  const int files = int(state.range(0));
  ChainFolder folder(files);
  std::string bytes;
  for (auto _ : state) {
    for (int i = 0; i < files; ++i) {
      readWholeFile(folder.path() / ("c_" + std::to_string(i) + ".prg"), bytes);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_ReadChainFiles)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zovo
