// Camera features, composite writes, registers and the feature history.
#include <gtest/gtest.h>

#include "library_on_bench.h"
#include "sim/sim_camera.h"
#include "vedozed/vimba_camera.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

// Collects the names of the open camera's feature-history entries from index `from` to the end, so
// a test can take the history size before a call and then see only the writes that call made; a
// `from` at or past the end gives an empty list.
std::vector<std::string> historyNames(LibraryOnBench& lib, size_t from = 0) {
  std::vector<std::string> names;
  const auto& h = lib.camera().featureHistory();
  for (size_t i = from; i < h.size(); ++i) names.push_back(h[i].name);
  return names;
}

// For each ranged feature this reads its minimum and maximum, writes a value inside that range,
// and checks the setFeature log line and the value read back. It then writes twice the maximum,
// which the camera refuses.
TEST(RangedFeatures, ReadTheCamerasRangesAndWriteItsValues) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  using Getter = uint64_t (*)(VedozedHandle, double*);
  using Setter = uint64_t (*)(VedozedHandle, double);
  // Bundles one feature's four exports with the range the simulated camera reports, an in-range
  // value to write, and the exact log line that write produces.
  struct Case {
    const char* feature;
    Getter min, max, get;
    Setter set;
    double low, high, value;
    const char* line;
  } cases[] = {
      {"Gain", getGainMinValue, getGainMaxValue, getGain, setGain, 0, 35, 12.5, "(setFeature) Gain: 12.500000"},
      {"Gamma", getGammaMinValue, getGammaMaxValue, getGamma, setGamma, 0.25, 4, 0.5, "(setFeature) Gamma: 0.500000"},
      {"ExposureTimeAbs", getExposureMinValue, getExposureMaxValue, getExposure, setExposure, 10, 60000000, 1234,
       "(setFeature) ExposureTimeAbs: 1234.000000"},
      {"BlackLevel", getBlackLevelMinValue, getBlackLevelMaxValue, getBlackLevel, setBlackLevel, 0, 255, 4,
       "(setFeature) BlackLevel: 4.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    // Starting at -1, which no case's range, value or reading equals, a getter that answers
    // success without writing its output fails the next check.
    double v = -1;
    EXPECT_EQ(c.min(lib.hnd, &v), 0u);
    EXPECT_EQ(v, c.low);
    EXPECT_EQ(c.max(lib.hnd, &v), 0u);
    EXPECT_EQ(v, c.high);
    EXPECT_EQ(c.set(lib.hnd, c.value), 0u);
    EXPECT_TRUE(lib.log.has(c.line));
    EXPECT_EQ(c.get(lib.hnd, &v), 0u);
    EXPECT_EQ(v, c.value);
    // For example, Gain's maximum of 35 gives 70, outside the camera's range.
    EXPECT_EQ(c.set(lib.hnd, c.high * 2), VEDOZED_FEATURE_INVALID);  // the camera refuses it
    // The newest history entry names the feature just written, so the history records writes of
    // every one of these features.
    EXPECT_EQ(historyNames(lib).back(), c.feature);
  }
  // getLastVimbaError reports the camera's code for the latest call: success after a good read,
  // and kInvalidValue after a Gain of 1000, which is above Gain's maximum of 35. The setGain
  // answer itself is ignored here.
  int32_t code = 0;
  double gain = 0;
  ASSERT_EQ(getGain(lib.hnd, &gain), 0u);
  EXPECT_EQ(getLastVimbaError(lib.hnd, &code), 0u);
  EXPECT_EQ(code, zovo::sdk::kSuccess);
  setGain(lib.hnd, 1000);
  EXPECT_EQ(getLastVimbaError(lib.hnd, &code), 0u);
  EXPECT_EQ(code, zovo::sdk::kInvalidValue);
}

// Without open() no camera is open, so the write is still logged but answers CAMERA_HANDLE_INVALID
// and is not recorded. Replaying an empty history then answers success.
TEST(RangedFeatures, AClosedCameraLogsTheWriteAndRecordsNothing) {
  LibraryOnBench lib;
  EXPECT_EQ(setGain(lib.hnd, 10.0), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_TRUE(lib.log.has("(setFeature) Gain: 10.000000"));
  EXPECT_TRUE(lib.camera().featureHistory().empty());
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);  // nothing to replay
}

// The steps run in order on one camera, so a rate stored in one step still holds in the next.
// Switching off writes TriggerSource, plus AcquisitionFrameRateAbs only while a nonzero rate is
// stored. Switching on writes six trigger features in the listed order.
TEST(Trigger, WritesItsFeaturesInOrderAndUsesTheStoredRate) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  struct Step {
    double rate;  // < 0: leave the stored rate
    bool on;
    std::vector<std::string> names;
  } steps[] = {
      {-1, false, {"TriggerSource"}},
      {25.0, false, {"TriggerSource", "AcquisitionFrameRateAbs"}},
      {-1, true,
       {"TriggerActivation", "TriggerDelayAbs", "TriggerMode", "TriggerOverlap", "TriggerSelector", "TriggerSource"}},
      {0.0, false, {"TriggerSource"}},
  };
  for (const Step& s : steps) {
    if (s.rate >= 0) {
      ASSERT_EQ(setFramerate(lib.hnd, s.rate), 0u);
    }
    // Taking the size first lets historyNames return only the writes this setTrigger made.
    const size_t before = lib.camera().featureHistory().size();
    EXPECT_EQ(setTrigger(lib.hnd, s.on), 0u);
    EXPECT_EQ(historyNames(lib, before), s.names);
  }
  // The last step switched the trigger off, which leaves the camera's TriggerSource at "Freerun".
  EXPECT_EQ(std::get<std::string>(lib.cameraFeature("TriggerSource")), "Freerun");
  EXPECT_TRUE(lib.log.has("setFramerate: 25.000000"));
}

// On a camera whose feature list lacks TriggerOverlap, switching the trigger on still answers
// success; the failed lookup appears only in the log.
TEST(Trigger, OnSucceedsOnACameraWithoutTriggerOverlap) {
  test::BenchOptions options;
  options.config.faults.missingFeatures = {"TriggerOverlap"};
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(setTrigger(lib.hnd, true), 0u);
  EXPECT_TRUE(lib.log.has("Unable to acquire information of feature 'TriggerOverlap'. [The designated instance (camera, feature etc.) cannot be found]"));
}

// A trigger write the camera lacks or refuses fails setTrigger, wherever it
// comes among the writes (all are tried): before, the export answered the
// last write's result only, and a camera that never took "TriggerMode" was
// answered success as long as "TriggerSource" took. Only a missing
// "TriggerOverlap" is passed over: such cameras trigger all the same.
TEST(Trigger, AnyWriteTheCameraLacksOrRefusesFailsTheTrigger) {
  // Each case builds its own bench. A missing feature is absent from the camera's configuration,
  // while a refused feature exists but rejects writes. Rate is stored before setTrigger, so
  // off-cases with 25 also write AcquisitionFrameRateAbs.
  struct Case {
    const char* feature;
    bool missing;  // else refused
    bool on;
    double rate;
    uint64_t answer;
  } cases[] = {
      {"TriggerActivation", true, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerDelayAbs", true, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerMode", true, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerMode", false, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerOverlap", false, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerSelector", true, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerSource", true, true, 0, VEDOZED_FEATURE_INVALID},
      {"TriggerOverlap", true, true, 0, 0},
      {"TriggerSource", false, false, 25.0, VEDOZED_FEATURE_INVALID},
      {"AcquisitionFrameRateAbs", false, false, 25.0, VEDOZED_FEATURE_INVALID},
      {"TriggerSource", false, false, 0.0, VEDOZED_FEATURE_INVALID},
  };
  for (const Case& c : cases) {
    // The label reads, for example, "TriggerMode refused, on", so a failure names its case.
    SCOPED_TRACE(std::string(c.feature) + (c.missing ? " missing" : " refused") + (c.on ? ", on" : ", off"));
    test::BenchOptions options;
    if (c.missing) options.config.faults.missingFeatures = {c.feature};
    LibraryOnBench lib(options);
    ASSERT_EQ(lib.open(), 0u);
    // The refusal is installed only after open(), so opening the camera runs without it.
    if (!c.missing) lib.bench->withFaults([&](zovo::sim::FaultPlan& f) { f.refuseFeature(c.feature); });
    ASSERT_EQ(setFramerate(lib.hnd, c.rate), 0u);
    EXPECT_EQ(setTrigger(lib.hnd, c.on), c.answer);
    // Whatever the answer, the log quotes the feature that was missing or refused.
    EXPECT_TRUE(lib.log.contains("'" + std::string(c.feature) + "'"));
  }
}

// setImageSize takes the offset (16, 8) before the size (320, 240) but writes Width, Height,
// OffsetX, OffsetY in that order. It logs the size line and then the offset line.
TEST(ImageGeometry, WritesSizeThenOffsetAndAnswersEveryFailure) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  const size_t before = lib.camera().featureHistory().size();
  ASSERT_EQ(setImageSize(lib.hnd, 16, 8, 320, 240), 0u);
  EXPECT_EQ(historyNames(lib, before), (std::vector<std::string>{"Width", "Height", "OffsetX", "OffsetY"}));
  EXPECT_EQ(std::get<int64_t>(lib.cameraFeature("OffsetX")), 16);
  EXPECT_TRUE(lib.log.has("setImageSize: width=320 height=240"));
  EXPECT_TRUE(lib.log.has("setImageOffset: x=16 y=8"));

  // Only an early write fails: still a failure (the later ones succeed).
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) {
    // Width is the first of the four writes, so the later ones succeed, yet the call must still
    // answer FEATURE_INVALID. Refusing BinningHorizontal does the same for setImageBinning.
    f.refuseFeature("Width");
    f.refuseFeature("BinningHorizontal");
  });
  EXPECT_EQ(setImageSize(lib.hnd, 0, 0, 320, 240), VEDOZED_FEATURE_INVALID);
  EXPECT_EQ(setImageBinning(lib.hnd, 2, 2), VEDOZED_FEATURE_INVALID);
  // With OffsetY, the last of the four writes, also gone, setImageSize still answers
  // FEATURE_INVALID.
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.removeFeature("OffsetY"); });
  EXPECT_EQ(setImageSize(lib.hnd, 0, 0, 320, 240), VEDOZED_FEATURE_INVALID);

  int32_t w = 0, h = 0;
  // getImageSizeMax reports the camera's WidthMax; once WidthMax is removed, the call answers
  // FEATURE_INVALID.
  EXPECT_EQ(getImageSizeMax(lib.hnd, &w, &h), 0u);
  EXPECT_EQ(w, 656 / 1);
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.removeFeature("WidthMax"); });
  EXPECT_EQ(getImageSizeMax(lib.hnd, &w, &h), VEDOZED_FEATURE_INVALID);
}

// On an NIR model, modes 3 and -1 are not in the library's mode list and answer
// FUNCTION_NOT_SUPPORTED. Mode 1 writes the NirMode entry "On_HighQuality" and logs that write.
TEST(NirMode, WritesTheEntryOfAKnownModeOnly) {
  test::BenchOptions options;
  options.config.cameras[0].model = "Manta_G-145BNIR";
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(setNIRMode(lib.hnd, 3), VEDOZED_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(setNIRMode(lib.hnd, -1), VEDOZED_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(setNIRMode(lib.hnd, 1), 0u);
  EXPECT_EQ(std::get<std::string>(lib.cameraFeature("NirMode")), "On_HighQuality");
  EXPECT_TRUE(lib.log.has("(setFeature) NirMode: On_HighQuality"));
}

// Only the Manta_G model gets success from the packet-size and stream-rate calls; the Pike and
// Mako_U models answer FEATURE_INVALID to each. isFirewire succeeds for every model and is true
// only for a name starting with "Pike".
TEST(PacketSize, NeedsAnEthernetCamera) {
  struct Case {
    const char* model;
    uint64_t get, adjust;
  } cases[] = {{"Manta_G-033B", 0, 0},
               {"Pike F032B", VEDOZED_FEATURE_INVALID, VEDOZED_FEATURE_INVALID},
               {"Mako_U-029B", VEDOZED_FEATURE_INVALID, VEDOZED_FEATURE_INVALID}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    test::BenchOptions options;
    options.config.cameras[0].model = c.model;
    options.tcp = true;
    LibraryOnBench lib(options);
    ASSERT_EQ(lib.open(), 0u);
    int32_t bytes = 0;
    EXPECT_EQ(getPacketSize(lib.hnd, &bytes), c.get);
    EXPECT_EQ(setMaxPacketSize(lib.hnd), c.adjust);
    EXPECT_EQ(getMaxPacketSize(lib.hnd, &bytes), c.get);
    EXPECT_EQ(getMaxStreamBytesPerSecond(lib.hnd, &bytes), c.get);
    bool firewire = false;
    EXPECT_EQ(isFirewire(lib.hnd, &firewire), 0u);
    EXPECT_EQ(firewire, std::string(c.model).starts_with("Pike"));
  }
}

// The camera never finishes GVSPAdjustPacketSize. The library's default clock is swapped for
// libraryTime only after open(), so only the wait runs on it. The elapsed time must lie in [5000,
// 5100) ms.
TEST(PacketSize, AnAdjustmentThatNeverFinishesAnswersTimeoutAfterFiveSeconds) {
  test::BenchOptions options;
  options.config.faults.stuckCommands = {"GVSPAdjustPacketSize"};
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  zovo::FakeClock libraryTime;
  zovo::ScopedDefaultClock useTime(libraryTime);
  const int64_t start = libraryTime.monotonicMs();
  EXPECT_EQ(setMaxPacketSize(lib.hnd), VEDOZED_TIMEOUT);
  EXPECT_GE(libraryTime.monotonicMs() - start, 5000);
  EXPECT_LT(libraryTime.monotonicMs() - start, 5100);
  EXPECT_TRUE(lib.log.has("Warning! Timeout reached!"));
}

TEST(Statistics, ReadKnownSelectorsOnly) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  double v = -1;
  // 0x10000 | 13 has 13 in its low 16 bits, so it fails like 13. Selector -1 fails too.
  for (int32_t selector : {13, -1, 0x10000 | 13}) EXPECT_EQ(getStatistics(lib.hnd, selector, &v), VEDOZED_FEATURE_INVALID);
  EXPECT_EQ(getStatistics(lib.hnd, 0x10001, &v), 0u);  // only the low 16 bits count
  // Selector 1 reads StatFrameDelivered, which is 0 because no frames have been acquired yet.
  // Selector 12 reads StatTimeElapsed, whose value is not fixed, so only the line's start is
  // checked.
  EXPECT_EQ(getStatistics(lib.hnd, 1, &v), 0u);
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(lib.log.has("(getFeature) StatFrameDelivered: 0"));
  EXPECT_EQ(getStatistics(lib.hnd, 12, &v), 0u);
  EXPECT_TRUE(lib.log.contains("(getFeature) StatTimeElapsed: "));
}

// With DeviceTemperatureSelector missing, both outputs receive the single DeviceTemperature
// reading and the call still answers success.
TEST(Temperature, ReadsBothSensorsAndToleratesAMissingSelector) {
  test::BenchOptions options;
  options.config.faults.missingFeatures = {"DeviceTemperatureSelector"};
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  double main = -1, sensor = -1;
  EXPECT_EQ(getCameraTemperature(lib.hnd, &main, &sensor), 0u);
  EXPECT_EQ(main, std::get<double>(lib.cameraFeature("DeviceTemperature")));
  EXPECT_EQ(sensor, main);
}

// Before open(), readRegister logs the address in decimal (0x16000 is 90112) and asks for an open
// camera. After open(), the simulated register at 0x16000 holds 7, and address 0x1 answers
// INTERNAL_ERROR.
TEST(Registers, ReadAndWriteThroughTheOpenCameraOnly) {
  LibraryOnBench lib;
  uint32_t value = 0;
  EXPECT_EQ(readRegister(lib.hnd, 0x16000, &value), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_TRUE(lib.log.has("ReadRegister: addr=90112"));
  EXPECT_TRUE(lib.log.has("Please open camera."));
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(readRegister(lib.hnd, 0x16000, &value), 0u);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(writeRegister(lib.hnd, 0x16104, 0xC09), 0u);
  EXPECT_EQ(readRegister(lib.hnd, 0x1, &value), VEDOZED_INTERNAL_ERROR);
  EXPECT_TRUE(lib.log.contains("Error! Unable to read register."));
}

TEST(Registers, TheLibrarysSerialBlockMatchesTheSimulatedCamera) {
  using S = zovo::sim::SerialRegisters;
  // Checked at compile time, so any mismatch stops the build. SUCCEED then gives the test a
  // recorded pass.
  static_assert(serial_reg::kInquiry == S::kInquiry && serial_reg::kMode == S::kMode &&
                serial_reg::kTxInquiry == S::kTxInquiry && serial_reg::kTxStatus == S::kTxStatus &&
                serial_reg::kTxControl == S::kTxControl && serial_reg::kTxLength == S::kTxLength &&
                serial_reg::kRxStatus == S::kRxStatus && serial_reg::kRxControl == S::kRxControl &&
                serial_reg::kRxLength == S::kRxLength && serial_reg::kTxBuffer == S::kTxMemory &&
                serial_reg::kRxBuffer == S::kRxMemory && serial_reg::kMode115200_8N1 == S::kMode115200_8N1);
  SUCCEED();
}

// cameraOpen leaves five entries. The two Gain writes add entries 5 and 6, the temperature read
// adds two selector writes ("Main", "Sensor") as entries 7 and 8, and framebuffer depth 1 adds
// PixelFormat "Mono12" as a String entry 9: ten in all.
TEST(FeatureHistory, RecordsEveryWriteAndReplaysItWithoutGrowing) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  // cameraOpen's own writes come first.
  EXPECT_EQ(historyNames(lib), (std::vector<std::string>{"ChunkModeActive", "GVSPPacketSize", "StreamBytesPerSecond",
                                                         "StreamFrameRateConstrain", "BandwidthControlMode"}));
  ASSERT_EQ(setGain(lib.hnd, 10.0), 0u);
  ASSERT_EQ(setGain(lib.hnd, 12.0), 0u);
  double t1, t2;
  ASSERT_EQ(getCameraTemperature(lib.hnd, &t1, &t2), 0u);
  ASSERT_EQ(setFramebufferDepth(lib.hnd, 1), 0u);
  const auto& h = lib.camera().featureHistory();
  ASSERT_EQ(h.size(), 10u);
  EXPECT_EQ(h[5].doubleValue, 10.0);
  EXPECT_EQ(h[6].doubleValue, 12.0);
  EXPECT_EQ(h[7].textValue, "Main");
  EXPECT_EQ(h[8].textValue, "Sensor");
  EXPECT_EQ(h[9].type, FeatureHistoryType::String);
  EXPECT_EQ(h[9].textValue, "Mono12");

  // The eleventh entry is Gain 3.0. Two replays leave the size at 11, so replayed writes are not
  // recorded again. The camera ends at 3.0, the value of the latest Gain entry, and each replayed
  // entry is logged with its type.
  ASSERT_EQ(setGain(lib.hnd, 3.0), 0u);
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(h.size(), 11u);
  EXPECT_EQ(std::get<double>(lib.cameraFeature("Gain")), 3.0);
  EXPECT_TRUE(lib.log.has("Type: bool   | Name: ChunkModeActive | Value: 1"));
  EXPECT_TRUE(lib.log.has("Type: int32  | Name: GVSPPacketSize | Value: 1500"));
  EXPECT_TRUE(lib.log.has("Type: string | Name: PixelFormat | Value: Mono12"));

  // h is a reference to the history, so it sees the reset empty it. A replay of the empty history
  // answers success.
  EXPECT_EQ(resetCameraParameterList(lib.hnd), 0u);
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
}

// Clearing the history after open() leaves exactly two entries, Gamma then Gain. The refused Gamma
// is not the last entry, yet the replay answers FEATURE_INVALID; Gain is still written and the
// history keeps both entries.
TEST(FeatureHistory, AReplayAnswersTheFailureOfAnyEntryNotOnlyTheLast) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(resetCameraParameterList(lib.hnd), 0u);
  ASSERT_EQ(setGamma(lib.hnd, 2.0), 0u);
  ASSERT_EQ(setGain(lib.hnd, 5.0), 0u);
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.refuseFeature("Gamma"); });
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), VEDOZED_FEATURE_INVALID);
  EXPECT_TRUE(lib.log.contains("Unable to set value of feature 'Gamma'."));
  EXPECT_EQ(lib.camera().featureHistory().size(), 2u);  // the refused entry stays
  EXPECT_EQ(std::get<double>(lib.cameraFeature("Gain")), 5.0);  // and the rest is still written
  // A write after the replay is recorded again.
  ASSERT_EQ(setGain(lib.hnd, 6.0), 0u);
  EXPECT_EQ(lib.camera().featureHistory().size(), 3u);
}

}  // namespace
}  // namespace vedozed
