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
#include "model/record_file.h"
#include "model/zlib_stream.h"

namespace {

using namespace zovo;

constexpr int kRecords = 100;
constexpr int kAois = 10;

// A fluorescence-like image: a smooth leaf on a dark background with noise.
std::vector<uint16_t> leafFrame(std::mt19937& rng, double level) {
  std::vector<uint16_t> f(kFramePixels, 0);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const double dx = (x - 320) / 250.0, dy = (y - 240) / 180.0;
      const double leaf = dx * dx + dy * dy < 1.0 ? level * (1.0 - 0.3 * dx * dx) : 20.0;
      f[x + 640 * y] = static_cast<uint16_t>(std::clamp(leaf + noise(rng), 0.0, 1023.0));
    }
  return f;
}

// The set in memory, as the writer takes it and the reader fills it.
class BenchSet : public RecordFileSource, public RecordFileTarget {
 public:
  BenchSet() {
    std::mt19937 rng(5);
    for (int k = 0; k < 4; ++k) headerFrames_.push_back(leafFrame(rng, 300 + 100 * k));
    for (int i = 0; i < kRecords; ++i) {
      frames_.push_back(leafFrame(rng, 250 + i));
      frames_.push_back(leafFrame(rng, 600 + i));
    }
    std::vector<uint8_t> series(kRingBlockSize, 0);
    for (size_t i = 106; i < series.size(); i += 4) series[i] = static_cast<uint8_t>(rng());
    series_ = series;
    in_.assign(2, std::vector<uint16_t>(kFramePixels));
    inHeader_.assign(4, std::vector<uint16_t>(kFramePixels));
  }

  HeaderBlock header() const override {
    HeaderBlock h;
    h.Date = "24.12.21";
    h.Time = "10:11:12";
    h.Settings = "ff1.000";
    return h;
  }
  std::array<const uint16_t*, 4> headerFrames() const override {
    return {headerFrames_[0].data(), headerFrames_[1].data(), headerFrames_[2].data(), headerFrames_[3].data()};
  }
  int32_t recordCount() const override { return kRecords; }
  RecordBlock record(int32_t i, const uint16_t*& F, const uint16_t*& Fm) const override {
    F = frames_[2 * (i - 1)].data();
    Fm = frames_[2 * (i - 1) + 1].data();
    RecordBlock r;
    r.Date = "24.12.21";
    r.Time = "10:12:00";
    r.No = i;
    r.PAR = 10 * i;
    return r;
  }
  int32_t markerCount() const override { return 2; }
  MarkerBlock marker(int32_t i) const override { return {10.0 * i, "m"}; }
  int32_t aoiCount() const override { return kAois; }
  std::string aoiClassName(int32_t) const override { return "TBCir"; }
  std::vector<AoiPoint> aoiPoints(int32_t i) const override { return {{40 * i, 200}, {40 * i + 40, 220}}; }
  bool hasSeries(int32_t) const override { return true; }
  void writeSeries(int32_t, ByteSink& out) const override { out.write(series_.data(), series_.size()); }

  std::array<uint16_t*, 4> headerFrames() override {
    return {inHeader_[0].data(), inHeader_[1].data(), inHeader_[2].data(), inHeader_[3].data()};
  }
  void header(HeaderBlock&&, const RecordFileLayout&) override {}
  std::array<uint16_t*, 2> beginRecord() override { return {in_[0].data(), in_[1].data()}; }
  void endRecord(RecordBlock&&) override { ++recordsIn; }
  void abandonRecord() override {}
  void marker(MarkerBlock&&) override {}
  void aoi(const std::string&, std::vector<AoiPoint>&&) override {}
  void series(int32_t, const std::vector<uint8_t>&) override {}
  void weed(TWeed&&) override {}

  int recordsIn = 0;

 private:
  std::vector<std::vector<uint16_t>> headerFrames_, frames_, in_, inHeader_;
  std::vector<uint8_t> series_;
};

BenchSet& benchSet() {
  static BenchSet s;
  return s;
}

const std::string& plainBytes() {
  static const std::string plain = [] {
    std::string out;
    StringSink sink(out);
    writeRecordFile(sink, benchSet(), {});
    return out;
  }();
  return plain;
}

const std::string& compressedBytes() {
  static const std::string z = [] {
    std::string out;
    StringSink sink(out);
    DeflateSink d(sink);
    writeRecordFile(d, benchSet(), {});
    d.finish();
    return out;
  }();
  return z;
}

void BM_RecordFileSave(benchmark::State& state) {
  const BenchSet& set = benchSet();
  std::string out;
  out.reserve(compressedBytes().size() + 1024);
  for (auto _ : state) {
    out.clear();
    StringSink sink(out);
    DeflateSink d(sink);
    writeRecordFile(d, set, {});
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
  BenchSet& set = benchSet();
  const std::string& z = compressedBytes();
  for (auto _ : state) {
    MemorySource file(z);
    InflateSource in(file);
    set.recordsIn = 0;
    const RecordFileReadReport r = readRecordFile(in, true, set);
    if (r.recordsRead != kRecords || r.itemsDamaged) state.SkipWithError("the file did not load");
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
