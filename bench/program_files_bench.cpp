// The program's record-file road (Measure switched, progress shown, caption
// and buttons updated) beside the library's save and load of the same
// 650-record set; the multi-page TIFF export beside writing its bytes raw.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "instrument/tiff_files.h"
#include "main/export_files.h"
#include "main/program.h"
#include "main/record_files.h"
#include "model/record_set_file.h"
#include "platform/atomic_file.h"
#include "platform/program_state.h"

namespace zovo {
namespace {

// Each record holds two frames, so the TIFF export counts 4 + 2 * 650 = 1304 pages.
constexpr int kRecords = 650;

/// Counts the progress steps, as a progress dialog takes them.
class CountingFileDialogs final : public FileDialogs {
 public:
  // Every request for a file or text gets no answer, as a cancelled dialog gives; only progressSet
  // has an effect.
  std::optional<FileChoice> saveFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<FileChoice> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::vector<std::string>> editText(const std::string&, const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void progressBegin(const std::string&, int) override {}
  // Only values above zero count as a step; progressSet(0) leaves the count unchanged.
  void progressSet(int v) override { steps += v > 0; }
  void progressEnd() override {}
  void busyCursor(bool) override {}
  int64_t steps = 0;
};

/// A program without instrument holding a full set, and its file part.
struct Bench {
  Bench() {
    // The folder is named by process id, so two runs at once do not share files.
    folder = std::filesystem::temp_directory_path() / ("zovo-bench-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ProgramEnv env;
    env.dialogs = &dialogs;
    env.programFolder = folder;
    // The loader returns an empty pointer, so the program runs with no camera library.
    env.openCameraLibrary = [](const std::filesystem::path&) { return std::unique_ptr<VedozedApi>(); };
    program = std::make_unique<Program>(std::move(env));
    TVideoRptSet& set = program->recordSet();
    set.setMemoryProbe([] { return std::optional<uint64_t>(); });
    set.setNotice([](const std::string&) {});
    set.newSet(&program->recordHeader(), TsetTyp::OnlineSet, false);
    // Frame values stay in 0 to 1023 and shift with the record index i, so no two records hold the
    // same frames.
    for (int i = 0; i < kRecords; ++i) {
      auto r = std::make_unique<TVideoFldat_eSP>();
      r->data.PAR = i;
      r->data.FoStrFrame = newWorkingFrame();
      r->data.FmStrFrame = newWorkingFrame();
      for (size_t p = 0; p < kImagePixels; ++p) {
        (*r->data.FoStrFrame)[p] = uint16_t((p * 7 + size_t(i) * 131) % 1024);
        (*r->data.FmStrFrame)[p] = uint16_t((p * 5 + size_t(i) * 17) % 1024);
      }
      set.append(std::move(r));
    }
    // Both parts borrow the program's run and fileDialogs, so they must not outlive program or
    // this Bench.
    files = std::make_unique<RecordFiles>(program->run(), fileDialogs);
    exports = std::make_unique<ExportFiles>(program->run(), program->charts(), fileDialogs);
    program->NoDialog = true;
    // "Mean over AOI": the road's own work, without the masked evaluation
    // that a load switches to when it is unchecked.
    program->controls().meanOverAoi.setChecked(true);
  }
  // files and exports go before program, because they refer to its parts; the folder goes last,
  // and a removal error is ignored through ec.
  ~Bench() {
    exports.reset();
    files.reset();
    program.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  LiveSeriesLookup lookup() {
    LiveSeries& live = program->liveSeries();
    // Indexes 0 to 100 map to the live series Ft(1) to Ft(101); any other index gets nullptr. live
    // is captured by reference, so the lookup is valid only while program lives.
    return [&live](int32_t k) -> RingMess* { return k >= 0 && k < 101 ? &live.Ft(k + 1) : nullptr; };
  }

  // Declared first, so it is built before every other member and destroyed after them.
  ProgramStateScope scope;
  QuietDialogs dialogs;
  CountingFileDialogs fileDialogs;
  std::filesystem::path folder;
  std::unique_ptr<Program> program;
  std::unique_ptr<RecordFiles> files;
  std::unique_ptr<ExportFiles> exports;
};

// All benchmarks share this one Bench, built on first use and destroyed at process exit.
Bench& bench() {
  static Bench b;
  return b;
}

void BM_SaveSetLibrary(benchmark::State& state) {
  Bench& b = bench();
  // Each iteration writes the same file again.
  for (auto _ : state) saveRecordSet(b.folder / "lib.xzvk", b.program->recordSet(), b.lookup());
}
BENCHMARK(BM_SaveSetLibrary)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_SaveSetProgramRoad(benchmark::State& state) {
  Bench& b = bench();
  const std::string name = (b.folder / "road").string();
  for (auto _ : state) b.files->saveAs(name);
  // Steps are summed over every iteration and then divided, giving the progress steps of one save.
  state.counters["progress steps"] = double(b.fileDialogs.steps) / double(state.iterations());
}
BENCHMARK(BM_SaveSetProgramRoad)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_LoadSetLibrary(benchmark::State& state) {
  Bench& b = bench();
  // The file is written once, before the loop, so only loading is timed.
  saveRecordSet(b.folder / "lib.xzvk", b.program->recordSet(), b.lookup());
  for (auto _ : state)
    loadRecordSet(b.folder / "lib.xzvk", b.program->recordSet(), b.program->recordHeader(), b.lookup());
}
BENCHMARK(BM_LoadSetLibrary)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_LoadSetProgramRoad(benchmark::State& state) {
  Bench& b = bench();
  saveRecordSet(b.folder / "lib.xzvk", b.program->recordSet(), b.lookup());
  // Zeroing the count keeps earlier saves' steps out of the load's average.
  b.fileDialogs.steps = 0;
  for (auto _ : state) b.files->loadFile(b.folder / "lib.xzvk", RecordFiles::LoadSender::LoadButton);
  state.counters["progress steps"] = double(b.fileDialogs.steps) / double(state.iterations());
}
BENCHMARK(BM_LoadSetProgramRoad)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// 1304 pages, each of kImagePixels pixels at 2 bytes, the byte count both TIFF benchmarks report.
int64_t tiffBytes() { return int64_t(4 + 2 * kRecords) * int64_t(kImagePixels) * 2; }

void BM_MultiTiffOfTheSet(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) b.exports->saveTiff(b.folder / "set.tif");
  state.SetBytesProcessed(state.iterations() * tiffBytes());
}
BENCHMARK(BM_MultiTiffOfTheSet)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_RawWriteOfTheTiffBytes(benchmark::State& state) {
  Bench& b = bench();
  // The page list is taken once, outside the timing; a null page is written as the black page.
  const std::vector<const uint16_t*> pages = tiffPagesOf(b.program->recordSet());
  for (auto _ : state) {
    // Each iteration makes a new writer and commits it, so the commit is timed too.
    AtomicFileWriter w(b.folder / "raw.bin");
    // The zero page is built on the first iteration only.
    static const std::vector<uint16_t> black(kImagePixels, 0);
    for (const uint16_t* p : pages) w.write(p ? p : black.data(), kImagePixels * 2);
    w.commit();
  }
  state.SetBytesProcessed(state.iterations() * tiffBytes());
}
BENCHMARK(BM_RawWriteOfTheTiffBytes)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
}  // namespace zovo
