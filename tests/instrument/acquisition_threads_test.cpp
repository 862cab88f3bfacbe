// The acquisition threads on a camera whose frames the test feeds: sorting by
// the image vote and by the status byte, the frame errors, the pulse capture
// of both fluorescence threads, the end of a run, the snap and overlay threads.
#include <gtest/gtest.h>

#include "acquisition_rig.h"
#include "instrument/pulse_capture.h"
#include "model/ecom_error.h"
#include "support/virtual_time.h"

namespace zovo {
namespace {

using test::AcquisitionRig;
using test::FeedFrame;
using test::VirtualTime;

// Pixel i lies in one of the 25 patches of the image vote.
bool inVotePatch(size_t i) {
  const int x = int(i % kImageWidth), y = int(i / kImageWidth);
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= 5; ++b)
      if (x > 107 * a && x <= 107 * a + 10 && y > 80 * b && y <= 80 * b + 10) return true;
  return false;
}

FeedFrame flat(uint16_t v, bool ml = false, uint8_t lineStatus = 0, uint32_t flags = 255) {
  FeedFrame f;
  f.value = v;
  f.ml = ml;
  f.lineStatus = lineStatus;
  f.flags = flags;
  return f;
}

// A frame that the image vote cannot tell from the high frames of the tests
// (patches at 600) with `outside` everywhere else and the controller's status byte.
FeedFrame unvoted(uint16_t outside, uint8_t lineStatus) {
  FeedFrame f;
  f.pixel = [outside](size_t i) { return inVotePatch(i) ? uint16_t(600) : outside; };
  f.lineStatus = lineStatus;
  return f;
}

// Status bytes as the controller sends them with the measuring light on
// (LED nibble 8): with the light in the frame (bit 6) or without.
constexpr uint8_t kLit = 0x48, kDark = 0x08;
// An index outside the vote patches and on the quick-sum grid.
constexpr size_t kProbe = 0;

class FluorescenceThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { setFullScale(4095); }

  // The three frames the thread takes before its loop, then the run.
  void start(TCameraMode mode = TCameraMode::diffSnap) {
    for (int i = 0; i < 3; ++i) rig_.access->push(flat(0));
    rig_.camera->run(mode);
    ASSERT_TRUE(rig_.access->waitIdle());
  }
  void feed(std::initializer_list<FeedFrame> frames) {
    for (const FeedFrame& f : frames) rig_.access->push(f);
    ASSERT_TRUE(rig_.access->waitIdle());
  }
  // Twenty frames the vote cannot sort (left alone): from the next frame on
  // the status byte decides.
  void untilTheStatusDecides() {
    for (int i = 0; i < 10; ++i) {
      rig_.access->push(unvoted(111, kDark));
      rig_.access->push(unvoted(999, kLit));
    }
    ASSERT_TRUE(rig_.access->waitIdle());
  }
  void feedPairs(int n, uint16_t low, uint16_t high) {
    for (int i = 0; i < n; ++i) {
      rig_.access->push(flat(low, false, kDark));
      rig_.access->push(flat(high, true, kLit));
    }
    ASSERT_TRUE(rig_.access->waitIdle());
  }
  int image(Frametyp ft, size_t i = 1000) {
    FrameBuffer f;
    rig_.camera->currentFrame(ft, f);
    return f ? (*f)[i] : -1;
  }

  FakeClock clock_;
  AcquisitionRig rig_{clock_};
};

TEST_F(FluorescenceThreadTest, SortsFramesByTheImageVote) {
  start();
  EXPECT_EQ(rig_.plainDevice->ledSwitches, 2) << "light off for the first frame, then back";
  EXPECT_TRUE(rig_.device->ML_aktiv);
  feedPairs(4, 100, 600);
  EXPECT_EQ(image(Frametyp::pulse), 600);
  EXPECT_EQ(image(Frametyp::back), 100);
  EXPECT_EQ(image(Frametyp::diff), 500);
  EXPECT_TRUE(rig_.camera->new_Frame);
  EXPECT_EQ(rig_.camera->lostFrames, 0);
}

TEST_F(FluorescenceThreadTest, AfterAResetTheFirstHighFrameIsDroppedAndTheSecondStartsAfresh) {
  rig_.camera->setDamping(2);
  start();
  feedPairs(6, 100, 600);
  rig_.camera->resetFrames();
  feed({flat(100), flat(800, true)});
  EXPECT_EQ(image(Frametyp::pulse), 600) << "dropped";
  feed({flat(100), flat(900, true)});
  EXPECT_EQ(image(Frametyp::pulse), 900) << "taken whole despite the damping";
  feed({flat(100), flat(1156, true)});
  EXPECT_EQ(image(Frametyp::pulse), 900 + 256 / 4) << "damped again: a quarter of the step";
}

TEST_F(FluorescenceThreadTest, TwentyUntypedFramesHandTheDecisionToTheStatusByte) {
  start();
  feedPairs(2, 100, 600);
  untilTheStatusDecides();
  EXPECT_EQ(image(Frametyp::pulse, kProbe), 600);
  EXPECT_EQ(image(Frametyp::back, kProbe), 100);
  // From the 21st the status byte decides: bit 6 and the LED nibble.
  feed({unvoted(222, kDark), unvoted(888, kLit)});
  EXPECT_EQ(image(Frametyp::back, kProbe), 222);
  EXPECT_EQ(image(Frametyp::pulse, kProbe), 888);
  feed({unvoted(333, kLit & ~0x08), unvoted(777, kLit)});
  EXPECT_EQ(image(Frametyp::back, kProbe), 333) << "an LED nibble that differs means low";
  EXPECT_EQ(image(Frametyp::pulse, kProbe), 777);
  // A frame the vote sorts switches back; unsorted frames are left alone again.
  feed({flat(100), flat(600, true), unvoted(100, kDark), unvoted(5000, kLit)});
  EXPECT_EQ(image(Frametyp::pulse, kProbe), 600);
  EXPECT_EQ(rig_.camera->lostFrames, 0);
}

TEST_F(FluorescenceThreadTest, FrameErrorsOfTheFluorescenceThread) {
  start();
  feedPairs(2, 100, 600);
  untilTheStatusDecides();
  // Status mode now. A "high" frame darker than the low one before it.
  feed({unvoted(400, kDark), unvoted(200, kLit)});
  EXPECT_EQ(rig_.camera->calledBy, frame_errors::kLowBrighter);
  EXPECT_EQ(rig_.camera->lostFrames, 1);
  EXPECT_EQ(image(Frametyp::pulse, kProbe), 600) << "not accumulated";

  // "FrameMutex" held elsewhere longer than 15 ms while the frame comes.
  struct Case {
    const char* what;
    std::vector<FeedFrame> before;  // fed first, with the mutex free
    FeedFrame frame;
    int code;
  };
  const Case cases[] = {
      {"high, status", {}, unvoted(500, kLit), frame_errors::kHighMutexStatus},
      {"low after high, status", {unvoted(500, kLit)}, unvoted(100, kDark), frame_errors::kLowMutexStatus},
      {"high, vote", {flat(100)}, flat(600, true), frame_errors::kHighMutexVote},
      {"low after high, vote", {flat(100), flat(600, true)}, flat(100), frame_errors::kLowMutexVote},
  };
  auto frameMutex = namedMutex(kFrameMutexName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const FeedFrame& f : c.before) rig_.access->push(f);
    ASSERT_TRUE(rig_.access->waitIdle());
    const int before = rig_.camera->lostFrames;
    ASSERT_TRUE(frameMutex->lock());
    rig_.access->push(c.frame);
    ASSERT_TRUE(rig_.access->waitIdle());
    frameMutex->unlock();
    EXPECT_EQ(rig_.camera->calledBy, c.code);
    EXPECT_EQ(rig_.camera->lostFrames, before + 1);
  }
}

TEST_F(FluorescenceThreadTest, AStartFailureEndsTheThreadWithTheResult) {
  rig_.access->startResult = 7;
  rig_.camera->run(TCameraMode::diffSnap);
  auto* t = rig_.thread();
  ASSERT_NE(t, nullptr);
  rig_.camera->run(TCameraMode::None);
  EXPECT_EQ(rig_.camera->lostFrames, 7);
  EXPECT_TRUE(rig_.device->ML_aktiv) << "the measuring light comes back";
}

TEST_F(FluorescenceThreadTest, AnExceptionEndsTheRunAndReachesTheHandler) {
  rig_.plainDevice->onStart = [] { throw EcomError(); };
  start();
  feedPairs(1, 100, 600);
  rig_.camera->SpAnz = 4;
  rig_.device->SP_aktiv = true;
  rig_.access->push(flat(100));
  ASSERT_TRUE(rig_.waitErrors(1));
  // The thread is done: acquisition stopped, the pulse request ended.
  rig_.camera->run(TCameraMode::None);
  ASSERT_EQ(rig_.errors.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(rig_.errors[0]), EcomError);
  EXPECT_EQ(rig_.access->log().back(), "end");
  EXPECT_FALSE(rig_.device->SP_aktiv);
  // The camera is free for the next run.
  rig_.plainDevice->onStart = nullptr;
  start();
  feedPairs(2, 100, 600);
  EXPECT_EQ(image(Frametyp::diff), 500);
}

TEST_F(FluorescenceThreadTest, EndingMidPulseStopsThePulseAndClearsTheRequest) {
  start();
  feedPairs(2, 100, 600);
  std::array<FrameBuffer, kSpFrameCount> set;
  for (auto& f : set) f = newFrame();
  for (size_t i = 0; i < set.size(); ++i) rig_.camera->SpFeld[i] = set[i].get();
  rig_.camera->SpAnz = 8;
  rig_.camera->iSP = 0;
  rig_.device->SP_aktiv = true;
  feed({flat(100), flat(600, true)});
  EXPECT_EQ(rig_.plainDevice->starts, 1);
  EXPECT_EQ(rig_.camera->iSP, 2);
  rig_.camera->run(TCameraMode::None);
  EXPECT_FALSE(rig_.device->SP_aktiv);
  EXPECT_EQ(rig_.plainDevice->stops, 1) << "the controller lights until told to stop";
}

// ---- Pulses through snapSp, on a camera that runs at its pace on the virtual
// time: the capture's wait for the pulse passes in frames, not in the
// processor time a loaded machine gives the thread.

// A camera making frame n a frame time after frame n - 1 on `clock`: 20
// frames a second, as the frames' time stamps have it.
constexpr int kFrameMs = 50;
std::function<FeedFrame(uint64_t)> paced(Clock& clock, std::function<FeedFrame(uint64_t)> make) {
  return [&clock, make = std::move(make)](uint64_t n) {
    clock.sleepMs(kFrameMs);
    return make(n);
  };
}

// A leaf under the camera with a controller that pulses until it is told
// to stop. The measuring light flashes in every second frame, from the pulse
// on in step with it; the frames reach the program three frames after they
// were exposed, so the lit frames are those from the third after startSP to
// the second after stopSP.
struct PulsingLeaf {
  std::atomic<int64_t> startAt{-1}, stopAt{-1};
  std::atomic<uint64_t> last{0};
  FeedFrame frame(uint64_t n) {
    last = n;
    const int64_t s = startAt, e = stopAt, k = int64_t(n);
    const bool ml = s < 0 ? n % 2 == 1 : (k - s) % 2 == 0;
    const bool lit = s >= 0 && k >= s + 3 && (e < 0 || k < e + 3);
    return flat(uint16_t(100 + (ml ? 500 : 0) + (lit ? 2000 + (ml ? 400 : 0) : 0)), ml, ml ? kLit : kDark);
  }
};

TEST(PulseCaptureFluorescence, PulseFramesAndTheFramesAfterThemFormFs) {
  setFullScale(4095);
  VirtualTime clock;
  AcquisitionRig rig(clock);
  PulsingLeaf leaf;
  rig.plainDevice->onStart = [&] { leaf.startAt = int64_t(leaf.last); };
  rig.plainDevice->onStop = [&] { leaf.stopAt = int64_t(leaf.last); };
  rig.access->generator = paced(clock, [&](uint64_t n) { return leaf.frame(n); });
  rig.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig.access->waitDelivered(20));

  std::array<FrameBuffer, kSpFrameCount> set;
  TFrameFeld16 feld{};
  for (size_t i = 0; i < set.size(); ++i) {
    set[i] = newFrame();
    feld[i] = set[i].get();
  }
  PulseRequest r;
  r.frames = 6;
  r.into = feld;
  rig.acquisition->snapSp(*rig.camera, r);
  EXPECT_EQ(rig.plainDevice->starts, 1);
  EXPECT_EQ(rig.plainDevice->stops, 1);
  EXPECT_FALSE(rig.device->SP_aktiv);
  // Slots 0..6 are pulse frames; the classification of the frame that ended
  // the pulse marks the last of them as high or low.
  const TFrameI st = rig.acquisition->state().spFrameStatus();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(st[size_t(i)], kSpFramePulse) << i;
  // Pairs (8, 7) and (6, 5); slots 7 and 8 hold frames after the pulse
  // was stopped, and the capture waits for them.
  for (size_t i : {6, 8}) EXPECT_EQ((*set[i])[0], 3000) << i;
  for (size_t i : {5, 7}) EXPECT_EQ((*set[i])[0], 2100) << i;
  EXPECT_EQ((*rig.camera->FsFrame)[0], 900);
  EXPECT_TRUE(rig.camera->newSp);
  rig.camera->run(TCameraMode::None);
}

TEST(PulseCaptureFluorescence, SlotsStopAtTheSixtiethFrame) {
  VirtualTime clock;
  AcquisitionRig rig(clock);
  rig.access->generator =
      paced(clock, [](uint64_t n) { return flat(uint16_t(100 + 10 * (n % 2)), n % 2, n % 2 ? kLit : kDark); });
  rig.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig.access->waitDelivered(10));
  std::array<FrameBuffer, kSpFrameCount> set;
  TFrameFeld16 feld{};
  for (size_t i = 0; i < set.size(); ++i) feld[i] = (set[i] = newFrame()).get();
  PulseRequest r;
  r.frames = 70;
  r.into = feld;
  rig.acquisition->snapSp(*rig.camera, r);
  EXPECT_EQ(rig.camera->iSP, kSpFrameCount);
  EXPECT_EQ(rig.plainDevice->stops, 1);
  rig.camera->run(TCameraMode::None);
}

// ---- The GigE3 thread.

constexpr uint8_t kPhasePulse = 0x10, kPhaseAfter = 0x20;

// The GigE3 controller and its leaf: status byte in every frame; a pulse is
// announced in the next measuring-light frame and lights 2 x cycles frames.
struct GigE3Leaf {
  int cycles = 4;
  std::atomic<int64_t> armedAt{-1};
  std::atomic<uint64_t> last{0};
  int64_t announced = -1;
  std::atomic<bool> mlBitOff{false};       // the camera loses the measuring-light line during the pulse
  std::function<uint32_t(uint64_t n)> id;  // frame identifier (default n + 1)
  int mlSignal = 500;                      // what the measuring light adds to a frame
  std::function<void()> onAnnounce;        // called as the frame that announces the pulse is fetched
  FeedFrame frame(uint64_t n) {
    last = n;
    const bool ml = n % 2 == 1;
    uint8_t phase = 0;
    bool lit = false;
    if (armedAt >= 0 && announced < 0 && int64_t(n) > armedAt && ml) {
      announced = int64_t(n);
      if (onAnnounce) onAnnounce();
    }
    if (announced >= 0) {
      const int64_t k = int64_t(n) - announced;
      if (k == 0) phase = kPhasePulse;
      if (k >= 1 && k <= 2 * cycles) {
        phase = kPhasePulse;
        lit = true;
      }
      if (k > 2 * cycles && k <= 2 * cycles + 2) phase = kPhaseAfter;
    }
    FeedFrame f = flat(uint16_t(100 + (ml ? mlSignal : 0) + (lit ? 2000 : 0)));
    const bool mlBit = ml && !(lit && mlBitOff);
    f.ml = mlBit;
    f.flags = uint32_t(phase | 0x08 | (mlBit ? 0x40 : 0));
    if (id) f.id = id(n);
    return f;
  }
};

class GigE3ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setFullScale(4095);
    rig_.gige3Device->onStart = [this] { leaf_.armedAt = int64_t(leaf_.last); };
    rig_.access->generator = paced(clock_, [this](uint64_t n) { return leaf_.frame(n); });
    for (size_t i = 0; i < set_.size(); ++i) feld_[i] = (set_[i] = newFrame()).get();
  }
  void TearDown() override { rig_.camera->run(TCameraMode::None); }
  void pulse(int frames, bool FoFm = false) {
    rig_.camera->run(TCameraMode::diffSnap);
    ASSERT_TRUE(rig_.access->waitDelivered(20));
    last_ = rig_.acquisition->snapSp(*rig_.camera, request(frames, FoFm));
  }
  PulseRequest request(int frames, bool FoFm = false, bool use_eSP = false) const {
    PulseRequest r;
    r.FoFm = FoFm;
    r.use_eSP = use_eSP;
    r.frames = frames;
    r.into = feld_;
    return r;
  }

  GigE3Leaf leaf_;
  VirtualTime clock_;
  AcquisitionRig rig_{clock_, true};
  std::array<FrameBuffer, kSpFrameCount> set_;
  TFrameFeld16 feld_{};
  PulseResult last_;
};

TEST_F(GigE3ThreadTest, CapturesThePulseTheControllerMarks) {
  pulse(8);
  test::FakeGigE3& dev = *rig_.gige3Device;
  EXPECT_EQ(dev.trigger, 85) << "trigger on with status decoding";
  EXPECT_TRUE(rig_.camera->FfiltersMLstatus);
  EXPECT_EQ(dev.starts, 1);
  EXPECT_EQ(dev.stops, 0) << "the controller ends the pulse itself";
  EXPECT_EQ(dev.voltageReads, 1);
  EXPECT_FALSE(dev.SP_aktiv);
  const AcquisitionState& st = rig_.acquisition->state();
  // Slots 0 and 1 are the two frames before the announcing frame (slot 2).
  EXPECT_EQ(st.SpStatusCopy[2], 0x58);
  EXPECT_EQ(st.SpStatusCopy[1] & 0x30, 0);
  EXPECT_EQ(st.SpStatusCopy[0] & 0x30, 0);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(st.SpIdCopy[size_t(i)], st.SpIdCopy[0] + uint32_t(i));
    EXPECT_EQ(st.spFrameStatus(i), kSpFramePulse);
  }
  EXPECT_EQ(rig_.camera->iSP, 8 + 7);
  EXPECT_EQ((*set_[3])[0], 2100);
  EXPECT_EQ((*set_[4])[0], 2600);
  // Fm' is the measuring-light part of the lit frames.
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 500);
  EXPECT_FALSE(rig_.camera->SatWarning);
  EXPECT_EQ(last_.why, "");
  EXPECT_EQ(rig_.camera->lostFrames, 0);
}

// The pulse says which F its record carries: the live image as it stood at
// the trigger where the request asks for it, else F as stored before,
// untouched. Where the trigger gives no F (the live image started afresh
// just before it) or no valid one (the lit frames no brighter than the
// others), the pulse is refused with the reason that says so: F, Fm', Fo
// and Fm stay as they were.
TEST_F(GigE3ThreadTest, ThePulseSaysWhichFItsRecordCarriesOrWhyItHasNone) {
  using F = PulseResult::F;
  using Refusal = PulseResult::Refusal;
  struct Case {
    const char* what;
    bool atTrigger, restartAtTrigger;
    int mlSignal;
    F f;
    Refusal refusal;
    const char* why;
  };
  const Case cases[] = {
      {"stored", false, false, 500, F::Stored, Refusal::None, ""},
      {"at the trigger", true, false, 500, F::AtTrigger, Refusal::None, ""},
      {"the live image started afresh", true, true, 500, F::StoredNoCopy, Refusal::FNotTaken, kFNotTakenWarning},
      {"no brighter lit frames", true, false, 0, F::StoredNotValid, Refusal::FNotValid, kFNotValidWarning},
  };
  std::vector<std::string> warnings;
  rig_.acquisition->env().warning = [&](const std::string& w) { warnings.push_back(w); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leaf_.announced = -1;
    leaf_.armedAt = -1;
    leaf_.mlSignal = c.mlSignal;
    // The frames start afresh as the frame that announces the pulse comes.
    leaf_.onAnnounce = c.restartAtTrigger ? std::function<void()>([this] { rig_.camera->resetFrames(); }) : nullptr;
    rig_.camera->run(TCameraMode::diffSnap);
    ASSERT_TRUE(rig_.access->waitDelivered(20));
    Bildfeld& f = *rig_.camera->FoStrFrame;
    std::fill(f.begin(), f.end(), uint16_t(7));
    std::fill(rig_.camera->FsFrame->begin(), rig_.camera->FsFrame->end(), uint16_t(9));
    warnings.clear();
    PulseRequest r = request(8, true);
    r.fAtTrigger = c.atTrigger;
    const PulseResult pulse = rig_.acquisition->snapSp(*rig_.camera, r);
    EXPECT_EQ(int(pulse.f), int(c.f));
    EXPECT_EQ(int(pulse.refusal), int(c.refusal));
    EXPECT_EQ(pulse.why, c.why);
    if (c.f == F::AtTrigger)
      EXPECT_GT(f[0], 7) << "F is the lit frames' part before the pulse";
    else
      EXPECT_EQ(f[0], 7) << "F stays as stored";
    if (c.refusal == Refusal::None) {
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ((*rig_.camera->FsFrame)[0], 500);
      EXPECT_EQ((*rig_.camera->FoFrame)[0], f[0]) << "Fo is the record's F";
      EXPECT_TRUE(rig_.camera->validFm());
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{c.why});
      EXPECT_EQ((*rig_.camera->FsFrame)[0], 9) << "Fm' stays as it was";
      EXPECT_FALSE(rig_.camera->validFm()) << "no Fo, Fm";
      EXPECT_FALSE(rig_.camera->newSp);
    }
    rig_.camera->run(TCameraMode::None);
    rig_.camera->clearSpFrames(false);
  }
}

TEST_F(GigE3ThreadTest, ADroppedPulseFrameIsRepaired) {
  // The frame that would be slot 7 never arrives.
  auto skip = std::make_shared<uint64_t>(0);  // outlives this body: the thread ends in TearDown
  rig_.access->generator = paced(clock_, [this, skip](uint64_t n) {
    uint64_t m = n + *skip;
    FeedFrame f = leaf_.frame(m);
    if (!*skip && leaf_.announced >= 0 && int64_t(m) == leaf_.announced + 5) {
      *skip = 1;
      f = leaf_.frame(++m);
    }
    f.id = uint32_t(m + 1);
    return f;
  });
  pulse(8);
  EXPECT_EQ(rig_.camera->calledBy, kFrameErrorIdGap);
  EXPECT_EQ(rig_.camera->lastLostStatusPrev, 0x10 | 0x08 | 0x40);
  EXPECT_EQ(rig_.camera->lastLostStatusNext, 0x10 | 0x08 | 0x40);
  const AcquisitionState& st = rig_.acquisition->state();
  for (int i = 0; i < 14; ++i)
    if (i != 7) {
      EXPECT_EQ(st.SpIdCopy[size_t(i)], st.SpIdCopy[0] + uint32_t(i)) << i;
    }
  EXPECT_EQ(st.SpIdCopy[7], 0u);
  EXPECT_EQ((*set_[7])[0], 2100) << "the mean of the lit frames two before and after";
  EXPECT_EQ((*set_[8])[0], 2600) << "the frame moved up keeps its own buffer";
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 500);
}

TEST_F(GigE3ThreadTest, HighPulseFramesWithoutMeasuringLightAreWarnedAbout) {
  // High frames without the measuring light, no lost frame to repair: Fm'
  // would be a dark frame's, so the pulse is refused with the reason and
  // leaves Fm' as it was.
  std::vector<std::string> warnings;
  rig_.acquisition->env().warning = [&](const std::string& w) { warnings.push_back(w); };
  leaf_.mlBitOff = true;
  rig_.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig_.access->waitDelivered(20));
  (*rig_.camera->FsFrame)[0] = 7;
  const PulseResult pulse = rig_.acquisition->snapSp(*rig_.camera, request(8));
  EXPECT_FALSE(pulse.captured());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], kPulseFramesWrongWarning);
  EXPECT_EQ(pulse.why, kPulseFramesWrongWarning);
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 7) << "Fm' stays as it was";
  EXPECT_FALSE(rig_.camera->newSp);
}

TEST_F(GigE3ThreadTest, APulseTheControllerNeverGivesLeavesFoFmAsTheyWere) {
  pulse(8, true);
  ASSERT_TRUE(rig_.camera->validFm());
  ASSERT_EQ((*rig_.camera->FmFrame)[0], 500);
  // The controller falls silent: no frame announces the next pulse. The
  // capture waits its time (on a clock of its own, so at once) and gives up.
  std::vector<std::string> warnings;
  rig_.acquisition->env().warning = [&](const std::string& w) { warnings.push_back(w); };
  rig_.gige3Device->onStart = nullptr;
  FakeClock waitClock;
  rig_.acquisition->env().clock = &waitClock;
  std::fill(rig_.camera->FsFrame->begin(), rig_.camera->FsFrame->end(), uint16_t(1234));
  EXPECT_FALSE(rig_.acquisition->snapSp(*rig_.camera, request(8, true)).captured());
  EXPECT_FALSE(rig_.device->SP_aktiv);
  EXPECT_EQ(warnings, std::vector<std::string>{kPulseNotCapturedWarning});
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 1234) << "Fm' is not made of the last pulse's frames";
  EXPECT_EQ((*rig_.camera->FmFrame)[0], 500);
  EXPECT_TRUE(rig_.camera->validFm());
  rig_.camera->run(TCameraMode::None);
  rig_.acquisition->env().clock = &clock_;
}

TEST_F(GigE3ThreadTest, AnExtendedPulseWhoseCurveDoesNotFitIsRefusedBeforeItStarts) {
  std::vector<std::string> warnings;
  rig_.acquisition->env().warning = [&](const std::string& w) { warnings.push_back(w); };
  test::FakeGigE3& dev = *rig_.gige3Device;
  dev.CreateSatCurveList(4);  // the rig's device was never constructed in full
  dev.SetSatCurveList(8, 4);
  dev.MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  dev.MTSatcurveList->CurrentSatCurve()->SetSequence(2);  // up and down: 16 pulses
  rig_.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig_.access->waitDelivered(20));
  std::fill(rig_.camera->FsFrame->begin(), rig_.camera->FsFrame->end(), uint16_t(1234));
  EXPECT_FALSE(rig_.acquisition->snapSp(*rig_.camera, request(8, false, true)).captured());
  EXPECT_EQ(dev.starts, 0) << "no pulse was fired";
  EXPECT_EQ(dev.curves, 0);
  EXPECT_FALSE(dev.SP_aktiv);
  EXPECT_FALSE(dev.eSP()) << "the extended-pulse flag is as before";
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("16 pulses"), std::string::npos) << warnings[0];
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 1234);
  // Seven points up and down fit.
  dev.SetSatCurveList(7, 4);
  dev.MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  dev.MTSatcurveList->CurrentSatCurve()->SetSequence(2);
  EXPECT_EQ(dev.spCurveRefusal(), "");
}

TEST_F(GigE3ThreadTest, SlotsStopAtTheSixtiethFrame) {
  leaf_.cycles = 40;
  pulse(58);
  EXPECT_EQ(rig_.camera->iSP, kSpFrameCount);
  EXPECT_FALSE(rig_.device->SP_aktiv);
  const TFrameI st = rig_.acquisition->state().spFrameStatus();
  EXPECT_EQ(std::count(st.begin(), st.end() - 1, kSpFramePulse), kSpFrameCount - 1);
}

TEST(GigE3Thread, MeasuringLightFlagAndStatusMustAgree) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock, true);
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  struct Case {
    const char* what;
    bool ml;
    uint32_t flags;
    bool error;
  };
  const Case cases[] = {
      {"both on", true, 0x48, false},
      {"both off", false, 0x08, false},
      {"flag on, status off", true, 0x08, true},
      {"flag off, status on", false, 0x48, true},
      {"no status byte, flag on", true, 255, false},
      {"no status byte, flag off", false, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.camera->synclost = false;
    const int before = rig.camera->lostFrames;
    rig.access->push(flat(100, c.ml, 0, c.flags));
    ASSERT_TRUE(rig.access->waitIdle());
    EXPECT_EQ(rig.camera->synclost, c.error);
    EXPECT_EQ(rig.camera->lostFrames, before + (c.error ? 1 : 0));
    if (c.error) {
      EXPECT_EQ(rig.camera->calledBy, frame_errors::kSyncLost);
    }
    EXPECT_EQ((rig.camera->lastStatusByte & 0x40) != 0, c.ml) << "set to match the flag";
  }
  rig.camera->run(TCameraMode::None);
}

TEST(GigE3Thread, FrameRateFromWrappingTimeStamps) {
  FakeClock clock;
  AcquisitionRig rig(clock, true);
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  auto at = [](uint32_t t) {
    FeedFrame f = flat(100, false, 0, 0x08);
    f.time = t;
    return f;
  };
  rig.access->push(at(0xFFFFFFFFu - 24999999u));
  rig.access->push(at(25000000u));  // 50,000,000 ticks later, across the wrap
  ASSERT_TRUE(rig.access->waitIdle());
  EXPECT_NEAR(rig.acquisition->state().frameRate(), 1001605920.0 / 50000000.0, 1e-9);
  rig.access->push(at(25000000u));  // the same stamp again
  ASSERT_TRUE(rig.access->waitIdle());
  EXPECT_NEAR(rig.acquisition->state().frameRate(), 1001605920.0 / 50000000.0, 1e-9);
  rig.camera->run(TCameraMode::None);
}

TEST(GigE3Thread, EndingMidPulseClearsTheRequestWithoutAStopCommand) {
  FakeClock clock;
  AcquisitionRig rig(clock, true);
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  rig.camera->SpAnz = 8;
  rig.camera->iSP = 0;
  rig.device->SP_aktiv = true;
  rig.access->push(flat(100, false, 0, 0x08));
  ASSERT_TRUE(rig.access->waitIdle());
  EXPECT_EQ(rig.gige3Device->starts, 1);
  rig.camera->run(TCameraMode::None);
  EXPECT_FALSE(rig.device->SP_aktiv);
  EXPECT_EQ(rig.gige3Device->stops, 0);
  EXPECT_EQ(rig.access->log().back(), "end");
}

// ---- Pacing.

// A camera that runs free on the clock: frame k is ready at k periods, the
// library holds at most `capacity` frames and loses the ones after, and
// handing a frame over takes `handlingMs` (the time the thread's work on a
// frame takes on a real machine).
class FreeRunningAccess : public TCameraAPI {
 public:
  FreeRunningAccess(Clock& clock, int periodMs, int handlingMs)
      : TCameraAPI(clock), periodMs_(periodMs), handlingMs_(handlingMs) {
    APIpsinfo.XSize = 64;  // small frames: only their pace counts here
    APIpsinfo.YSize = 48;
    for (auto& f : ring_) f = newFrame();
  }
  bool init(std::string& model, std::string&) override {
    model = "FreeRun";
    return true;
  }
  bool Camera_isopen() override { return true; }
  uint32_t getRegister(uint32_t, uint32_t& value) override {
    value = 0;
    return 0;
  }
  uint32_t setRegister(uint32_t, uint32_t) override { return 0; }
  int startAcquisition() override {
    std::lock_guard l(mu_);
    if (!started_) t0_ = clock_.monotonicMs();
    started_ = true;
    return 0;
  }
  uint32_t framesWaiting() override {
    std::lock_guard l(mu_);
    return waitingLocked();
  }
  uint32_t getFrame(CameraFrame& frame, int) override {
    std::unique_lock l(mu_);
    if (waitingLocked() == 0) {
      const int64_t next = t0_ + (next_ + lost_ + 1) * periodMs_;
      l.unlock();
      clock_.sleepMs(std::max<int64_t>(1, next - clock_.monotonicMs()));
      l.lock();
      if (waitingLocked() == 0) return 0x10;
    }
    const uint64_t k = next_ + lost_;
    ++next_;
    Bildfeld& f = *ring_[k % ring_.size()];
    std::fill_n(f.begin(), 64 * 48, uint16_t(k % 2 ? 600 : 100));
    frame.pData = &f;
    frame.ML_Pulse = k % 2;
    frame.Flags = 255;
    frame.FrameId = uint32_t(k + 1);
    frame.TimeStamp = uint32_t(k * periodMs_ * 1000000);
    frame.RxTimeLow = frame.TimeStamp;
    cv_.notify_all();
    l.unlock();
    clock_.sleepMs(handlingMs_);
    return 0;
  }
  /// Waits (in real time) until frames up to `frames` periods have come.
  bool waitMade(uint64_t frames) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return next_ + lost_ >= frames; });
  }
  uint64_t lost() const {
    std::lock_guard l(mu_);
    return lost_;
  }

 private:
  static constexpr uint64_t kCapacity = 50;
  // Frames made so far less those taken; the ones beyond the capacity are lost.
  uint32_t waitingLocked() {
    const int64_t made = started_ ? (clock_.monotonicMs() - t0_) / periodMs_ : 0;
    int64_t waiting = made - int64_t(next_ + lost_);
    if (waiting > int64_t(kCapacity)) {
      lost_ += uint64_t(waiting) - kCapacity;
      waiting = kCapacity;
    }
    return uint32_t(std::max<int64_t>(0, waiting));
  }

  const int periodMs_, handlingMs_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  bool started_ = false;
  int64_t t0_ = 0;
  uint64_t next_ = 0, lost_ = 0;
  std::array<FrameBuffer, 4> ring_;
};

class FreeRunningCamera : public TDCAMCamera {
 public:
  FreeRunningCamera(CameraEnv& env, std::unique_ptr<FreeRunningAccess> a)
      : TDCAMCamera(env, TFrameRes::Res_640_480), pending_(std::move(a)) {}

 protected:
  std::unique_ptr<TCameraAPI> makeAccess() override { return std::move(pending_); }

 private:
  std::unique_ptr<FreeRunningAccess> pending_;
};

// A minute at 100 frames per second: the fluorescence thread waits 10 ms
// before it takes frames, and a frame's work takes 2 ms more, yet no frame is lost.
TEST(Pacing, AMinuteAtAHundredFramesPerSecondLosesNoFrame) {
  FakeClock clock;
  AcquisitionRig rig(clock);
  rig.acquisition->env().pace = true;
  auto a = std::make_unique<FreeRunningAccess>(clock, 10, 2);
  FreeRunningAccess& access = *a;
  auto camera = makeCamera<FreeRunningCamera>(rig.env, std::move(a));
  camera->M10Bit = true;
  camera->setOwner(rig.device.get());
  camera->setScreen(&rig.box);
  // The frames come without status bytes the thread could sort them by: the
  // measuring light is off, so that no live image is owed (one owed and
  // never made current starts the acquisition again).
  rig.device->doML(false);
  camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(access.waitMade(6000));
  camera->run(TCameraMode::None);
  EXPECT_EQ(access.lost(), 0u);
  EXPECT_EQ(camera->lostFrames, 0);
}

// ---- Fo averaging.

TEST(FoAveraging, AveragesTheLowFramesAndEnds) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock);
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  // While snapFoStrAv waits, the user interface runs: a pair of frames comes
  // each time, the low ones cycling through 100, 110, 120, 130.
  int k = 0;
  rig.acquisition->env().processMessages = [&] {
    rig.access->push(flat(uint16_t(100 + 10 * (k++ % 4))));
    rig.access->push(flat(900, true));
    ASSERT_TRUE(rig.access->waitIdle());
  };
  for (int i = 0; i < 4; ++i) rig.acquisition->env().processMessages();
  EXPECT_TRUE(rig.acquisition->snapFoStrAv(*rig.camera, 20));
  auto* t = rig.thread<TFlSnapFrameThread>();
  EXPECT_FALSE(t->averageFo);
  EXPECT_FALSE(rig.camera->Fo_averaging);
  EXPECT_EQ(rig.camera->iAv, 21);
  rig.camera->storeFoStr();
  EXPECT_NEAR((*rig.camera->FoStrFrame)[0], 900 - 115, 3);
  rig.camera->run(TCameraMode::None);
}

// The light changed while the thread lagged behind the camera: the frames of
// the light before still queue up. Waiting for the frames after now first,
// the average holds only the new light.
TEST(FoAveraging, AfterTheWaitForTheFramesAfterNowOnlyNewFramesAreAveraged) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock);
  EXPECT_FALSE(rig.acquisition->awaitFramesAfterNow(*rig.camera)) << "no thread";
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig.access->waitIdle());
  rig.access->setHeld(true);
  for (int i = 0; i < 10; ++i) {
    rig.access->push(flat(100));
    rig.access->push(flat(500, true));
  }
  // While the program waits, the thread catches up and the camera goes on
  // with pairs of the new light.
  rig.acquisition->env().processMessages = [&] {
    rig.access->setHeld(false);
    rig.access->push(flat(100));
    rig.access->push(flat(900, true));
    ASSERT_TRUE(rig.access->waitIdle());
  };
  const uint64_t before = rig.access->delivered();
  EXPECT_TRUE(rig.acquisition->awaitFramesAfterNow(*rig.camera));
  EXPECT_GE(rig.access->delivered(), before + 20);
  EXPECT_TRUE(rig.acquisition->snapFoStrAv(*rig.camera, 6));
  rig.camera->storeFoStr();
  EXPECT_EQ((*rig.camera->FoStrFrame)[0], 800);
  rig.camera->run(TCameraMode::None);
  EXPECT_FALSE(rig.acquisition->awaitFramesAfterNow(*rig.camera)) << "the thread ended";
}

TEST(FoAveraging, GivesUpWithoutAThreadOrFrames) {
  FakeClock clock;
  AcquisitionRig rig(clock);
  EXPECT_FALSE(rig.acquisition->snapFoStrAv(*rig.camera, 10)) << "no thread";
  for (int i = 0; i < 3; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffSnap);
  ASSERT_TRUE(rig.access->waitIdle());
  const int64_t t0 = clock.monotonicMs();
  EXPECT_FALSE(rig.acquisition->snapFoStrAv(*rig.camera, 10)) << "no frames come";
  EXPECT_GE(clock.monotonicMs() - t0, 15000);
  EXPECT_FALSE(rig.camera->Fo_averaging);
  rig.camera->run(TCameraMode::None);
}

// ---- Snap and overlay threads.

TEST(SnapThread, AccumulatesEveryFrameAsHigh) {
  FakeClock clock;
  AcquisitionRig rig(clock);
  std::vector<std::string> log;
  std::mutex logMutex;
  rig.acquisition->env().log = [&](const std::string& s) {
    std::lock_guard l(logMutex);
    log.push_back(s);
  };
  for (int i = 0; i < 4; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::Snap);
  ASSERT_TRUE(rig.access->waitIdle());
  newHighFrameEvent().reset();
  for (uint16_t v : {300, 400, 500}) rig.access->push(flat(v));
  ASSERT_TRUE(rig.access->waitIdle());
  FrameBuffer f;
  rig.camera->currentFrame(Frametyp::pulse, f);
  EXPECT_EQ((*f)[0], 500);
  EXPECT_TRUE(newHighFrameEvent().isSet());
  EXPECT_FALSE(rig.camera->FfiltersMLstatus);
  rig.camera->run(TCameraMode::None);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), "Frame 7");
}

// Feeds pairs of frames with and without measuring light, as a live camera
// does, until the screen shows `value`. The display thread draws after new
// high frames; a signal it misses is made up by the next frame.
bool feedUntilShown(AcquisitionRig& rig, int value) {
  struct Signal {
    std::mutex mu;
    std::condition_variable cv;
  };
  auto signal = std::make_shared<Signal>();
  rig.box.setRepaintRequest([signal] {
    std::lock_guard l(signal->mu);
    signal->cv.notify_all();
  });
  auto shown = [&] { return rig.box.getPixel(5, 5) == value; };
  for (int round = 0; round < 400 && !shown(); ++round) {
    rig.access->push(flat(700, false, kLit));
    rig.access->push(flat(100, false, kDark));
    if (!rig.access->waitIdle()) return false;
    std::unique_lock l(signal->mu);
    signal->cv.wait_for(l, std::chrono::milliseconds(100), shown);
  }
  return shown();
}

TEST(OverlayThreads, PlainOverlayDrawsFramesAndKeepsTheRemissionImage) {
  FakeClock clock;
  AcquisitionRig rig(clock);
  rig.device->IR_aktiv = true;
  rig.camera->run(TCameraMode::Overlay);
  rig.access->push(flat(800));
  ASSERT_TRUE(rig.access->waitIdle());
  EXPECT_EQ(rig.box.getPixel(10, 10), 800);
  rig.camera->run(TCameraMode::None);
  EXPECT_EQ((*rig.camera->IRFrame)[0], 800 >> 2);
  EXPECT_EQ((*rig.camera->RedFrame)[0], 0);
}

TEST(OverlayThreads, DifferenceOverlayCountsFramesOutOfStepAndShowsTheDifference) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock);
  rig.device->IR_aktiv = true;
  for (int i = 0; i < 4; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffOverlay);
  ASSERT_TRUE(rig.access->waitIdle());
  EXPECT_EQ(rig.camera->thread()->typ(), TThreadTyp::OverlayThread);
  EXPECT_EQ(rig.plainDevice->freqs.size(), 2u);
  // The status byte says whether the measuring light was on (line status).
  EXPECT_TRUE(feedUntilShown(rig, 600));
  EXPECT_EQ(rig.camera->lostFrames, 0);
  struct Case {
    uint8_t status;
    int code;
  };
  for (Case c :
       {Case{kLit, 0}, Case{kLit, frame_errors::kTwoHigh}, Case{kDark, 0}, Case{kDark, frame_errors::kTwoLow}}) {
    const int before = rig.camera->lostFrames;
    rig.access->push(flat(c.status == kLit ? 700 : 100, false, c.status));
    ASSERT_TRUE(rig.access->waitIdle());
    EXPECT_EQ(rig.camera->lostFrames, before + (c.code ? 1 : 0));
    if (c.code) {
      EXPECT_EQ(rig.camera->calledBy, c.code);
    }
  }
  rig.camera->run(TCameraMode::None);
  EXPECT_EQ((*rig.camera->IRFrame)[0], 600);
  EXPECT_FALSE(newHighFrameEvent().isSet());
}

// A frame said to be lit but darker than the last dark frame puts the
// overlay out of step: the frame after it is the lit one, and it is kept.
TEST(OverlayThreads, DifferenceOverlayKeepsTheFrameItResynchronisesTo) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock);
  rig.device->IR_aktiv = true;
  for (int i = 0; i < 4; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::diffOverlay);
  ASSERT_TRUE(feedUntilShown(rig, 600));  // in step: 700 lit, 100 dark
  const int before = rig.camera->lostFrames;
  rig.access->push(flat(50, false, kLit));
  rig.access->push(flat(800, false, kLit));
  ASSERT_TRUE(rig.access->waitIdle());
  {
    TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
    EXPECT_EQ((*rig.camera->thread()->highAccumulator())[kProbe], 800 * 256);
  }
  EXPECT_EQ(rig.camera->lostFrames, before);
  rig.camera->run(TCameraMode::None);
}

TEST(OverlayThreads, MonoOverlayShowsTheMeanInTheRedImage) {
  setFullScale(4095);
  FakeClock clock;
  AcquisitionRig rig(clock);
  rig.device->Red2_aktiv = true;
  for (int i = 0; i < 4; ++i) rig.access->push(flat(0));
  rig.camera->run(TCameraMode::monoOverlay);
  EXPECT_TRUE(feedUntilShown(rig, 400));
  rig.camera->run(TCameraMode::None);
  EXPECT_EQ((*rig.camera->RedFrame)[0], 400);
}

}  // namespace
}  // namespace zovo
