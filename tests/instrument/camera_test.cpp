// The camera object: frames as they come from the camera, the image kinds
// it hands out, its frame store and its correction frame.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "fake_vedozed.h"
#include "fake_video_thread.h"
#include "instrument/camera_models.h"
#include "instrument/device_family.h"
#include "instrument/tiff_files.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

using T = TCameraTyp;
using test::FakeThread;
using test::pack12;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.api = &lib_;
    env_.clock = &clock_;
    env_.programFolder = dir_.path();
    env_.threadFactory = [this](TPlinkCamera&, TCameraMode mode, FrameSink&) -> std::unique_ptr<TVideoThread> {
      modes_.push_back(mode);
      auto t = std::make_unique<FakeThread>(mode == TCameraMode::Overlay ? TThreadTyp::OverlayThread
                                                                         : TThreadTyp::SnapThread);
      thread_ = t.get();
      return t;
    };
    env_.ui.errorBox = [this](const std::string& s) { errors_.push_back(s); };
    env_.ui.commentDialog = [this](const std::string& caption, const std::vector<std::string>& lines) {
      helps_.push_back(caption + ": " + lines.front());
    };
    lib_.cameras[0].model = "Manta_G-145B";
    lib_.cameras[0].maxGain = 33;
  }

  std::unique_ptr<TDCAMCamera> manta() { return createCamera(env_, T::Manta145); }
  /// A camera with a running fake thread.
  std::unique_ptr<TDCAMCamera> running() {
    auto cam = manta();
    cam->setScreen(&box_);
    cam->run(TCameraMode::diffSnap);
    return cam;
  }
  /// Queues a 12-bit frame whose pixel i is f(i).
  template <class F>
  void queueFrame(uint32_t id, F f, uint16_t mlPulse = 0, uint32_t flags = 255) {
    std::vector<uint16_t> px(kImagePixels);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(f(i));
    test::FakeVedozed::Frame fr;
    fr.bytes = pack12(px);
    fr.id = id;
    fr.mlPulse = mlPulse;
    fr.flags = flags;
    lib_.frames.push_back(fr);
  }
  static void fill(IntBildfeld& a, int32_t v) { std::fill(a.begin(), a.begin() + kImagePixels, v); }
  static void fill(Bildfeld& a, uint16_t v) { std::fill(a.begin(), a.begin() + kImagePixels, v); }

  test::TempDir dir_;
  FakeClock clock_;
  test::FakeVedozed lib_;
  CameraEnv env_;
  FrameBox box_;
  FakeThread* thread_ = nullptr;
  std::vector<TCameraMode> modes_;
  std::vector<std::string> errors_, helps_;
};

TEST_F(CameraTest, CreationOpensTheCameraAndDetectsItsType) {
  env_.serialNumber = "0";
  auto cam = manta();
  EXPECT_TRUE(cam->OK());
  EXPECT_EQ(cam->ModelName, "Manta_G-145B");
  EXPECT_EQ(cam->Typ(), T::Manta145);
  EXPECT_EQ(cam->Name(), "AVT Manta 145B");
  EXPECT_EQ(env_.serialNumber, "50-0503300001");
  EXPECT_EQ(cam->F_Faktor, 1.0);
  EXPECT_EQ(cam->width(), 640);
  EXPECT_TRUE(cam->isDX4_285() == false);
  EXPECT_TRUE(cam->FtBild.empty());  // no "Ft.bmp" in the program folder

  lib_.cameras.clear();
  auto none = makeCamera<TDCAMCamera>(env_, TFrameRes::Res_640_480);
  EXPECT_FALSE(none->OK());
  EXPECT_EQ(none->Typ(), T::Unknown);
  EXPECT_EQ(none->Error(), -0x40);  // the library's "no camera" flag
}

// The pictures of the program folder: one that is no sound BMP (here a TIFF
// named "Ft.bmp", which the image library would read by its content) is
// refused with one line naming it and why, and the camera comes up without
// it, also where the start makes the camera object again; a sound "Fs.bmp"
// serves both pictures read from it.
TEST_F(CameraTest, APictureThatIsNoSoundBmpIsRefusedInOneLineAndTheCameraComesUp) {
  namespace pic = test::pictures;
  saveFrameAsTiff16(nullptr, dir_ / "Ft.bmp");
  std::ofstream(dir_ / "Fs.bmp", std::ios::binary) << pic::grey8(5, 3);
  testing::internal::CaptureStderr();
  manta().reset();
  auto cam = manta();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cam->OK());
  EXPECT_TRUE(cam->FtBild.empty());
  EXPECT_EQ(said, "Zovozarad: [camera] Picture " + (dir_ / "Ft.bmp").string() +
                      " not read: it does not begin with \"BM\": no BMP picture\n");
  for (const Dib8* picture : {&cam->FsBild, &cam->ShadingBild}) {
    ASSERT_EQ(picture->width(), 5);
    ASSERT_EQ(picture->height(), 3);
    EXPECT_EQ(picture->pixel(4, 0), 4);
    EXPECT_EQ(picture->pixel(0, 2), 20);
  }
  FrameBuffer shown;
  cam->multi_snap_Frame(shown, TFrameRes::Res_640_480, 1);
  EXPECT_TRUE(isEmptyFrame(shown.get())) << "no picture: a black frame";
}

TEST_F(CameraTest, FramesOfTheMantaAreTurnedUnlessRotateIsSet) {
  auto cam = manta();
  cam->setDataMode(TDataMode::Data10);
  ASSERT_EQ(cam->startAcquisition(), 0);
  auto value = [](size_t i) { return (i * 7) % 4096; };
  struct Case {
    bool rotate, mirror;
    size_t index;     // where pixel 0 of the camera lands
  } cases[] = {
      {false, false, kImagePixels - 1},  // turned by 180 degrees
      {true, false, 0},                  // as the camera sends it
      {false, true, 640 * 479},          // top-bottom mirror
      {true, true, 639},                 // left-right mirror
  };
  uint32_t id = 1;
  for (const auto& c : cases) {
    cam->rotate = c.rotate;
    cam->mirror = c.mirror;
    queueFrame(id++, [&](size_t i) { return i == 0 ? 4000 : value(i) % 3000; });
    ASSERT_EQ(cam->Acquire(), 0);
    EXPECT_EQ((*cam->data16)[c.index], 4000) << c.rotate << c.mirror;
  }
}

TEST_F(CameraTest, GapInFrameIdentifiersIsFrameError14) {
  auto cam = manta();
  cam->startAcquisition();
  for (uint32_t id : {10u, 11u, 13u}) {
    queueFrame(id, [](size_t) { return 100; });
    cam->Acquire();
  }
  EXPECT_EQ(cam->lostFrames, 1);
  EXPECT_EQ(cam->calledBy, kFrameErrorIdGap);
  EXPECT_EQ(cam->lastLost, 65012u);  // expected
  EXPECT_EQ(cam->cycle, 65013);      // received
  EXPECT_FALSE(cam->synclost);
  cam->FrameError(kFrameErrorSyncLost, 5, 6);
  EXPECT_TRUE(cam->synclost);
  cam->run(TCameraMode::None);  // a new run clears it
  EXPECT_FALSE(cam->synclost);
  EXPECT_EQ(cam->Acquire(), 1);  // nothing more comes
}

TEST_F(CameraTest, MeasuringLightCorrectionScalesTheStepFromTheDarkFrame) {
  FakeClock devClock;
  ControllerLine line(devClock);
  auto dev = makeDevice<TVovozuzi_offline>(line, nullptr);
  dev->doAL(true);
  dev->AL_Int = 0;
  dev->setML_AL(0, 1.5);
  dev->setML_SP(0, 2.0);
  auto cam = manta();
  cam->setDataMode(TDataMode::Data10);
  cam->rotate = true;
  cam->setOwner(dev.get());
  cam->MLkorrektur = true;
  cam->startAcquisition();
  queueFrame(1, [](size_t) { return 100; }, 0, 0x10);
  queueFrame(2, [](size_t) { return 300; }, 1);
  cam->Acquire();
  cam->Acquire();
  EXPECT_EQ((*cam->data16)[5], 100 + 600);  // ML/AL 1.5 x ML/SP 2.0 after a pulse: the step of 200 x 3
  EXPECT_DOUBLE_EQ(cam->deltaSum, 1.0);  // ML_Pulse below 2

  queueFrame(3, [](size_t) { return 100; }, 0);
  queueFrame(4, [](size_t) { return 10; }, 1);  // below the dark frame: kept at 0
  cam->Acquire();
  cam->Acquire();
  EXPECT_EQ((*cam->data16)[5], 0);
}

TEST_F(CameraTest, MeasuringLightOfAFrameFromTheFrameOrTheStatusByte) {
  FakeClock devClock;
  ControllerLine line(devClock);
  auto gige3 = makeDevice<TVovozuzi_offline>(line, nullptr);
  auto cam = manta();
  cam->startAcquisition();
  queueFrame(1, [](size_t) { return 1; }, 1);
  cam->Acquire();
  cam->lastStatusByte = 0;
  EXPECT_FALSE(cam->ML_Pulse());  // the offline device: the status byte decides
  cam->lastStatusByte = 0xC0;
  EXPECT_TRUE(cam->ML_Pulse());
  EXPECT_TRUE(cam->extTaster());
}

TEST_F(CameraTest, NothingIsHandedOutWithoutARunningThread) {
  auto cam = manta();
  FrameBuffer out;
  cam->currentFrame(Frametyp::diff, out);
  cam->currentFrame(Frametyp::Fo, out);
  EXPECT_EQ(out, nullptr);
  cam->run(TCameraMode::diffSnap);  // no screen yet: no thread
  EXPECT_EQ(cam->thread(), nullptr);
  cam->setScreen(&box_);
  cam->run(TCameraMode::Overlay);
  ASSERT_NE(thread_, nullptr);
  EXPECT_TRUE(thread_->started);
  cam->currentFrame(Frametyp::diff, out);
  EXPECT_EQ(out, nullptr);  // an overlay thread keeps no accumulators for this
}

TEST_F(CameraTest, AccumulatorKinds) {
  auto cam = running();
  fill(*thread_->high, 500 * 256);
  fill(*thread_->low, 100 * 256 + 255);
  (*thread_->high)[7] = -5 * 256;  // a pixel below the black offset
  struct Case {
    Frametyp ft;
    int value, at7;
  } cases[] = {
      {Frametyp::diff, 400, 0}, {Frametyp::back, 100, 100}, {Frametyp::pulse, 500, 0}, {Frametyp::Sum, 300, 50}};
  for (const auto& c : cases) {
    FrameBuffer out;
    cam->currentFrame(c.ft, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ((*out)[0], c.value) << int(c.ft);
    EXPECT_EQ((*out)[7], c.at7) << int(c.ft);
  }
  // F factor 2 and correction 64: four times high - low.
  cam->setF_Faktor(2);
  fill(*cam->KorrFrame, 64);
  FrameBuffer out;
  cam->currentFrame(Frametyp::diff, out);
  EXPECT_EQ((*out)[0], 1600);
  cam->setF_Faktor(1000);  // beyond 16 bits: held at the limit
  cam->currentFrame(Frametyp::diff, out);
  EXPECT_EQ((*out)[0], 65535);
}

TEST_F(CameraTest, SnapThreadHasNoLowAccumulator) {
  auto cam = manta();
  cam->setScreen(&box_);
  env_.threadFactory = [this](TPlinkCamera&, TCameraMode, FrameSink&) -> std::unique_ptr<TVideoThread> {
    auto t = std::make_unique<FakeThread>(TThreadTyp::SnapThread, false);
    thread_ = t.get();
    return t;
  };
  cam->run(TCameraMode::Snap);
  fill(*thread_->high, 80 * 256);
  FrameBuffer out;
  cam->currentFrame(Frametyp::diff, out);
  EXPECT_EQ((*out)[100], 80);
  EXPECT_FALSE(cam->validDiffFrame());
}

TEST_F(CameraTest, EveryImageKindComesFromItsFrame) {
  auto cam = running();
  struct Case {
    Frametyp ft;
    FrameBuffer* frame;
  } cases[] = {
      {Frametyp::Fo, &cam->FoFrame},      {Frametyp::FoStr, &cam->FoStrFrame}, {Frametyp::Fm, &cam->FmFrame},
      {Frametyp::Fs, &cam->FsFrame},      {Frametyp::FYield, &cam->YieldFrame}, {Frametyp::FyNPQ, &cam->yNPQFrame},
      {Frametyp::FyNO, &cam->yNOFrame},   {Frametyp::Absorb, &cam->ChlFrame},   {Frametyp::PS, &cam->PSFrame},
      {Frametyp::IR, &cam->IRFrame},      {Frametyp::NPQ, &cam->NPQFrame},      {Frametyp::Red, &cam->RedFrame},
      {Frametyp::qN, &cam->qNFrame},      {Frametyp::qP, &cam->qPFrame},        {Frametyp::qL, &cam->qLFrame},
      {Frametyp::Inhibition, &cam->YieldFrame}, {Frametyp::Korr, &cam->KorrFrame},
  };
  uint16_t v = 11;
  for (auto& c : cases) {
    (**c.frame)[1234] = ++v;
    FrameBuffer out;
    cam->currentFrame(c.ft, out);
    EXPECT_EQ((*out)[1234], v) << int(c.ft);
    EXPECT_EQ(cam->getPixel(c.ft, 1234), v) << int(c.ft);
  }
  EXPECT_EQ(cam->getPixel(Frametyp::diff, 1234), 0);
  EXPECT_EQ(cam->getPixel(Frametyp::Fo, -1), 0);
  EXPECT_EQ(cam->getPixel(Frametyp::Fo, int(kFrameElements)), 0);
}

TEST_F(CameraTest, FvFmAndTheImagesOfAPulse) {
  auto cam = running();
  fill(*cam->FoFrame, 100);
  fill(*cam->FmFrame, 500);
  FrameBuffer out;
  cam->currentFrame(Frametyp::FvFm, out);
  EXPECT_EQ((*out)[10], 818);  // round(0.8 x 1023)

  fill(*cam->FoStrFrame, 150);
  fill(*cam->FsFrame, 300);
  cam->newSp = true;
  cam->currentFrame(Frametyp::FYield, out);
  EXPECT_EQ((*out)[10], 512);  // round(0.5 x 1023)
  EXPECT_FALSE(cam->newSp);
  EXPECT_EQ((*cam->NPQFrame)[10], 0);  // no measured Fm yet

  cam->storeFm();  // Fm := Fs
  fill(*cam->FmFrame, 500);
  cam->newSp = true;
  cam->currentFrame(Frametyp::NPQ, out);
  EXPECT_EQ((*out)[10], std::nearbyint((500.0 - 300) / 300 * 1023 / 4));  // 170.5: ties to even
  EXPECT_GT((*cam->qPFrame)[10], 0);
  EXPECT_GT((*cam->yNPQFrame)[10], 0);
}

TEST_F(CameraTest, StoringAndClearingTheFrameStore) {
  auto cam = running();
  fill(*thread_->high, 300 * 256);
  fill(*thread_->low, 100 * 256);
  cam->storeFoStr();
  EXPECT_EQ((*cam->FoStrFrame)[3], 200);
  cam->storeFo();
  EXPECT_EQ((*cam->FoFrame)[3], 200);
  cam->calcSPfromFt();
  EXPECT_EQ((*cam->FsFrame)[3], 200);
  EXPECT_TRUE(cam->newSp);
  fill(*cam->FsFrame, 900);
  cam->storeFm();
  EXPECT_TRUE(cam->validFm());

  cam->clearSpFrames(true);
  EXPECT_EQ((*cam->FoStrFrame)[3], 200);
  EXPECT_EQ((*cam->FsFrame)[3], 900);
  EXPECT_EQ((*cam->YieldFrame)[3], std::lround(700.0 / 900 * 1023));
  EXPECT_TRUE(cam->validFm());

  fill(*cam->IRFrame, 5);
  cam->clearSpFrames(false);
  EXPECT_EQ((*cam->FoFrame)[3], 0);
  EXPECT_EQ((*cam->FsFrame)[3], 0);
  EXPECT_FALSE(cam->validFm());
  EXPECT_EQ((*cam->IRFrame)[3], 5);
  cam->clearAllFrames();
  EXPECT_EQ((*cam->IRFrame)[3], 0);
}

TEST_F(CameraTest, SmallSettings) {
  auto cam = running();
  cam->setDamping(3);
  cam->setDamping(6);  // ignored
  EXPECT_EQ(cam->damping(), 3);
  cam->setOffset(10);
  EXPECT_EQ(cam->getOffsetmV(), 10);
  cam->setOffsetmV(100);
  EXPECT_EQ(cam->Off, 102);
  cam->setOffsetmV(100000);
  EXPECT_EQ(cam->Off, 255);
  cam->resetFrames();
  EXPECT_EQ(thread_->resets, 1);
}

TEST_F(CameraTest, OverloadAndValidDifference) {
  auto cam = running();
  fill(*thread_->low, 10 * 256);
  fill(*thread_->high, 20 * 256);
  EXPECT_TRUE(cam->validDiffFrame());
  EXPECT_FALSE(cam->checkOverload());
  std::fill(thread_->high->begin(), thread_->high->begin() + 3001, 1017 * 256);  // above 254 << 2
  EXPECT_TRUE(cam->checkOverload());
}

// The acquisition thread accumulates under "FrameMutex" while the main thread
// asks; ThreadSanitizer reports a reader that does not take it.
TEST_F(CameraTest, OverloadAndValidDifferenceReadUnderTheFrameMutex) {
  auto cam = running();
  fill(*thread_->low, 10 * 256);
  fill(*thread_->high, 20 * 256);
  constexpr int kRounds = 20;
  std::jthread writer([&] {
    HolderMutex& m = *namedMutex(kFrameMutexName);
    // Overloaded on odd rounds, dim on even ones, always above the low frames.
    for (int i = 1; i <= 2 * kRounds; ++i) {
      TimedHolderGuard lock(m, HolderMutex::kInfinite);
      fill(*thread_->high, (i % 2 ? 1017 : 20) * 256);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_TRUE(cam->validDiffFrame());
    cam->checkOverload();
  }
  writer.join();
  EXPECT_FALSE(cam->checkOverload()) << "the last accumulation was dim";
}

ZOVO_TEST_LABELS(CameraTest.ReadingAnImageLeavesTheFrameMutexFreeWhileItConverts, "realtime");

// The acquisition thread waits at most 15 ms for "FrameMutex" and then drops
// its frame: an image read holds the lock for the copy of the accumulators,
// and converts the copy without it. A second thread that tries the lock the
// whole time finds it free nearly always (and held most of the time when the
// conversion runs under the lock).
TEST_F(CameraTest, ReadingAnImageLeavesTheFrameMutexFreeWhileItConverts) {
  auto cam = running();
  setFrameFormat(1280, 960);  // the largest image, the longest conversion
  std::fill(thread_->low->begin(), thread_->low->end(), 10 * 256);
  std::fill(thread_->high->begin(), thread_->high->end(), 30 * 256);
  std::atomic<bool> reading{true};
  std::atomic<int64_t> found{0}, busy{0};
  std::jthread prober([&] {
    HolderMutex& m = frameMutex();
    while (reading) {
      if (m.tryLock()) {
        ++found;
        m.unlock();
      } else {
        ++busy;
      }
      // Looks now and then: a prober that took the lock back at once would
      // keep the reader from it.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  FrameBuffer f;
  for (int i = 0; i < 40; ++i) cam->currentFrame(Frametyp::diff, f);
  reading = false;
  prober.join();
  EXPECT_EQ((*f)[1228799], 20);
  EXPECT_LT(3 * busy, busy + found) << "held " << busy << " of " << busy + found << " tries";
}

TEST_F(CameraTest, MissingCorrectionFileResetsWithHelpOncePerRun) {
  auto cam = running();
  fill(*cam->KorrFrame, 9);
  cam->loadKorrFrame(dir_.path() / "none.tif");
  cam->loadKorrFrame(dir_.path() / "none.tif");
  ASSERT_EQ(helps_.size(), 1u);
  EXPECT_NE(helps_[0].find("Image Correction: Image correction file"), std::string::npos);
  EXPECT_EQ((*cam->KorrFrame)[4], 0);
}

TEST_F(CameraTest, CorrectionFileMustBeA16BitWorkingImage) {
  auto cam = running();
  auto f = newFrame();
  fill(*f, 32);
  saveFrameAsTiff16(f.get(), dir_.path() / "good.tif");
  cam->loadKorrFrame(dir_.path() / "good.tif");
  EXPECT_EQ((*cam->KorrFrame)[5], 32);

  frameToGreyTiff(f.get(), dir_.path() / "eight.tif");
  cam->loadKorrFrame(dir_.path() / "eight.tif");
  EXPECT_EQ((*cam->KorrFrame)[5], 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("16-bit"), std::string::npos);
}

TEST_F(CameraTest, FlatFieldCorrection) {
  auto cam = running();
  auto flat = newFrame();
  cam->setPictureKorr(flat.get());  // maximum 0: nothing to scale, no correction
  EXPECT_EQ((*cam->KorrFrame)[100], 0);

  // Left half at full brightness, right half at half of it.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) (*flat)[size_t(x + 640 * y)] = x < 320 ? 800 : 400;
  cam->setPictureKorr(flat.get());
  EXPECT_EQ((*flat)[0], 1023);  // scaled to full scale first
  EXPECT_EQ((*cam->KorrFrame)[10 + 640 * 200], 0);
  EXPECT_EQ((*cam->KorrFrame)[600 + 640 * 200], 64);  // factor 2
}

TEST_F(CameraTest, RadialCorrectionLeavesTheBrightestRingAlone) {
  auto cam = running();
  // An image that falls off from the centre: each ring is brought up to the
  // brightest, which itself keeps factor 1 (correction 0).
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const double r = std::hypot(x - 320.0, y - 240.0);
      (*cam->FoFrame)[size_t(x + 640 * y)] = uint16_t(r < 100 ? 800 : 400);
    }
  cam->calcRadialKorr(Frametyp::Fo);
  EXPECT_EQ((*cam->KorrFrame)[320 + 640 * 240], 0);
  EXPECT_NEAR((*cam->KorrFrame)[10 + 640 * 240], 64, 2);  // the half-bright rim doubles
}

TEST_F(CameraTest, IcxCorrectionFrameIsRebuiltFromTheFullSensorFrame) {
  auto cam = manta();
  auto* icx = dynamic_cast<TICX_285_Camera*>(cam.get());
  ASSERT_NE(icx, nullptr);
  for (size_t i = 0; i < kImagePixels; ++i) (*cam->KorrFrame)[i] = uint16_t(i % 640);
  cam->korrFrameChanged();  // binning: taken as it is
  EXPECT_EQ((*cam->KorrFrame)[100], 100);
  icx->setBinning(20, 0, false);
  EXPECT_EQ((*cam->KorrFrame)[100], 20 + 50);
  icx->setBinning(20, 0, false);  // again: the same, not a zoom of the zoom
  EXPECT_EQ((*cam->KorrFrame)[100], 20 + 50);
  icx->setBinning(0, 0, true);
  EXPECT_EQ((*cam->KorrFrame)[100], 100);
}

TEST_F(CameraTest, CameraIsTheControllersSerialLine) {
  test::ScriptedController ctrl;
  lib_.controller = &ctrl;
  auto cam = manta();
  EXPECT_TRUE(cam->hasSio());
  lib_.cameras[0].serialPort = false;
  EXPECT_TRUE(cam->hasSio());  // asked once, then kept
  ControllerLine line(clock_);
  line.setCameraSerial(cam.get());
  line.ctrlSendPair(165, 4);
  EXPECT_EQ(line.ctrlReadByte(), 165);
  EXPECT_EQ(ctrl.log, std::vector<std::string>{"R165=4"});
  EXPECT_EQ(lib_.serialWrites(), std::vector<uint32_t>{2});
}

TEST_F(CameraTest, SynchronousDifferenceSnap) {
  auto cam = manta();
  cam->setDataMode(TDataMode::Data10);
  cam->rotate = true;
  for (uint32_t k = 0; k < 4; ++k) {
    queueFrame(2 * k + 1, [](size_t) { return 100; });  // dark
    queueFrame(2 * k + 2, [](size_t) { return 160; });  // lit
  }
  FrameBuffer out;
  cam->multi_snap_diffFrame(Frametyp::diff, out, 4, TFrameRes::Res_640_480);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ((*out)[77], 120);  // 2 x (160 - 100)
  EXPECT_TRUE(dynamic_cast<TfreerunCamera&>(*cam).suspended);  // stopped again (suspended)
}

TEST_F(CameraTest, WaitingForACameraKeepsTheInterfaceAlive) {
  auto cam = manta();
  EXPECT_EQ(cam->wait4Camera(), 1);
  int pumps = 0;
  env_.ui.processMessages = [&] {
    if (++pumps == 25) lib_.cameras.push_back({});  // plugged in during the third second
  };
  lib_.cameras.clear();
  const int64_t t0 = clock_.monotonicMs();
  EXPECT_EQ(cam->wait4Camera(), 4);
  EXPECT_EQ(clock_.monotonicMs() - t0, 3000);
  lib_.cameras.clear();
  EXPECT_EQ(cam->wait4Camera(), 0);
}

ZOVO_TEST_LABELS(CameraTest.TheCamerasOwnWaitsRunOnItsClockNotTheProgramsClock, "realtime");

// The camera's own waits (its settling after the frame rate and the gain are
// set, the next frame of a snap) run on the camera's clock. With the program on
// virtual time the snap still takes the frames that the acquisition thread
// flags in real time, and none of these waits moves the program's clock.
TEST_F(CameraTest, TheCamerasOwnWaitsRunOnItsClockNotTheProgramsClock) {
  env_.frameClock = &systemClock();
  const int64_t t0 = clock_.monotonicMs();
  auto cam = running();  // the start settles after setting the frame rate
  cam->setGain(5);       // the ICX-285 models repeat the gain with pauses
  FrameBuffer live = newFrame();
  fill(*live, 77);
  cam->data = live.get();
  std::array<FrameBuffer, 3> out;
  TFrameFeld feld{};
  for (size_t k = 0; k < out.size(); ++k) {
    out[k] = newFrame();
    feld[k] = out[k].get();
  }
  // The acquisition thread: a new frame every 20 ms of real time.
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cam->new_Frame = true;
    }
  });
  cam->snap_multi_Frames(feld, TFrameRes::Res_640_480, 2);
  done = true;
  feeder.join();
  for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ((*out[k])[1234], 77) << "frame " << k << " not taken";
  EXPECT_EQ(clock_.monotonicMs(), t0);
}

TEST_F(CameraTest, RevisionAndRawRegisters) {
  auto cam = manta();
  EXPECT_EQ(cam->getRevision(), 2015);
  lib_.cameras[0].revision = 0x01;
  EXPECT_EQ(cam->getRevision(), 2014);
  cam->setTilt(true);
  EXPECT_EQ(lib_.registers[0xF0F00000 + 2184], 0x82000000u);
  cam->setAcqMode(TAcqMode::OneShot);
  cam->startAcquisition();
  queueFrame(1, [](size_t) { return 1; });
  cam->Acquire();
  EXPECT_EQ(lib_.registers[0xF0F00000 + 1564], 0x80000000u);
}

}  // namespace
}  // namespace zovo
