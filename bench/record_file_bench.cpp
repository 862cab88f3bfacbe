// Record files, each case beside its anchor on the same data in this
// process: saving a set of 100 records with 10 AOIs on 4 compression
// workers beside one-thread raw zlib deflate of the same bytes at the same
// level; loading it beside raw inflate of the same stream; the memory a
// loaded set holds beside its frames' raw bytes; loading 100 records with
// 100 AOIs beside the same load with 1 AOI.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/frame_block.h"
#include "model/record_set_file.h"
#include "model/zlib_stream.h"

namespace {

using namespace zovo;

constexpr int kRecords = 100;
constexpr int kAois = 10;
constexpr unsigned kSaveWorkers = 4;

// A fluorescence-like image: a smooth leaf on a dark background with noise.
FrameBuffer leafFrame(std::mt19937& rng, double level) {
  FrameBuffer f = newFrame();
  std::normal_distribution<double> noise(0.0, 6.0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const double dx = (x - 320) / 250.0, dy = (y - 240) / 180.0;
      const double leaf = dx * dx + dy * dy < 1.0 ? level * (1.0 - 0.3 * dx * dx) : 20.0;
      (*f)[size_t(x + 640 * y)] = static_cast<uint16_t>(std::clamp(leaf + noise(rng), 0.0, 1023.0));
    }
  return f;
}

std::unique_ptr<TBereich> circleAoi(int k) {
  std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
  c->addPoint(40 + 56 * (k % 10), 40 + 40 * (k / 10));
  return c;
}

// The program's set: header frames, 100 records, AOIs with their live
// series.
struct BenchProgram {
  explicit BenchProgram(int aois) {
    std::mt19937 rng(5);
    set.setNotice([](const std::string&) {});
    set.setMemoryProbe([] { return std::optional<uint64_t>(); });
    set.newSet(&header, TsetTyp::OnlineSet, false);
    header.set_Date("24.12.21");
    header.set_time("10:11:12");
    std::array<FrameBuffer, 4> frames;
    for (int k = 0; k < 4; ++k) frames[k] = leafFrame(rng, 300 + 100 * k);
    header.setFrames(std::move(frames));
    for (int k = 0; k < aois; ++k) {
      std::unique_ptr<TBereich> c = circleAoi(k);
      set.addRange(c);
      live.push_back(std::make_unique<RingMess>("Ft_" + std::to_string(k + 1), 0, 0, 1, "rel.", 0.5));
      live.back()->setNoRing();
      live.back()->start("24.12.21", "10:11:12");
      for (int i = 0; i < 2000; ++i) live.back()->append(int32_t(rng() % 1024));
    }
    for (int i = 1; i <= kRecords; ++i) {
      auto r = std::make_unique<TVideoFldat_eSP>();
      r->Date = "24.12.21";
      r->Time = "10:12:00";
      r->data.PAR = 10 * i;
      r->data.FoStrFrame = workingCopy(leafFrame(rng, 250 + i).get());
      r->data.FmStrFrame = workingCopy(leafFrame(rng, 600 + i).get());
      set.append(std::move(r));
    }
  }
  LiveSeriesLookup lookup() {
    return [this](int32_t k) { return k < int32_t(live.size()) ? live[size_t(k)].get() : nullptr; };
  }

  std::vector<std::unique_ptr<RingMess>> live;
  TVideoHeader header;
  TVideoRptSet set{nullptr};
};

BenchProgram& saved() {
  static BenchProgram p(kAois);
  return p;
}

std::string plainOf(BenchProgram& p) {
  std::string out;
  StringSink sink(out);
  writeRecordSet(sink, p.set, p.lookup());
  return out;
}

std::string compress(const std::string& plain) {
  std::string out;
  StringSink sink(out);
  DeflateSink d(sink);
  d.write(plain.data(), plain.size());
  d.finish();
  return out;
}

const std::string& plainBytes() {
  static const std::string plain = plainOf(saved());
  return plain;
}

const std::string& compressedBytes() {
  static const std::string z = compress(plainBytes());
  return z;
}

// A set's head, header and records, without its markers and AOIs.
class RecordsOnly : public RecordFileSource {
 public:
  RecordsOnly(const TVideoRptSet& set, const TVideoHeader& header) : set_(set), header_(header) {}
  HeaderBlock header() const override { return header_.saveToStream(); }
  std::array<const uint16_t*, 4> headerFrames() const override {
    const auto f = header_.frames();
    return {f[0]->data(), f[1]->data(), f[2]->data(), f[3]->data()};
  }
  int32_t recordCount() const override { return set_.Anzahl(); }
  RecordBlock record(int32_t i, const uint16_t*& F, const uint16_t*& Fm) const override {
    F = set_.record(i)->data.FoStrFrame->data();
    Fm = set_.record(i)->data.FmStrFrame->data();
    return set_.record(i)->saveToStream();
  }
  int32_t markerCount() const override { return 0; }
  MarkerBlock marker(int32_t) const override { return {}; }
  int32_t aoiCount() const override { return 0; }
  std::string aoiClassName(int32_t) const override { return {}; }
  std::vector<AoiPoint> aoiPoints(int32_t) const override { return {}; }
  bool hasSeries(int32_t) const override { return false; }
  void writeSeries(int32_t, ByteSink&) const override {}

 private:
  const TVideoRptSet& set_;
  const TVideoHeader& header_;
};

// The saved set's records with `aois` circles after them, compressed.
const std::string& fileWithAois(int aois) {
  static std::map<int, std::string> files;
  std::string& z = files[aois];
  if (z.empty()) {
    BenchProgram& p = saved();
    std::string plain;
    StringSink sink(plain);
    writeRecordFile(sink, RecordsOnly(p.set, p.header), {});
    for (int k = 0; k < aois; ++k) {
      const std::unique_ptr<TBereich> c = circleAoi(k);
      writeAoiEntry(sink, std::string(c->className()), c->outline());
    }
    z = compress(plain);
  }
  return z;
}

// A set and header to load into, with the program's live series.
struct LoadTarget {
  LoadTarget() {
    for (int k = 0; k < 101; ++k) live.push_back(std::make_unique<RingMess>("", 0, 0, 1, "", 1.0));
    set.setNotice([](const std::string&) {});
    set.setMemoryProbe([] { return std::optional<uint64_t>(); });
  }
  LiveSeriesLookup lookup() {
    return [this](int32_t k) { return k >= 0 && k < 101 ? live[size_t(k)].get() : nullptr; };
  }
  RecordSetLoadResult load(const std::string& z) {
    MemorySource file(z);
    InflateSource in(file);
    return readRecordSet(in, true, set, header, lookup());
  }
  std::vector<std::unique_ptr<RingMess>> live;
  TVideoHeader header;
  TVideoRptSet set{nullptr};
};

void BM_RecordFileSave(benchmark::State& state) {
  BenchProgram& p = saved();
  std::string out;
  out.reserve(compressedBytes().size() + (1 << 20));
  for (auto _ : state) {
    out.clear();
    StringSink sink(out);
    ParallelDeflateSink d(sink, kSaveWorkers);
    writeRecordSet(d, p.set, p.lookup());
    d.finish();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plainBytes().size()));
  state.counters["workers"] = kSaveWorkers;
}
BENCHMARK(BM_RecordFileSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawZlibDeflate(benchmark::State& state) {
  const std::string& plain = plainBytes();
  std::string out(compressBound(plain.size()), '\0');
  for (auto _ : state) {
    uLongf len = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(plain.data()), plain.size(),
              Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plain.size()));
}
BENCHMARK(BM_RawZlibDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads run into a set that has held a loaded file before, as the anchor
// inflates into memory it has used before: the first load's page faults
// are not what either measures.
void BM_RecordFileLoad(benchmark::State& state) {
  const std::string& z = compressedBytes();
  LoadTarget target;
  target.load(z);
  for (auto _ : state) {
    const RecordSetLoadResult r = target.load(z);
    if (r.report.recordsRead != kRecords || r.report.itemsDamaged) state.SkipWithError("the file did not load");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plainBytes().size()));
}
BENCHMARK(BM_RecordFileLoad)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_RawZlibInflate(benchmark::State& state) {
  const std::string& z = compressedBytes();
  std::string out(plainBytes().size(), '\0');
  for (auto _ : state) {
    uLongf len = out.size();
    uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.data()), z.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plainBytes().size()));
}
BENCHMARK(BM_RawZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The heap a loaded set holds (header, records, AOIs), per byte of its
// frames' raw pixels (2 bytes per pixel of 640 x 480).
void BM_LoadedSetMemory(benchmark::State& state) {
  const std::string& z = compressedBytes();
  double ratio = 0;
  for (auto _ : state) {
    auto target = std::make_unique<LoadTarget>();
    const size_t before = heapInUse();
    target->load(z);
    const size_t held = heapInUse() - before;
    const double frames = 4.0 + 2.0 * target->set.Anzahl();
    ratio = double(held) / (frames * double(kImagePixels * sizeof(uint16_t)));
  }
  state.counters["heap_per_raw_byte"] = ratio;
}
BENCHMARK(BM_LoadedSetMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

template <int Aois>
void BM_RecordFileLoadWithAois(benchmark::State& state) {
  const std::string& z = fileWithAois(Aois);
  LoadTarget target;
  target.load(z);
  for (auto _ : state) {
    const RecordSetLoadResult r = target.load(z);
    if (r.report.recordsRead != kRecords || target.set.Rangecount() != Aois) state.SkipWithError("did not load");
  }
}
BENCHMARK(BM_RecordFileLoadWithAois<100>)->Name("BM_RecordFileLoad100Aois")->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_RecordFileLoadWithAois<1>)->Name("BM_RecordFileLoad1Aoi")->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
