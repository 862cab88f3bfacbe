// The camera models: detection, the constants table and what each model
// class sends when it opens its camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "fake_vedozed.h"
#include "instrument/camera_models.h"

namespace zovo {
namespace {

using T = TCameraTyp;

// Each case feeds the detection a maximum gain and a model name; where several cases share a gain
// (33, 40, 680, 1023), the name decides. The revision callback counts how often it is asked, and
// only the two 1023/"AVT" cases need it, where revision 2014 gives D1 and 2015 gives D1_neu. Gains
// 32 and 0 match no case and give Unknown.
TEST(CameraDetection, MaximumGainAndModelNameGiveTheType) {
  // A revision of 0 marks a case whose detection must not ask for the revision at all.
  struct Case {
    int maxGain;
    const char* name;
    int revision;
    T typ;
  } cases[] = {
      {26, "", 0, T::Manta223},
      {31, "", 0, T::Manta125},
      {33, "Manta_G-145BNIR", 0, T::Manta145NIR},
      {33, "Manta_G-145B", 0, T::Manta145},
      {35, "", 0, T::Manta033},
      {40, "Manta_G-235B", 0, T::Manta235},
      {40, "Manta_G-507B", 0, T::Manta507},
      {255, "", 0, T::ibot},
      {319, "", 0, T::A302fs},
      {593, "", 0, T::AD_130},
      {630, "", 0, T::Pike032},
      {680, "Marlin F146B", 0, T::Marlin146},
      {680, "Pike F145B", 0, T::Pike145},
      {680, "Stingray F145B", 0, T::Pike145},
      {680, "Stingray F125B", 0, T::Stingray125},
      {680, "Guppy", 0, T::AVT033},
      {794, "", 0, T::Gras03S3M},
      {820, "", 0, T::Dolphin},
      {1023, "4fm", 0, T::Scout640_74fm},
      {1023, "DX4-285FW", 0, T::DX4_285},
      {1023, "DX4-205FW", 0, T::DX4_205},
      {1023, "AVT", 2014, T::D1},
      {1023, "AVT", 2015, T::D1_neu},
      {32, "", 0, T::Unknown},
      {0, "", 0, T::Unknown},
  };
  for (const auto& c : cases) {
    int asked = 0;
    // The comma operator counts the call and then returns the case's revision.
    const T got = detectCameraTyp(true, c.maxGain, c.name, [&] { return ++asked, c.revision; });
    EXPECT_EQ(got, c.typ) << c.maxGain << " " << c.name;
    // The callback must be asked exactly once where a revision is given, and never otherwise.
    EXPECT_EQ(asked, c.revision != 0 ? 1 : 0) << c.maxGain << " " << c.name;
  }
  // With false as the first argument, the result is Unknown even for the gain and name that gave
  // Manta145 above. An empty callback is passed here.
  EXPECT_EQ(detectCameraTyp(false, 33, "Manta_G-145B", {}), T::Unknown);
}

// For each type this reads the model entry and the display name, and checks the class name and
// every constant, including two samples each of calcWindowWidth and gain20.
TEST(CameraModelTable, ConstantsOfEachClass) {
  struct Case {
    T typ;
    const char* cls;
    const char* name;
    // These are the results of calcWindowWidth for inputs 1 and 10, which is enough to see both
    // the offset and the slope differ between models.
    int window1, window10;  // calcWindowWidth(1), (10)
    int gain1, gain20;
    int bright, irGain, delay, fps, xOff, yOff;
    bool swap;
    int divisor;
  } cases[] = {
      {T::A302fs, "TBaslerCamera", "Basler A302fs", 1, 10, 1, 20, 100, 20, 24, 16, 0, 0, true, 20},
      {T::D1, "TAVT_D1Camera", "AVT D1", 1, 4, 220, 748, 100, 20, 24, 16, 0, 0, false, 60},
      {T::D1_neu, "TAVT_D1_2_1_2_14Camera", "AVT D1", 3, 5, 220, 748, 100, 20, 24, 16, 0, 0, true, 60},
      {T::Dolphin, "TAVT_Dolphin", "AVT Dolphin", 4, 13, 1, 641, 100, 20, 24, 16, 74, 80, true, 20},
      {T::AVT033, "TAVT_033", "AVT 033", 5, 14, 53, 678, 80, 20, 24, 16, 0, 0, true, 20},
      {T::Gras03S3M, "Tptgrey_Gras03S3M", "Grasshopper 03S3M", 28, 50, 1, 792, 255, 20, 24, 16, 0, 0, true, 20},
      {T::Marlin146, "TAVT_Marlin146", "AVT Marlin 146", 5, 14, 53, 678, 80, 20, 24, 16, 74, 80, true, 20},
      {T::Pike032, "TAVT_Pike032", "Vendor", 5, 14, 53, 678, 80, 20, 24, 16, 0, 0, true, 20},
      {T::Pike145, "TAVT_Pike145B", "AVT Pike 145B", 4, 13, 1, 626, 200, 20, 24, 16, 56, 40, true, 20},
      {T::Stingray125, "TAVT_Stingray125B", "AVT Stingray 125B", 5, 14, 53, 678, 200, 20, 24, 16, 8, 2, true, 20},
      {T::Manta033, "TAVT_Manta033B", "AVT Manta 033B", 3, 12, 1, 20, 80, 2, 24, 80, 0, 0, true, 20},
      {T::Manta125, "TAVT_Manta125B", "AVT Manta 125B", 6, 15, 1, 20, 200, 2, 24, 16, 8, 2, true, 20},
      {T::Manta145, "TAVT_Manta145B", "AVT Manta 145B", 6, 15, 1, 20, 100, 2, 24, 16, 0, 0, true, 20},
      {T::Manta145NIR, "TAVT_Manta145B_NIR", "AVT Manta 145 NIR", 6, 15, 1, 20, 100, 2, 100, 16, 0, 0, true, 20},
      {T::Manta223, "TAVT_Manta223B", "AVT Manta 223B", 4, 13, 1, 20, 30, 2, 10, 16, 384, 64, true, 20},
      {T::Manta235, "TAVT_Manta235B", "AVT Manta 235B", 3, 12, 2, 40, 1, 2, 60, 70, 328, 128, true, 20},
      {T::Manta507, "TAVT_Manta507B", "AVT Manta 507B", 4, 13, 1, 20, 2, 2, 85, 50, 288, 280, true, 20},
      {T::DX4_285, "TKappa_DX4_285", "Kappa DX4-285", 12, 30, 1, 711, 110, 80, 24, 16, 56, 40, true, 20},
      {T::DX4_205, "TKappa_DX4_205", "Kappa DX4-205", 12, 30, 1, 711, 110, 80, 24, 16, 56, 40, true, 20},
      {T::AD_130, "TJAI_AD130", "JAI AD-130GE", 2, 7, 53, 678, 1, 1, 24, 16, 8, 2, false, 20},
      {T::Unknown, "TnoCamera", "Vendor", 1, 10, 1, 20, 100, 20, 24, 16, 0, 0, true, 1},
  };
  for (const auto& c : cases) {
    const CameraModel& m = cameraModel(c.typ);
    // Labels each failure with the class name, because the table rows are otherwise told apart
    // only by their numbers.
    SCOPED_TRACE(c.cls);
    EXPECT_STREQ(m.className, c.cls);
    EXPECT_EQ(cameraTypName(c.typ), c.name);
    EXPECT_EQ(m.calcWindowWidth(1), c.window1);
    EXPECT_EQ(m.calcWindowWidth(10), c.window10);
    EXPECT_EQ(m.gain20(1), c.gain1);
    EXPECT_EQ(m.gain20(20), c.gain20);
    EXPECT_EQ(m.defaultBright, c.bright);
    EXPECT_EQ(m.defaultIRgain(40), c.irGain);  // 40 x 3 div 6 = 20 where the model has none
    EXPECT_EQ(m.frameDelay, c.delay);
    EXPECT_EQ(m.maxFramerate, c.fps);
    EXPECT_EQ(m.xOff, c.xOff);
    EXPECT_EQ(m.yOff, c.yOff);
    EXPECT_EQ(m.byteSwap, c.swap);
    EXPECT_EQ(m.pulseDivisor, c.divisor);
  }
  EXPECT_EQ(cameraTypName(T::ibot), "IBot");
  EXPECT_EQ(cameraTypName(T::Scout640_74fm), "Scout scA640-74fm");
  EXPECT_EQ(cameraModel(T::Manta125).gain20(40), 31);  // steps above the range take the last one
  // A step of 0 gives the same value as step 1 on this model, 1 in the table above.
  EXPECT_EQ(cameraModel(T::DX4_285).gain20(0), 1);
}

// The model classes against a scripted camera library.
class CameraClassTest : public ::testing::Test {
 protected:
  // createCamera and the camera classes reach the scripted library and the virtual clock only
  // through env_, so both are wired in before any test builds a camera.
  void SetUp() override {
    env_.api = &lib_;
    env_.clock = &clock_;
  }
  // Changes only the first scripted camera, so the fake must already hold at least one. The model
  // name and gain are what the class under test sees when it opens.
  void useCamera(const std::string& model, double maxGain) {
    lib_.cameras[0].model = model;
    lib_.cameras[0].maxGain = maxGain;
  }
  FakeClock clock_;
  test::FakeVedozed lib_;
  CameraEnv env_;
};

// Each type must be built as the class its table entry names, report that type, open without
// error, and send the listed calls to the library.
TEST_F(CameraClassTest, EachTypeIsBuiltAsItsClassAndOpensItsCamera) {
  struct Case {
    T typ;
    const char* model;
    double maxGain;
    std::vector<std::string> calls;  // in this order among the library's calls
  } cases[] = {
      {T::Manta145, "Manta_G-145B", 33,
       {"setFramebufferDepth(0)", "setImageBinning(2,2)", "setImageSize(0,0,640,480)", "setPacketSize(1500)"}},
      {T::Manta145NIR, "Manta_G-145BNIR", 33, {"setPacketSize(1500)", "setNIRMode(1)"}},
      {T::Manta223, "Manta_G-223B", 26,
       {"setImageBinning(2,2)", "setImageSize(192,32,640,480)", "setImageBinning(1,1)", "setImageSize(384,64,640,480)",
        "setPacketSize(1500)"}},
      {T::Manta507, "Manta_G-507B", 40, {"setImageSize(288,280,640,480)", "setPacketSize(1500)", "setMaxPacketSize"}},
      {T::Manta125, "Manta_G-125B", 31, {"setImageSize(4,1,640,480)", "setPacketSize(1500)"}},
      {T::Manta033, "Manta_G-033B", 35, {"setImageSize(8,6,640,480)", "setPacketSize(1500)"}},
      {T::AD_130, "AD-130GE", 593, {"setImageBinning(2,2)", "setPacketSize(1500)"}},
      // A free-running camera: its stops only suspend, so one start reaches the library.
      {T::DX4_285, "DX4-285FW", 1023, {"setPacketSize(1992)", "startAcquisition"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    useCamera(c.model, c.maxGain);
    // Clears the log so that only the calls made by this creation are searched.
    lib_.log.clear();
    auto cam = createCamera(env_, c.typ);
    EXPECT_EQ(cam->Typ(), c.typ);
    EXPECT_EQ(cam->ClassName(), cameraModel(c.typ).className);
    EXPECT_TRUE(cam->OK());
    // Each search starts where the last match was found, so the listed calls must appear in this
    // order. Once one is missing, the search starts at the end and every later call is reported as
    // missing too.
    auto it = lib_.log.begin();
    for (const auto& call : c.calls) {
      it = std::find(it, lib_.log.end(), call);
      EXPECT_NE(it, lib_.log.end()) << "missing or out of order: " << call;
    }
  }
}

// ibot and Scout640_74fm are recognised by detection but still get the placeholder class, which
// reports Unknown as its type.
TEST_F(CameraClassTest, PlaceholderForUnknownTypes) {
  for (T t : {T::Unknown, T::ibot, T::Scout640_74fm}) {
    lib_.log.clear();
    auto cam = createCamera(env_, t);
    EXPECT_EQ(cam->ClassName(), "TnoCamera");
    EXPECT_FALSE(cam->OK());
    EXPECT_EQ(cam->Typ(), T::Unknown);
    EXPECT_EQ(cam->Error(), 0);
    EXPECT_EQ(cam->Name(), "Vendor");
    EXPECT_TRUE(lib_.log.empty());  // no camera access at all
  }
}

TEST_F(CameraClassTest, GainIsSentThreeTimesOnIcxCamerasOnceOnMantas) {
  useCamera("Marlin F146B", 680);  // the ICX class of the Dolphin line
  auto marlin = createCamera(env_, T::Marlin146);
  lib_.log.clear();
  // The three sends together take 50 ms on the program's virtual clock.
  const int64_t t0 = clock_.monotonicMs();
  marlin->setGain(9);
  EXPECT_EQ(lib_.count("setGain(9)"), 3);
  EXPECT_EQ(clock_.monotonicMs() - t0, 50);

  useCamera("Manta_G-145B", 33);
  auto manta = createCamera(env_, T::Manta145);
  lib_.log.clear();
  manta->setGain(9);
  EXPECT_EQ(lib_.count("setGain(9)"), 1);
}

TEST_F(CameraClassTest, PulseWidthInMicrosecondsByClass) {
  useCamera("Manta_G-145B", 33);
  auto manta = createCamera(env_, T::Manta145);
  lib_.log.clear();
  // Both results fit an exposure of the unit count times 20: 400 / 20 = 20 units gives 400 here,
  // and 600 / 60 = 10 units gives 200 below.
  manta->setPulseWidth_us(400);  // 20 units of 20 us
  EXPECT_EQ(lib_.log.back(), "setExposure(400)");
  useCamera("AVT", 1023);
  auto d1 = createCamera(env_, T::D1);
  lib_.log.clear();
  d1->setPulseWidth_us(600);  // divided by 60: 10 units
  EXPECT_EQ(lib_.log.back(), "setExposure(200)");
  // This matches the D1 row of the constants table, where calcWindowWidth(10) is 4.
  EXPECT_EQ(d1->calcWindowWidth(10), 4);
}

// The 16-bit mode set after the camera's start-up (as the program's start-up
// sets it) asks the camera for its 12-bit data, the 8-bit mode for 8-bit
// data: the ICX cameras bin again, the Manta 033 takes its window again.
TEST_F(CameraClassTest, DataModeAsksTheCameraForItsDataDepth) {
  // The gain is a double so that it matches useCamera's parameter type.
  for (auto [typ, model, gain] : {std::tuple{T::Manta145, "Manta_G-145B", 33.0},
                                  std::tuple{T::Manta033, "Manta_G-033B", 35.0}}) {
    SCOPED_TRACE(model);
    useCamera(model, gain);
    auto cam = createCamera(env_, typ);
    lib_.log.clear();
    cam->setDataMode(TDataMode::Data10);
    EXPECT_TRUE(cam->M10Bit);
    EXPECT_TRUE(cam->use12Bit);
    // The ternary guards front(), which must not be called on an empty log. An empty log then
    // fails as a comparison against "".
    EXPECT_EQ(lib_.log.empty() ? "" : lib_.log.front(), "setFramebufferDepth(2)");
    // 307200 is 640 × 480, the full frame, after switching to the 16-bit mode.
    EXPECT_EQ(cam->AnzPixel(), 307200);
    lib_.log.clear();
    cam->setDataMode(TDataMode::Data8);
    EXPECT_FALSE(cam->M10Bit);
    EXPECT_FALSE(cam->use12Bit);
    EXPECT_EQ(lib_.log.empty() ? "" : lib_.log.front(), "setFramebufferDepth(0)");
  }
}

// setTimebase(13) on a register holding 0xF0 keeps the upper bits and writes 13 & 7 = 5 into the
// low three, giving 0xF5. getTimeBase reads the 5 back.
TEST_F(CameraClassTest, TimeBaseIsTheLowThreeBitsOfItsRegister) {
  useCamera("Manta_G-145B", 33);
  auto cam = createCamera(env_, T::Manta145);
  // The Manta 145 must be built as TICX_285_Camera or a class derived from it, otherwise the
  // register calls below are not reachable.
  auto* icx = dynamic_cast<TICX_285_Camera*>(cam.get());
  ASSERT_NE(icx, nullptr);
  lib_.registers[TICX_285_Camera::kTimeBaseRegister] = 0xF0;
  icx->setTimebase(13);
  EXPECT_EQ(lib_.registers[TICX_285_Camera::kTimeBaseRegister], 0xF5u);
  EXPECT_EQ(icx->getTimeBase(), 5);
}

// After the first start, a stop and a second start send nothing to the library. Only
// endAcquisition sends the one real stop.
TEST_F(CameraClassTest, FreeRunningCameraOnlySuspendsOnStop) {
  useCamera("Basler A302fs", 319);
  auto cam = createCamera(env_, T::A302fs);
  EXPECT_EQ(cam->startAcquisition(), 0);
  lib_.log.clear();
  EXPECT_EQ(cam->stopAcquisition(), 0);
  EXPECT_EQ(cam->startAcquisition(), 0);  // resumed: no new start
  EXPECT_EQ(lib_.count("startAcquisition"), 0);
  EXPECT_EQ(lib_.count("stopAcquisition"), 0);
  cam->endAcquisition();
  EXPECT_EQ(lib_.count("stopAcquisition"), 1);
}

}  // namespace
}  // namespace zovo
