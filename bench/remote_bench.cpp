// The remote command "g": PAR handed over, the mean of one AOI over the
// whole live frame and the live result text, through the decoder; beside one
// vectorised pass over the same frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "main/remote_handler.h"
#include "model/aoi.h"
#include "model/video_record_set.h"
#include "platform/program_state.h"
#include "remote/vexmo.h"
#include "anchors.h"

namespace zovo {
namespace {

// Pixel i holds 100 + (7i mod 900), so values stay between 100 and 999: pixel 128 gets 996 and
// pixel 129 wraps to 103, giving the mean a frame that is not constant.
FrameBuffer liveFrame() {
  FrameBuffer f = newFrame();
  for (size_t i = 0; i < kImagePixels; ++i) (*f)[i] = uint16_t(100 + (i * 7) % 900);
  return f;
}

/// A program that answers "g" as the program does (the AOI mean over the
/// live frame, the record set's last record) and nothing else.
class LiveOnlyHost final : public VexmoHost {
 public:
  // header_ is declared before set_, so it is already constructed when newSet takes its address;
  // the memory probe always answers 2^34 bytes (17179869184).
  LiveOnlyHost() : set_(nullptr), live_(liveFrame()) {
    set_.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    set_.newSet(&header_, TsetTyp::OnlineSet, false);
    header_.FoFrame = liveFrame();
    header_.FmFrame = liveFrame();
    // One rectangle from (0, 0) to (kImageWidth - 1, kImageHeight - 1) covers every pixel, so its
    // mean reads the whole live frame.
    std::unique_ptr<TBereich> aoi = std::make_unique<TBRec>();
    aoi->addPoint(0, 0);
    aoi->addPoint(kImageWidth - 1, kImageHeight - 1);
    set_.addRange(aoi);
    // Only this record is appended, carrying a date, a time and working copies of the live frame.
    auto r = std::make_unique<TVideoFldat>();
    r->Date = "05.06.21";
    r->Time = "10:00:00";
    r->data.FoStrFrame = workingCopy(live_.get());
    r->data.FmStrFrame = workingCopy(live_.get());
    set_.append(std::move(r));
  }
  const Bildfeld* frame() const { return live_.get(); }

  // The mean is taken anew from live_ on every call, so each "g" walks all pixels before the
  // result text is built.
  std::string getLiveResult() override {
    return liveResultText(set_.Bereich(0).getBildfeldMean(live_.get()), set_, set_.record(1), 1);
  }
  void setPAR(int v) override { par_ = v; }
  void enablePARsensor(bool on) override { vode_ = on; }
  void disableDialog(bool) override {}

  // These overrides do nothing or return empty, false or null, so no other command does real work
  // in this host.
  std::string getRecordResult() override { return {}; }
  std::string getTimeString() override { return {}; }
  void measureFoFm(RecordEnded) override {}
  void satPulse(RecordEnded) override {}
  void measureFt(RecordEnded) override {}
  void newRecord(bool) override {}
  void saveRecord(const std::string&) override {}
  void measureAbs() override {}
  void measureNIR(int) override {}
  void setActinicLight(int) override {}
  void switchML(bool) override {}
  void setMLIntens(int) override {}
  void setMLFrequencyItem(int) override {}
  void switchAL(bool) override {}
  void setALIntens(int) override {}
  void setALWidth(int) override {}
  void setSPIntens(int) override {}
  void setSPCount(int) override {}
  void setSPInterval(int) override {}
  void currentFrame(RemoteImage, Bildfeld&) override {}
  void showPicture(int) override {}
  void showLiveVideo() override {}
  void savePicture(const Bildfeld&, const std::string&) override {}
  bool loadScript() override { return false; }
  void runScript() override {}
  bool scriptRunning() override { return false; }
  void shutdown() override {}
  std::string dataFolder() override { return {}; }
  const Bildfeld* headerIRFrame() override { return nullptr; }
  void reportError(std::exception_ptr) override {}

 private:
  TVideoHeader header_;
  TVideoRptSet set_;
  FrameBuffer live_;
  int par_ = 0;
  bool vode_ = false;
};

void BM_RemoteLiveResultOneAoiOverTheFrame(benchmark::State& state) {
  ProgramStateScope programState;
  LiveOnlyHost host;
  TVexmo vexmo(host);
  // HiVode is sent once before the timed loop, so only the repeated g0064 commands are measured.
  vexmo.handleVexocmd("HiVode");
  for (auto _ : state) {
    vexmo.handleVexocmd("g0064");
    // Handing the reply's data to DoNotOptimize keeps the answer text from being dropped as
    // unused.
    benchmark::DoNotOptimize(vexmo.Antwort.data());
  }
}
BENCHMARK(BM_RemoteLiveResultOneAoiOverTheFrame)->Unit(benchmark::kMicrosecond);

// The anchor: one pass reading the same frame.
void BM_VectorPassOverTheLiveFrame(benchmark::State& state) {
  const FrameBuffer f = liveFrame();
  // The frame is built before the loop, so only the sum over kImagePixels is timed, the cost of
  // reading the frame once.
  for (auto _ : state) benchmark::DoNotOptimize(bench::sumPixels(f->data(), kImagePixels));
}
BENCHMARK(BM_VectorPassOverTheLiveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zovo
