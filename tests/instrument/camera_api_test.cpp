// The camera-access layer against a scripted camera library: camera choice,
// frame fetch into the ring, 12-bit unpacking and binning, reconnection,
// acquisition start and stop, and the serial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "fake_vedozed.h"
#include "instrument/camera_api.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

using test::FakeVedozed;

using test::pack12;

// The camera object's view of a stored word: swap bytes, then drop 4 bits.
uint16_t valueOf(uint16_t stored) { return uint16_t((((stored & 0xFF) << 8) | (stored >> 8)) >> 4); }

class CameraApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.api = &lib_;
    env_.clock = &clock_;
    env_.ui.chooseCamera = [this](const std::vector<std::string>& models) {
      offered_ = models;
      ++choices_;
      return choice_;
    };
    env_.ui.errorBox = [this](const std::string& t) { errors_.push_back(t); };
    env_.ui.infoShow = [this](const std::string& t) { info_.push_back(t); };
    env_.ui.infoClose = [this] { info_.push_back("<closed>"); };
  }
  std::unique_ptr<TVimbaAPIstatic> opened(std::string sn = "0") {
    auto a = std::make_unique<TVimbaAPIstatic>(env_);
    std::string model;
    EXPECT_TRUE(a->init(model, sn));
    return a;
  }
  void useCameras(int n) {
    lib_.cameras.clear();
    for (int i = 0; i < n; ++i) {
      FakeVedozed::Camera c;
      c.id = "DEV_CAM" + std::to_string(i + 1);
      c.model = "Model " + std::to_string(i + 1) + " (x)";
      c.serial = "SN" + std::to_string(i + 1);
      lib_.cameras.push_back(c);
    }
  }
  PSINFO scan(uint8_t mode = 0, uint8_t color = 5) {
    PSINFO p;
    p.Mode = mode;
    p.XSize = 640;
    p.YSize = 480;
    p.ColorMode = color;
    return p;
  }

  FakeClock clock_;
  FakeVedozed lib_;
  CameraEnv env_;
  int choice_ = 0, choices_ = 0;
  std::vector<std::string> offered_, errors_, info_;
};

TEST_F(CameraApiTest, OneCameraIsTakenWhateverItsSerialNumber) {
  std::string model, sn = "OTHER";
  TVimbaAPIstatic a(env_);
  EXPECT_TRUE(a.init(model, sn));
  EXPECT_EQ(model, "Manta_G-145B");  // cut before " ("
  EXPECT_EQ(sn, "50-0503300001");   // replaced by the open camera's
  EXPECT_EQ(a.CameraID, 1);
  EXPECT_TRUE(a.CameraReady);
  EXPECT_EQ(choices_, 0);
  EXPECT_EQ(lib_.count("setAcquisitionFramebufferSize(50)"), 1);
}

TEST_F(CameraApiTest, TwoCamerasAskOnceThenTheRememberedOneOpens) {
  useCameras(2);
  choice_ = 1;
  auto first = opened();
  EXPECT_EQ(choices_, 1);
  EXPECT_EQ(offered_, (std::vector<std::string>{"Model 1 (x)", "Model 2 (x)"}));
  EXPECT_EQ(first->IDstr, "DEV_CAM2");
  EXPECT_EQ(env_.rememberedCamera, 2);
  auto second = opened();
  EXPECT_EQ(choices_, 1);
  EXPECT_EQ(second->IDstr, "DEV_CAM2");
}

TEST_F(CameraApiTest, SerialNumberPicksTheCameraOrIsReported) {
  useCameras(3);
  auto a = opened("SN3");
  EXPECT_EQ(a->IDstr, "DEV_CAM3");
  EXPECT_EQ(choices_, 0);

  env_.rememberedCamera = 0;
  TVimbaAPIstatic b(env_);
  std::string model, sn = "SN9";
  EXPECT_FALSE(b.init(model, sn));
  EXPECT_EQ(errors_, std::vector<std::string>{"No Camera with serial number SN9 found"});
  EXPECT_FALSE(b.CameraReady);
}

TEST_F(CameraApiTest, NoCameraAfterFiftyOneTries) {
  lib_.cameras.clear();
  TVimbaAPIstatic a(env_);
  std::string model = "keep", sn = "0";
  const int64_t t0 = clock_.monotonicMs();
  EXPECT_FALSE(a.init(model, sn));
  EXPECT_EQ(lib_.count("getCameraList"), 51);
  EXPECT_EQ(clock_.monotonicMs() - t0, 5100);
  EXPECT_EQ(model, "keep");
  EXPECT_EQ(cameraCount(&lib_), 0);
  EXPECT_EQ(cameraCount(nullptr), 0);
}

TEST_F(CameraApiTest, ListingThatSucceedsLateAndCount) {
  lib_.listFailures = 3;
  auto a = opened();
  EXPECT_EQ(lib_.count("getCameraList"), 4);
  useCameras(5);
  EXPECT_EQ(cameraCount(&lib_), 4);  // room for four
}

TEST_F(CameraApiTest, FrameIsCopiedIntoTheRingWithItsIdMovedOn) {
  auto a = opened();
  a->setPartialScan(scan(0, 0));  // 8-bit: each byte becomes a word
  std::vector<Bildfeld*> seen;
  for (uint32_t i = 0; i < 21; ++i) {
    FakeVedozed::Frame f;
    f.bytes.assign(100, uint8_t(i));
    f.id = 7 + i;
    f.timeStamp = 1000 + i;
    f.flags = 0x48;
    f.mlPulse = 1;
    lib_.frames.push_back(f);
    CameraFrame frame;
    ASSERT_EQ(a->getFrame(frame, 1000), 0u);
    EXPECT_EQ(frame.FrameId, 65007 + i);
    EXPECT_EQ(frame.wordID, uint16_t(65007 + i));
    EXPECT_EQ(frame.RxTimeLow, 1000 + i);
    EXPECT_EQ(frame.Flags, 0x48u);
    EXPECT_EQ((*frame.pData)[99], uint16_t(i << 2));
    seen.push_back(frame.pData);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[20]);  // twenty ring frames
  EXPECT_EQ(lib_.releases, 21);
}

TEST_F(CameraApiTest, LentFramesAreReleasedAndInvalidFramesRetried) {
  auto a = opened();
  a->setPartialScan(scan(0, 0));
  lib_.frameAnswers = {0x20, 0x20, 0x20};
  lib_.frames.push_back({});
  CameraFrame frame;
  EXPECT_EQ(a->getFrame(frame, 1000), 0u);
  EXPECT_EQ(lib_.releases, 4);  // three for the lent frame, one after the copy

  const int64_t t0 = clock_.monotonicMs();
  EXPECT_EQ(a->getFrame(frame, 1000), 0x10u);  // nothing comes
  EXPECT_EQ(a->error(), 0x10u);
  EXPECT_EQ(clock_.monotonicMs() - t0, 101 + 50);  // 101 polls, then 10 retries
}

TEST_F(CameraApiTest, ReportedLengthIsClampedToTheRingFrame) {
  auto a = opened();
  a->setPartialScan(scan());
  FakeVedozed::Frame f;
  f.bytes.assign(kFrameBytes, 9);
  f.reportedLength = 10'000'000;
  lib_.frames.push_back(f);
  CameraFrame frame;
  EXPECT_EQ(a->getFrame(frame, 0), 0u);
  EXPECT_EQ(frame.Length, kFrameBytes);
}

TEST_F(CameraApiTest, PackedTwelveBitPixelsAreUnpackedInTheCamerasForm) {
  auto a = opened();
  a->setPartialScan(scan());
  std::vector<uint16_t> px(kImagePixels);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t((i * 37) % 4096);
  FakeVedozed::Frame f;
  f.bytes = pack12(px);
  lib_.frames.push_back(f);
  CameraFrame frame;
  ASSERT_EQ(a->getFrame(frame, 0), 0u);
  for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(1001), kImagePixels - 1})
    EXPECT_EQ(valueOf((*frame.pData)[i]), px[i]) << i;
  // Low byte: the upper eight bits; bits 12..15: the lower four.
  EXPECT_EQ((*frame.pData)[1], uint16_t(((37 & 15) << 12) | (37 >> 4)));
}

TEST_F(CameraApiTest, ShortPackedFrameLeavesNoStalePixels) {
  auto a = opened();
  a->setPartialScan(scan());
  FakeVedozed::Frame big;
  big.bytes = pack12(std::vector<uint16_t>(kImagePixels, 4000));
  lib_.frames.push_back(big);
  FakeVedozed::Frame small;
  small.bytes = pack12(std::vector<uint16_t>(1000, 5));
  lib_.frames.push_back(small);
  CameraFrame frame;
  for (int i = 0; i < 20; ++i) {  // the big frame's ring slot comes round again
    a->getFrame(frame, 0);
    lib_.frames.push_back(small);
  }
  EXPECT_EQ(valueOf((*frame.pData)[999]), 5);
  EXPECT_EQ((*frame.pData)[1000], 0);
  EXPECT_EQ((*frame.pData)[kImagePixels - 1], 0);
}

TEST_F(CameraApiTest, SoftwareBinningAveragesThePixelValues) {
  auto a = opened();
  a->setPartialScan(scan(10));
  std::vector<uint16_t> px(4 * kImagePixels, 0);
  auto at = [&](int x, int y) -> uint16_t& { return px[size_t(y) * 1280 + size_t(x)]; };
  // Block (0,0): 1, 2, 3, 4 -> mean 2.5, shifted left by 4 = 40.
  at(0, 0) = 1;
  at(1, 0) = 2;
  at(0, 1) = 3;
  at(1, 1) = 4;
  // Block (1,0): 0x100 and 0x001 pairs, where summing swapped words would go wrong.
  at(2, 0) = at(3, 1) = 0x100;
  at(3, 0) = at(2, 1) = 0x001;
  // Block (5,5): full scale; only the sum of the pixels is limited (to 64,000),
  // so the mean is 4095, not cut at 4000.
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) at(10 + dx, 10 + dy) = 4095;
  FakeVedozed::Frame f;
  f.bytes = pack12(px);
  lib_.frames.push_back(f);
  CameraFrame frame;
  ASSERT_EQ(a->getFrame(frame, 0), 0u);
  auto mean16 = [&](size_t i) {
    const uint16_t s = (*frame.pData)[i];
    return uint16_t(((s & 0xFF) << 8) | (s >> 8));
  };
  EXPECT_EQ(mean16(0), 40);
  EXPECT_EQ(mean16(1), (0x100 + 0x001) * 2 * 16 / 4);
  EXPECT_EQ(mean16(5 + 640 * 5), 4095 * 16);
  EXPECT_EQ(mean16(6), 0);
  EXPECT_EQ(lib_.count("setImageBinning(2,2)"), 1);
}

// The camera sends 8-bit pixels (Mono8, the power-up format and the format
// until the 16-bit mode is chosen): each byte becomes a word of its own on the
// program's 10-bit scale.
TEST_F(CameraApiTest, EightBitPixelsAreWidenedToTheProgramsScale) {
  auto a = opened();
  a->setPartialScan(scan(0, 0));
  EXPECT_EQ(lib_.count("setFramebufferDepth(0)"), 1);
  FakeVedozed::Frame f;
  f.bytes.resize(kImagePixels);
  for (size_t i = 0; i < kImagePixels; ++i) f.bytes[i] = uint8_t(i * 7);
  lib_.frames.push_back(f);
  CameraFrame frame;
  ASSERT_EQ(a->getFrame(frame, 0), 0u);
  EXPECT_EQ(frame.Length, 2 * kImagePixels);
  for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(37), size_t(1001), kImagePixels - 1})
    EXPECT_EQ((*frame.pData)[i], uint16_t(uint8_t(i * 7) << 2)) << i;
}

TEST_F(CameraApiTest, BinningModeWithABinnedFrameUnpacksItAsItIs) {
  auto a = opened();
  a->setPartialScan(scan(10));
  FakeVedozed::Frame f;
  f.bytes = pack12(std::vector<uint16_t>(kImagePixels, 100));  // the camera binned already
  lib_.frames.push_back(f);
  CameraFrame frame;
  ASSERT_EQ(a->getFrame(frame, 0), 0u);
  EXPECT_EQ(valueOf((*frame.pData)[kImagePixels - 1]), 100);
}

// The camera goes during live measuring. The user hears of it at once, and
// after a second that the layer tries to reconnect; the fetches that find no
// camera pause a poll's time each instead of spinning; when the library has
// the camera back, the layer restores it and starts its acquisition again,
// the user hears so, and frames come.
TEST_F(CameraApiTest, LostCameraDuringAcquisitionIsRestoredAndItsFramesComeAgain) {
  auto a = opened();
  ASSERT_EQ(a->startAcquisition(), 0);
  lib_.frames.push_back({});
  CameraFrame frame;
  ASSERT_EQ(a->getFrame(frame, 0), 0u);

  lib_.lost = true;
  // Even a library that would ask for a release it cannot take is not asked.
  lib_.lostFrameAnswer = vedozed_flags::kCallReleaseFrame;
  lib_.reconnectAfterPolls = 15;
  lib_.log.clear();
  const int64_t t0 = clock_.monotonicMs();
  EXPECT_EQ(a->getFrame(frame, 0), vedozed_flags::kCameraHandleInvalid);
  EXPECT_TRUE(a->connectionLost());
  EXPECT_EQ(a->error(), vedozed_flags::kCameraHandleInvalid);
  EXPECT_EQ(info_, std::vector<std::string>{"Camera connection lost"});
  lib_.frames.push_back({});  // waits in the camera for its return
  lib_.frameCalls = 0;
  int fetches = 1;
  uint32_t r = vedozed_flags::kCameraHandleInvalid;
  for (; r == vedozed_flags::kCameraHandleInvalid && fetches < 100; ++fetches) r = a->getFrame(frame, 0);
  EXPECT_EQ(r, 0u) << "the fetch that found the camera back takes the frame";
  EXPECT_FALSE(a->connectionLost());
  EXPECT_EQ(lib_.frameCalls, 3) << "count, fetch and release of that frame; nothing while the camera was away";
  // One poll of the flag a fetch, the first at once, the others a poll's
  // time apart.
  EXPECT_EQ(lib_.reconnectPolls, 16);
  EXPECT_EQ(fetches, 16) << "one poll a fetch";
  EXPECT_EQ(clock_.monotonicMs() - t0, 15 * TVimbaAPIstatic::kReconnectPollMs);
  EXPECT_EQ(info_, (std::vector<std::string>{"Camera connection lost", "Trying to reconnect...", "Camera reconnected"}));
  EXPECT_EQ(lib_.log, (std::vector<std::string>{"setPacketSize(1500)", "reinitializeCameraParameters",
                                                "startAcquisition", "resetCameraReconnectFlag"}));
  EXPECT_EQ(a->error(), 0u);
  clock_.advanceMs(TVimbaAPIstatic::kReconnectedShownMs);
  a->SetGain(5);
  EXPECT_EQ(info_.back(), "<closed>");
}

// A library that keeps asking for the release of a frame whose release it
// refuses (as one did after losing its camera): the fetch stops at the first
// refused release instead of asking a thousand times.
TEST_F(CameraApiTest, AFetchWhoseReleaseIsRefusedEndsAtOnce) {
  auto a = opened();
  ASSERT_EQ(a->startAcquisition(), 0);
  lib_.frameAnswers.assign(5000, vedozed_flags::kCallReleaseFrame);
  lib_.releaseAnswer = vedozed_flags::kCameraHandleInvalid;
  lib_.releases = 0;
  CameraFrame frame;
  EXPECT_EQ(a->getFrame(frame, 0), vedozed_flags::kCallReleaseFrame);
  EXPECT_EQ(lib_.releases, 1);
}

// A camera lost while nothing streams is restored without an acquisition (a
// start would find one running); one that stays away is given up after the
// reconnection's time, and restored all the same when it comes later.
TEST_F(CameraApiTest, IdleCameraIsGivenUpAfterItsTimeAndRestoredWithoutAcquisitionWhenItComes) {
  auto a = opened();
  lib_.lost = true;
  a->SetGain(5);
  EXPECT_TRUE(a->connectionLost());
  EXPECT_EQ(info_, std::vector<std::string>{"Camera connection lost"});
  const int64_t t0 = clock_.monotonicMs();
  while (!a->connectionGivenUp() && clock_.monotonicMs() - t0 < 60000) {
    clock_.advanceMs(50);
    a->SetGain(5);
  }
  EXPECT_TRUE(a->connectionGivenUp());
  EXPECT_EQ(clock_.monotonicMs() - t0, TVimbaAPIstatic::kReconnectGiveUpMs);
  EXPECT_EQ(info_, (std::vector<std::string>{"Camera connection lost", "Trying to reconnect...", "<closed>"}));
  // No further message while it stays away; the flag is still looked at.
  const int polls = lib_.reconnectPolls;
  clock_.advanceMs(1000);
  a->SetGain(5);
  EXPECT_EQ(info_.size(), 3u);
  EXPECT_EQ(lib_.reconnectPolls, polls + 1);

  lib_.reconnectAfterPolls = lib_.reconnectPolls;
  lib_.log.clear();
  clock_.advanceMs(TVimbaAPIstatic::kReconnectPollMs);
  a->SetBrightness(3);
  EXPECT_FALSE(a->connectionLost());
  EXPECT_FALSE(a->connectionGivenUp());
  EXPECT_EQ(lib_.count("startAcquisition"), 0);
  EXPECT_EQ(lib_.count("resetCameraReconnectFlag"), 1);
  EXPECT_EQ(info_.back(), "Camera reconnected");
  // The call made while the camera was away keeps its answer.
  EXPECT_EQ(a->error(), vedozed_flags::kCameraHandleInvalid);
  a->SetBrightness(3);
  EXPECT_EQ(a->error(), 0u);
}

TEST_F(CameraApiTest, StartWaitsForTheFirstSynchronisedFrame) {
  auto a = opened();
  TVimbaAPIstatic none(env_);
  none.CameraID = 0;
  EXPECT_EQ(none.startAcquisition(), 1);

  a->start_with_Statusbyte_extraction = true;
  lib_.synchronized = false;
  lib_.frames.push_back({});
  const int64_t t0 = clock_.monotonicMs();
  EXPECT_EQ(a->startAcquisition(), 0);
  EXPECT_TRUE(a->Frunning);
  EXPECT_EQ(clock_.monotonicMs() - t0, 100 + 1001 * 5);  // never synchronised: all rounds
  EXPECT_EQ(lib_.count("setStatusByteExtraction(1)"), 1);

  lib_.synchronized = true;
  lib_.startAnswers = {0x108};
  EXPECT_EQ(a->startAcquisition(), 8);
  lib_.startAnswers = {0x1000};  // a failure whose low byte is 0 still fails
  EXPECT_EQ(a->startAcquisition(), 1);
}

// A library whose frames come in real time, as a camera's do: the first
// `firstMs` after the start, then one every `periodMs`.
class RealTimeFrames final : public FakeVedozed {
 public:
  using Time = std::chrono::steady_clock::time_point;
  std::chrono::milliseconds firstMs{300}, periodMs{50};

  uint32_t startAcquisition() override {
    due_ = std::chrono::steady_clock::now() + firstMs;
    return FakeVedozed::startAcquisition();
  }
  uint32_t getCurrentFrameCount(uint32_t& count) override {
    count = arrived() ? uint32_t(frames.size()) : 0;
    return 0;
  }
  uint32_t getFrame(VedozedFrame& f) override {
    if (!arrived()) return vedozed_flags::kFrameInvalid;
    due_ = std::chrono::steady_clock::now() + periodMs;
    return FakeVedozed::getFrame(f);
  }

 private:
  bool arrived() const { return std::chrono::steady_clock::now() >= due_; }
  Time due_ = Time::max();
};

ZOVO_TEST_LABELS(CameraApiFrameClock, "realtime");

// The waits for the camera's frames run on the camera's own clock: with the
// program's waits on virtual time, the start still waits for a first frame
// that comes late in real time, each fetch for the next frame, and neither
// moves the program's clock.
TEST(CameraApiFrameClock, WaitsForFramesThatComeInRealTimeWithoutMovingTheProgramsClock) {
  FakeClock programClock;
  RealTimeFrames lib;
  for (uint32_t i = 1; i <= 3; ++i) {
    FakeVedozed::Frame f;
    f.bytes.assign(100, uint8_t(i));
    f.id = i;
    lib.frames.push_back(f);
  }
  CameraEnv env;
  env.api = &lib;
  env.clock = &programClock;
  env.frameClock = &systemClock();
  TVimbaAPIstatic a(env);
  std::string model, sn = "0";
  ASSERT_TRUE(a.init(model, sn));
  const Clock::Duration t0 = programClock.monotonic();

  ASSERT_EQ(a.startAcquisition(), 0);
  EXPECT_EQ(a.framesWaiting(), 3u) << "the start returned before its first frame came";
  for (uint32_t i = 1; i <= 3; ++i) {
    CameraFrame frame;
    ASSERT_EQ(a.getFrame(frame, 1000), 0u) << "frame " << i;
    EXPECT_EQ(frame.FrameId, TVimbaAPIstatic::kFrameIdOffset + i);
  }
  EXPECT_EQ(programClock.monotonic(), t0);
}

TEST_F(CameraApiTest, FailedStopTakesANewHandleAndReopens) {
  auto a = opened();
  a->startAcquisition();
  lib_.log.clear();
  lib_.stopAnswer = 0x8;
  EXPECT_NE(a->endAcquisition(), 0);
  EXPECT_EQ(lib_.log, (std::vector<std::string>{"stopAcquisition", "cameraClose", "recreateHandle",
                                                "cameraOpen(DEV_000F310000A1)", "setAcquisitionFramebufferSize(50)",
                                                "setStatusByteExtraction(0)"}));
  EXPECT_TRUE(a->CameraReady);
  EXPECT_FALSE(a->Frunning);
}

TEST_F(CameraApiTest, FeaturesInTheLibrarysUnits) {
  auto a = opened();
  a->SetShutter(7);
  a->setPartialScan(scan(0, 5));
  a->packed12 = false;
  a->setPartialScan(scan(3, 5));
  EXPECT_EQ(a->getMaxPulseWidth(), 3000);
  EXPECT_EQ(a->getMaxGain(), 33);
  const std::vector<std::string> want = {"setExposure(140)",        "setFramebufferDepth(2)",
                                         "setImageBinning(1,1)",     "setImageSize(0,0,640,480)",
                                         "setFramebufferDepth(1)",   "setImageBinning(2,2)",
                                         "setImageSize(0,0,640,480)"};
  EXPECT_EQ(std::vector<std::string>(lib_.log.end() - 7, lib_.log.end()), want);
  EXPECT_EQ(a->AnzPixel(), 307200);
  int32_t vimba = 0;
  uint32_t apiError = 1;
  a->getVimbaErrors(vimba, apiError);
  EXPECT_EQ(vimba, -11);
  EXPECT_EQ(apiError, 0u);
}

TEST_F(CameraApiTest, SerialLineToTheController) {
  test::ScriptedController ctrl;
  lib_.controller = &ctrl;
  auto a = opened();
  a->send2Ch(165, 3);
  EXPECT_EQ(lib_.serialWrites(), std::vector<uint32_t>{2});
  EXPECT_EQ(a->getRxBytes(), 1u);
  EXPECT_EQ(a->getRxChar(), std::optional<uint8_t>(165));
  const int64_t t0 = clock_.monotonicMs();
  EXPECT_EQ(a->getRxChar(), std::nullopt);
  EXPECT_NEAR(double(clock_.monotonicMs() - t0), 201, 2);
  EXPECT_GE(a->lastReceiveMs(), 200);
}

// The base class's serial line over the camera's serial registers.
class RegisterCamera : public TCameraAPI {
 public:
  using TCameraAPI::TCameraAPI;
  std::map<uint32_t, uint32_t> regs;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  int txReadyReads = 0;
  uint32_t getRegister(uint32_t a, uint32_t& v) override {
    if (a == kSerialTxReady) ++txReadyReads;
    v = regs[a];
    return 0;
  }
  uint32_t setRegister(uint32_t a, uint32_t v) override {
    writes.emplace_back(a, v);
    return 0;
  }
};

TEST(CameraApiRegisters, SerialLineOverTheCamerasRegisters) {
  FakeClock clock;
  RegisterCamera cam(clock);
  cam.regs[TCameraAPI::kSerialTxReady] = 1;
  cam.send2Ch(0xA5, 0x03);
  using W = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(cam.writes, (W{{0x16400, 0xA5000000}, {0x1612C, 1}, {0x16400, 0x03000000}, {0x1612C, 1}}));

  cam.regs[TCameraAPI::kSerialTxReady] = 0;  // transmitter never free: gives up after five reads
  cam.writes.clear();
  cam.txReadyReads = 0;
  cam.sendCh(7);
  EXPECT_EQ(cam.txReadyReads, 5);
  EXPECT_EQ(cam.writes.size(), 2u);

  cam.regs[TCameraAPI::kSerialRxData] = 0x42000000;
  cam.regs[TCameraAPI::kSerialRxCount] = 3;
  EXPECT_EQ(cam.getRxChar(), std::optional<uint8_t>(0x42));
  EXPECT_EQ(cam.writes.back(), (std::pair<uint32_t, uint32_t>{0x1614C, 1}));
  EXPECT_EQ(cam.getRxBytes(), 3u);
  cam.clearSerin();
  EXPECT_EQ(cam.writes.back(), (std::pair<uint32_t, uint32_t>{0x16148, 3}));
}

}  // namespace
}  // namespace zovo
