// A camera feature, addressed by its standard name ("Gain", "ExposureTimeAbs", ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// One feature of an opened camera. Values pass in the camera's own unit.
/// A call with a type that does not fit the feature answers kWrongFeatureType;
/// a value the camera does not take answers kInvalidValue; a write the camera
/// refuses in its current state (for example a size while streaming) answers
/// kInvalidAccess; a feature of a camera that is closed or gone answers
/// kNotOpened. Any thread; each call is atomic.
class Feature {
 public:
  virtual ~Feature() = default;

  virtual ErrorCode getName(std::string& name) const = 0;
  virtual ErrorCode getType(FeatureType& type) const = 0;

  /// Writes: a bool feature takes bool; an integer feature int32 or int64; a
  /// float feature double; an enumeration the entry's symbolic name, a string
  /// feature any text.
  virtual ErrorCode setValue(bool value) = 0;
  virtual ErrorCode setValue(int32_t value) = 0;
  virtual ErrorCode setValue(int64_t value) = 0;
  virtual ErrorCode setValue(double value) = 0;
  virtual ErrorCode setValue(const char* value) = 0;

  /// Reads: bool, integer (int64), float (double), enumeration or string (text).
  virtual ErrorCode getValue(bool& value) const = 0;
  virtual ErrorCode getValue(int64_t& value) const = 0;
  virtual ErrorCode getValue(double& value) const = 0;
  virtual ErrorCode getValue(std::string& value) const = 0;

  /// Range of an integer or float feature.
  virtual ErrorCode getRange(int64_t& minimum, int64_t& maximum) const = 0;
  virtual ErrorCode getRange(double& minimum, double& maximum) const = 0;
  /// The symbolic names of an enumeration's entries.
  virtual ErrorCode getEntries(std::vector<std::string>& entries) const = 0;

  /// Runs a command feature; `isCommandDone` tells when it has finished.
  virtual ErrorCode runCommand() = 0;
  virtual ErrorCode isCommandDone(bool& done) const = 0;
};

}  // namespace zovo::sdk
