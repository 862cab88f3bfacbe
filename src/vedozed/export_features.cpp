// Exports of camera features, registers and the feature history.
#include <string>

#include "platform/text_format.h"
#include "vedozed/export_guard.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

namespace {

// Turns a camera call's outcome into an export result: 0 on success, otherwise the flags that
// toApiErrorFlags derives from the camera's errorWord(). The failure paths below call it with
// false right after the failing camera call, so the flags describe that call.
uint64_t answer(const VimbaCamera& c, bool ok) { return ok ? 0 : toApiErrorFlags(c.errorWord()); }

// Picks which end of the range that getFeatureRange reports is handed out by rangeExport.
enum class Bound { Min, Max };

// The minimum or maximum export of a ranged double feature.
uint64_t rangeExport(const char* exportName, VedozedHandle hnd, const char* feature, double* value, Bound bound,
                     std::source_location where = std::source_location::current()) {
  // The default `where` is evaluated at the call site, so exception lines name the line of the
  // exported function that called this helper. runExport adds the handle mutex and the camera-lost
  // test around the work.
  return runExport(
      exportName, hnd, kMutexAndLostTest,
      [&](ImplementationVedozed& h) -> uint64_t {
        // A null output pointer is answered before the camera is touched.
        if (!value) return api::kParameterInvalid;
        double min = 0, max = 0;
        // Both ends come from one range read. On failure *value is not written, and the camera's
        // error flags are returned.
        if (!h.camera.getFeatureRange(feature, min, max)) return answer(h.camera, false);
        *value = bound == Bound::Min ? min : max;
        return 0;
      },
      where);
}

// The get export of a double feature.
uint64_t getExport(const char* exportName, VedozedHandle hnd, const char* feature, double* value,
                   std::source_location where = std::source_location::current()) {
  return runExport(
      exportName, hnd, kMutexAndLostTest,
      [&](ImplementationVedozed& h) -> uint64_t {
        if (!value) return api::kParameterInvalid;
        // Passes *value straight to the camera and returns 0 or the camera's error flags.
        return answer(h.camera, h.camera.getFeature(feature, *value));
      },
      where);
}

// The set export of a double feature: "<logText><value with six decimals>", then the write.
uint64_t setExport(const char* exportName, VedozedHandle hnd, const char* logText, const char* feature, double value,
                   std::source_location where = std::source_location::current()) {
  return runExport(
      exportName, hnd, kMutexAndLostTest,
      [&](ImplementationVedozed& h) -> uint64_t {
        // The log line is written before the write, so it appears even when the write fails. "%f"
        // gives six decimals: setGain with 10.5 logs "(setFeature) Gain: 10.500000".
        logMsg(logText + zovo::formatC("%f", value));
        return answer(h.camera, h.camera.setFeature(feature, value));
      },
      where);
}

// The "Ethernet test, then a 64-bit read" exports, writing the low 32 bits.
template <class Read>
uint64_t ethernetReadExport(const char* exportName, VedozedHandle hnd, int32_t* out, Read read,
                            std::source_location where = std::source_location::current()) {
  // Used for the values that the camera reports as 64-bit integers but the export hands out as
  // int32.
  return runExport(
      exportName, hnd, kMutexAndLostTest,
      [&](ImplementationVedozed& h) -> uint64_t {
        if (!out) return api::kParameterInvalid;
        // The Ethernet test must pass before the read is tried. When it fails, the read is skipped
        // and the camera's error flags are returned.
        if (!h.camera.ethernetTest()) return answer(h.camera, false);
        int64_t value = 0;
        // On success the value is cut to its low 32 bits through uint32_t. For example,
        // 0x1000005DC becomes 1500.
        if (!read(h.camera, value)) return answer(h.camera, false);
        *out = static_cast<int32_t>(static_cast<uint32_t>(value));
        return 0;
      },
      where);
}

}  // namespace

extern "C" {

// Each Gain, Gamma, ExposureTimeAbs and BlackLevel export passes its own name, used in the call
// line and in exception lines, and the feature name on to the shared helpers.
uint64_t getGainMinValue(VedozedHandle hnd, double* value) {
  return rangeExport("getGainMinValue", hnd, "Gain", value, Bound::Min);
}
uint64_t getGainMaxValue(VedozedHandle hnd, double* value) {
  return rangeExport("getGainMaxValue", hnd, "Gain", value, Bound::Max);
}
uint64_t getGain(VedozedHandle hnd, double* value) { return getExport("getGain", hnd, "Gain", value); }
uint64_t setGain(VedozedHandle hnd, double value) {
  return setExport("setGain", hnd, "(setFeature) Gain: ", "Gain", value);
}

uint64_t getGammaMinValue(VedozedHandle hnd, double* value) {
  return rangeExport("getGammaMinValue", hnd, "Gamma", value, Bound::Min);
}
uint64_t getGammaMaxValue(VedozedHandle hnd, double* value) {
  return rangeExport("getGammaMaxValue", hnd, "Gamma", value, Bound::Max);
}
uint64_t getGamma(VedozedHandle hnd, double* value) { return getExport("getGamma", hnd, "Gamma", value); }
uint64_t setGamma(VedozedHandle hnd, double value) {
  return setExport("setGamma", hnd, "(setFeature) Gamma: ", "Gamma", value);
}

uint64_t getExposureMinValue(VedozedHandle hnd, double* value) {
  return rangeExport("getExposureMinValue", hnd, "ExposureTimeAbs", value, Bound::Min);
}
uint64_t getExposureMaxValue(VedozedHandle hnd, double* value) {
  return rangeExport("getExposureMaxValue", hnd, "ExposureTimeAbs", value, Bound::Max);
}
uint64_t getExposure(VedozedHandle hnd, double* value) {
  return getExport("getExposure", hnd, "ExposureTimeAbs", value);
}
uint64_t setExposure(VedozedHandle hnd, double value) {
  return setExport("setExposure", hnd, "(setFeature) ExposureTimeAbs: ", "ExposureTimeAbs", value);
}

uint64_t getBlackLevelMinValue(VedozedHandle hnd, double* value) {
  return rangeExport("getBlackLevelMinValue", hnd, "BlackLevel", value, Bound::Min);
}
uint64_t getBlackLevelMaxValue(VedozedHandle hnd, double* value) {
  return rangeExport("getBlackLevelMaxValue", hnd, "BlackLevel", value, Bound::Max);
}
uint64_t getBlackLevel(VedozedHandle hnd, double* value) {
  return getExport("getBlackLevel", hnd, "BlackLevel", value);
}
uint64_t setBlackLevel(VedozedHandle hnd, double value) {
  return setExport("setBlackLevel", hnd, "(setFeature) BlackLevel: ", "BlackLevel", value);
}

// Unlike the other setters, this one logs with the prefix "setTriggerDelay: " instead of
// "(setFeature) ...".
uint64_t setTriggerDelay(VedozedHandle hnd, double delay) {
  return setExport("setTriggerDelay", hnd, "setTriggerDelay: ", "TriggerDelayAbs", delay);
}

// The maximum comes from reading the value of AcquisitionFrameRateLimit, not from the range of a
// feature.
uint64_t getFramerateMaxValue(VedozedHandle hnd, double* value) {
  return getExport("getFramerateMaxValue", hnd, "AcquisitionFrameRateLimit", value);
}

uint64_t setFramerate(VedozedHandle hnd, double framesPerSecond) {
  // Answers 0 whenever the handle and camera-lost checks pass. No result of setFramerate is passed
  // on.
  return runExport("setFramerate", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    h.camera.setFramerate(framesPerSecond);
    return 0;
  });
}

uint64_t setTrigger(VedozedHandle hnd, bool on) {
  return runExport("setTrigger", hnd, kMutexAndLostTest,
                   [&](ImplementationVedozed& h) { return answer(h.camera, h.camera.setTriggerOnOff(on)); });
}

uint64_t setNIRMode(VedozedHandle hnd, int32_t mode) {
  return runExport("setNIRMode", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    // The mode is used as an index into these values: 0 is "Off", 1 is "On_HighQuality", 2 is
    // "On_Fast".
    static const char* const kModes[] = {"Off", "On_HighQuality", "On_Fast"};
    // This check guards the array index. A mode of 3 or -1 answers kFunctionNotSupported and
    // nothing is written.
    if (mode < 0 || mode > 2) return api::kFunctionNotSupported;
    logMsg(std::string("(setFeature) NirMode: ") + kModes[mode]);
    return answer(h.camera, h.camera.setFeature("NirMode", kModes[mode]));
  });
}

uint64_t setImageSize(VedozedHandle hnd, int32_t offsetX, int32_t offsetY, int32_t width, int32_t height) {
  return runExport("setImageSize", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    // Both writes are always attempted, size first and then offset. Their flags are OR'ed, so a
    // failure in either one shows in the result.
    const uint64_t size = answer(h.camera, h.camera.setImageSize(width, height));
    const uint64_t offset = answer(h.camera, h.camera.setImageOffset(offsetX, offsetY));
    return size | offset;
  });
}

uint64_t getImageSizeMax(VedozedHandle hnd, int32_t* width, int32_t* height) {
  return runExport("getImageSizeMax", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    // Both outputs are checked before the camera is read.
    if (!width || !height) return api::kParameterInvalid;
    int64_t w = 0, hgt = 0;
    if (!h.camera.getImageSizeRange(w, hgt)) return answer(h.camera, false);
    // Negative sizes are rejected before the narrowing casts below, which keep the low 32 bits of
    // each value.
    if (w < 0 || hgt < 0) {
      logMsg("Error! getImageSizeRange(w, h) returned negative values.");
      return api::kInternalError;
    }
    *width = static_cast<int32_t>(static_cast<uint32_t>(w));
    *height = static_cast<int32_t>(static_cast<uint32_t>(hgt));
    return 0;
  });
}

uint64_t setImageBinning(VedozedHandle hnd, int32_t horizontal, int32_t vertical) {
  return runExport("setImageBinning", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) {
    return answer(h.camera, h.camera.setImageBinning(horizontal, vertical));
  });
}

uint64_t setPacketSize(VedozedHandle hnd, int32_t bytes) {
  return runExport("setPacketSize", hnd, kMutexAndLostTest,
                   [&](ImplementationVedozed& h) { return answer(h.camera, h.camera.setPacketSize(bytes)); });
}

// Reads the current GVSPPacketSize. getMaxPacketSize reads the upper end of its range and discards
// the lower end.
uint64_t getPacketSize(VedozedHandle hnd, int32_t* bytes) {
  return ethernetReadExport("getPacketSize", hnd, bytes,
                            [](VimbaCamera& c, int64_t& v) { return c.getFeature("GVSPPacketSize", v); });
}

uint64_t getMaxPacketSize(VedozedHandle hnd, int32_t* bytes) {
  return ethernetReadExport("getMaxPacketSize", hnd, bytes, [](VimbaCamera& c, int64_t& v) {
    int64_t min = 0;
    return c.getFeatureRange("GVSPPacketSize", min, v);
  });
}

uint64_t setMaxPacketSize(VedozedHandle hnd) {
  return runExport("setMaxPacketSize", hnd, kMutexAndLostTest,
                   [&](ImplementationVedozed& h) { return answer(h.camera, h.camera.adjustPacketSize(5000.0f)); });
}

uint64_t setStreamBytesPerSecond(VedozedHandle hnd, int32_t bytesPerSecond) {
  return runExport("setStreamBytesPerSecond", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) {
    return answer(h.camera, h.camera.setStreamBytesPerSecond(bytesPerSecond));
  });
}

uint64_t getMaxStreamBytesPerSecond(VedozedHandle hnd, int32_t* bytesPerSecond) {
  return ethernetReadExport("getMaxStreamBytesPerSecond", hnd, bytesPerSecond, [](VimbaCamera& c, int64_t& v) {
    int64_t min = 0;
    return c.getFeatureRange("StreamBytesPerSecond", min, v);
  });
}

uint64_t getStatistics(VedozedHandle hnd, int32_t selector, double* value) {
  return runExport("getStatistics", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    if (!value) return api::kParameterInvalid;
    // Only the low 16 bits of the selector are kept and then read as int16_t. For example, 0x10005
    // becomes 5 and 0xFFFF becomes -1.
    return answer(h.camera, h.camera.getStatistic(static_cast<int16_t>(selector & 0xFFFF), *value));
  });
}

uint64_t getCameraTemperature(VedozedHandle hnd, double* mainTemperature, double* sensorTemperature) {
  return runExport("getCameraTemperature", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    // Both outputs are set to 0.0 first, so they hold 0.0 unless getTemperatures writes them.
    if (!mainTemperature || !sensorTemperature) return api::kParameterInvalid;
    *mainTemperature = 0.0;
    *sensorTemperature = 0.0;
    return answer(h.camera, h.camera.getTemperatures(*mainTemperature, *sensorTemperature));
  });
}

uint64_t readRegister(VedozedHandle hnd, uint32_t address, uint32_t* value) {
  return runExport("readRegister", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    if (!value) return api::kParameterInvalid;
    uint64_t v = 0;
    // The register is read into 64 bits. Only its low 32 bits are returned through *value.
    if (!h.camera.ReadRegister(address, v)) return answer(h.camera, false);
    *value = static_cast<uint32_t>(v);
    return 0;
  });
}

uint64_t writeRegister(VedozedHandle hnd, uint32_t address, uint32_t value) {
  return runExport("writeRegister", hnd, kMutexAndLostTest,
                   [&](ImplementationVedozed& h) { return answer(h.camera, h.camera.WriteRegister(address, value)); });
}

uint64_t reinitializeCameraParameters(VedozedHandle hnd) {
  // kMutexOnly skips the camera-lost test, so the feature history can be replayed while the camera
  // is marked lost.
  return runExport("reinitializeCameraParameters", hnd, kMutexOnly,
                   [&](ImplementationVedozed& h) { return answer(h.camera, h.camera.applyFeatureHistory()); });
}

uint64_t resetCameraParameterList(VedozedHandle hnd) {
  // Clears the history that reinitializeCameraParameters replays. It answers 0 unless an exception
  // occurs.
  return runExport("resetCameraParameterList", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    h.camera.resetFeatureHistory();
    return 0;
  });
}

}  // extern "C"
