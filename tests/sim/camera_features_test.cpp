// Camera features and registers through the camera-SDK layer: types, ranges,
// entries, refusals, kinds of camera, and the register space.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace zovo {
namespace {

using test::SdkOverBench;

// Drives camera features and registers of a simulated bench through the SDK layer and checks the
// error codes it returns. withModel builds a bench configuration whose first camera is the given
// model, so each table row can open its own bench. write looks a feature up by name and sets one
// variant value on it, returning the first failing code. The tests then cover write refusals,
// per-model feature sets and gain ceilings, locks while streaming, packet-size adjustment,
// temperature selection, frame statistics and raw register access.
sim::BenchConfig withModel(const char* model) {
  sim::BenchConfig c;
  c.cameras[0].model = model;
  return c;
}

// One feature write. The alternative held in value picks the setValue overload. Only the
// table-driven test reads expected, so other callers leave it value-initialized.
struct WriteCase {
  const char* feature;
  std::variant<bool, int64_t, double, std::string> value;
  sdk::ErrorCode expected;
};

sdk::ErrorCode write(const sdk::CameraPtr& cam, const WriteCase& c) {
  sdk::FeaturePtr f;
  // A failed lookup is returned as it is, which is how unknown names come back as kNotFound with
  // no write attempted.
  const sdk::ErrorCode rc = cam->getFeatureByName(c.feature, f);
  if (rc != sdk::kSuccess) return rc;
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Strings are passed as C strings and every other alternative as its own type. An integer
        // sent to a floating-point feature such as Gain therefore reaches the SDK as an integer
        // and is answered with kWrongFeatureType.
        if constexpr (std::is_same_v<T, std::string>) return f->setValue(v.c_str());
        else return f->setValue(v);
      },
      c.value);
}

TEST(CameraFeatures, WritesAreCheckedForTypeRangeAndEntry) {
  SdkOverBench s;
  auto cam = s.openFirst();
  ASSERT_TRUE(cam);
  // The rows run in order on one open camera, so earlier writes shape later ones. Width 656 fails
  // before OffsetX is set to 0 and succeeds after it. Gain 35.0 sits at the default model's
  // ceiling of 35, and 35.5 lies just above it.
  const WriteCase cases[] = {
      {"Gain", 35.0, sdk::kSuccess},
      {"Gain", 35.5, sdk::kInvalidValue},
      {"Gain", int64_t{3}, sdk::kWrongFeatureType},
      {"ExposureTimeAbs", 120.0, sdk::kSuccess},
      {"PixelFormat", std::string("Mono12Packed"), sdk::kSuccess},
      {"PixelFormat", std::string("Mono16"), sdk::kInvalidValue},
      {"TriggerSource", std::string("Line1"), sdk::kSuccess},
      {"Width", int64_t{648}, sdk::kSuccess},
      {"Width", int64_t{656}, sdk::kInvalidValue},  // offset 8 leaves 648
      {"OffsetX", int64_t{0}, sdk::kSuccess},
      {"Width", int64_t{656}, sdk::kSuccess},
      {"WidthMax", int64_t{100}, sdk::kInvalidAccess},
      {"ChunkModeActive", true, sdk::kSuccess},
      {"GVSPPacketSize", int64_t{1500}, sdk::kSuccess},
      {"GVSPPacketSize", int64_t{9000}, sdk::kInvalidValue},
      {"NirMode", std::string("On_Fast"), sdk::kNotFound},
      {"NoSuchFeature", true, sdk::kNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(write(cam, c), c.expected) << c.feature;
}

TEST(CameraFeatures, KindsOfCameraOfferTheirFeatures) {
  struct Case {
    const char* model;
    const char* feature;
    bool present;
    double maxGain;
  } cases[] = {
      {"Manta_G-033B", "GVSPPacketSize", true, 35},
      {"Pike F145B", "GVSPPacketSize", false, 680},
      {"Pike F145B", "StreamBytesPerSecond", false, 680},
      {"Mako_U-029B", "GVSPAdjustPacketSize", false, 24},
      {"Manta_G-145BNIR", "NirMode", true, 33},
      {"Manta_G-145B", "NirMode", false, 33},
      {"DX4-285FW", "GevTimestampTickFrequency", true, 1023},
  };
  for (const auto& c : cases) {
    // Each row opens its own bench with a single camera of that model, so feature presence and the
    // Gain ceiling are checked per model. For example, the ceiling is 680 for Pike F145B against
    // 35 for Manta_G-033B.
    SdkOverBench s(withModel(c.model));
    auto cam = s.openFirst();
    ASSERT_TRUE(cam) << c.model;
    sdk::FeaturePtr f;
    EXPECT_EQ(cam->getFeatureByName(c.feature, f) == sdk::kSuccess, c.present) << c.model << " " << c.feature;
    ASSERT_EQ(cam->getFeatureByName("Gain", f), sdk::kSuccess);
    double lo, hi;
    f->getRange(lo, hi);
    EXPECT_EQ(hi, c.maxGain) << c.model;
  }
}

TEST(CameraFeatures, ImageSettingsAreLockedWhileStreaming) {
  SdkOverBench s;
  auto cam = s.openFirst();
  auto frames = std::make_shared<test::FrameCollector>();
  ASSERT_EQ(cam->startContinuousImageAcquisition(2, frames), sdk::kSuccess);
  // A second start on a camera that is already streaming is refused rather than restarting it.
  EXPECT_EQ(cam->startContinuousImageAcquisition(2, frames), sdk::kInvalidAccess);
  EXPECT_EQ(write(cam, {"PixelFormat", std::string("Mono12"), {}}), sdk::kInvalidAccess);
  EXPECT_EQ(write(cam, {"Height", int64_t{240}, {}}), sdk::kInvalidAccess);
  EXPECT_EQ(write(cam, {"Gain", 3.0, {}}), sdk::kSuccess);
  sdk::FeaturePtr adjust;
  cam->getFeatureByName("GVSPAdjustPacketSize", adjust);
  EXPECT_EQ(adjust->runCommand(), sdk::kInvalidAccess);
  cam->stopContinuousImageAcquisition();
  // After the stop, the PixelFormat write that was refused a few lines earlier succeeds.
  EXPECT_EQ(write(cam, {"PixelFormat", std::string("Mono12"), {}}), sdk::kSuccess);
}

TEST(CameraFeatures, PacketSizeAdjustmentFinishesAtTheLargestPacket) {
  SdkOverBench s;
  auto cam = s.openFirst();
  sdk::FeaturePtr adjust, size;
  cam->getFeatureByName("GVSPAdjustPacketSize", adjust);
  cam->getFeatureByName("GVSPPacketSize", size);
  ASSERT_EQ(adjust->runCommand(), sdk::kSuccess);
  bool done = false;
  // The command reports done at once, with no bench frames advanced, and leaves GVSPPacketSize at
  // 8228. The 9000 refused in the write table lies above that.
  ASSERT_EQ(adjust->isCommandDone(done), sdk::kSuccess);
  EXPECT_TRUE(done);
  int64_t bytes;
  size->getValue(bytes);
  EXPECT_EQ(bytes, 8228);
}

TEST(CameraFeatures, TemperatureFollowsItsSelectorAndStatisticsCountFrames) {
  SdkOverBench s;
  auto cam = s.openFirst();
  sdk::FeaturePtr sel, temp, delivered;
  cam->getFeatureByName("DeviceTemperatureSelector", sel);
  cam->getFeatureByName("DeviceTemperature", temp);
  double main, sensor;
  sel->setValue("Main");
  temp->getValue(main);
  sel->setValue("Sensor");
  temp->getValue(sensor);
  EXPECT_NE(main, sensor);
  auto frames = std::make_shared<test::FrameCollector>();
  cam->startContinuousImageAcquisition(3, frames);
  // Five frames arrive against three buffers and none is requeued, so three are delivered and 5 -
  // 3 = 2 are counted as dropped.
  s.bench->advanceFrames(5);
  cam->getFeatureByName("StatFrameDelivered", delivered);
  int64_t n;
  delivered->getValue(n);
  EXPECT_EQ(n, 3) << "three buffers, nobody requeued";
  cam->getFeatureByName("StatFrameDropped", delivered);
  delivered->getValue(n);
  EXPECT_EQ(n, 2);
  cam->stopContinuousImageAcquisition();
}

TEST(CameraRegisters, RegisterSpaceOfGigEAndFireWireCameras) {
  struct Case {
    const char* model;
    uint64_t address;
    sdk::ErrorCode rc;
    uint64_t value;
  } cases[] = {
      {"Manta_G-033B", 0x16000, sdk::kSuccess, 7},
      {"Manta_G-033B", 0x16104, sdk::kSuccess, 0xC09},
      {"Manta_G-033B", 0x16120, sdk::kSuccess, 128},
      {"Manta_G-033B", 0x12345, sdk::kInvalidParameter, 0},
      {"D1", 0x16000, sdk::kSuccess, 0},
      {"D1", 0x16104, sdk::kInvalidParameter, 0},
      {"D1", 0xF0F01F60, sdk::kSuccess, 0x0201200E},
  };
  // Each row opens a fresh bench of that model. An address outside that model's register space
  // gives kInvalidParameter, so 0x16104 reads on Manta_G-033B but is refused on D1.
  for (const auto& c : cases) {
    SdkOverBench s(withModel(c.model));
    auto cam = s.openFirst();
    std::vector<uint64_t> v;
    EXPECT_EQ(cam->readRegisters({c.address}, v), c.rc) << c.model << " " << std::hex << c.address;
    if (c.rc == sdk::kSuccess) {
      EXPECT_EQ(v.at(0), c.value) << c.model << " " << std::hex << c.address;
    }
  }
  // The default bench is Manta_G-033B, so 0x16000 reads 7 as in the table. With one mapped and one
  // unmapped address, the read returns kPartialAccess and still fills the mapped value.
  SdkOverBench s;
  auto cam = s.openFirst();
  std::vector<uint64_t> v;
  EXPECT_EQ(cam->readRegisters({0x16000, 0x12345}, v), sdk::kPartialAccess);
  EXPECT_EQ(v[0], 7u);
  EXPECT_EQ(cam->writeRegisters({0x16000}, {1}), sdk::kInvalidAccess) << "the inquiry is read-only";
  cam->close();
  EXPECT_EQ(cam->readRegisters({0x16000}, v), sdk::kNotOpened);
}

}  // namespace
}  // namespace zovo
