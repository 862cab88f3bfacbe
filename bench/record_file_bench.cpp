// Record files: saving and loading a set of 100 records with 10 AOIs,
// beside raw zlib deflate and inflate of the same uncompressed bytes at the
// same level (the ratio to read: record file / raw zlib, target >= 0.8 in
// bytes per second).
#include <benchmark/benchmark.h>
#include <zlib.h>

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

// The program's set: header frames, 100 records, 10 circles with their
// live series.
struct BenchProgram {
  BenchProgram() {
    std::mt19937 rng(5);
    set.setNotice([](const std::string&) {});
    set.newSet(&header, TsetTyp::OnlineSet, false);
    header.set_Date("24.12.21");
    header.set_time("10:11:12");
    std::array<FrameBuffer, 4> frames;
    for (int k = 0; k < 4; ++k) frames[k] = leafFrame(rng, 300 + 100 * k);
    header.setFrames(std::move(frames));
    for (int k = 0; k < kAois; ++k) {
      std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
      c->addPoint(100 + 45 * k, 200 + 10 * k);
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
      r->data.FoStrFrame = leafFrame(rng, 250 + i);
      r->data.FmStrFrame = leafFrame(rng, 600 + i);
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
  static BenchProgram p;
  return p;
}

const std::string& plainBytes() {
  static const std::string plain = [] {
    std::string out;
    StringSink sink(out);
    writeRecordSet(sink, saved().set, saved().lookup());
    return out;
  }();
  return plain;
}

const std::string& compressedBytes() {
  static const std::string z = [] {
    std::string out;
    StringSink sink(out);
    DeflateSink d(sink);
    d.write(plainBytes().data(), plainBytes().size());
    d.finish();
    return out;
  }();
  return z;
}

void BM_RecordFileSave(benchmark::State& state) {
  BenchProgram& p = saved();
  std::string out;
  out.reserve(compressedBytes().size() + 1024);
  for (auto _ : state) {
    out.clear();
    StringSink sink(out);
    DeflateSink d(sink);
    writeRecordSet(d, p.set, p.lookup());
    d.finish();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plainBytes().size()));
}
BENCHMARK(BM_RecordFileSave)->Unit(benchmark::kMillisecond)->Iterations(1);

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
BENCHMARK(BM_RawZlibDeflate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordFileLoad(benchmark::State& state) {
  const std::string& z = compressedBytes();
  std::vector<std::unique_ptr<RingMess>> live;
  for (int k = 0; k < kAois; ++k) live.push_back(std::make_unique<RingMess>("", 0, 0, 1, "", 1.0));
  const LiveSeriesLookup lookup = [&](int32_t k) { return k < kAois ? live[size_t(k)].get() : nullptr; };
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  for (auto _ : state) {
    MemorySource file(z);
    InflateSource in(file);
    const RecordSetLoadResult r = readRecordSet(in, true, set, header, lookup);
    if (r.report.recordsRead != kRecords || r.report.itemsDamaged) state.SkipWithError("the file did not load");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(plainBytes().size()));
}
BENCHMARK(BM_RecordFileLoad)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_RawZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
