// The feature history: every feature value written successfully, in order,
// for the replay after a reconnection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vedozed {

enum class FeatureHistoryType : int32_t { Bool = 0, Int32 = 1, Int64 = 2, Double = 3, String = 4 };

/// One write. Only the value field that `type` names is meaningful.
struct FeatureHistoryEntry {
  std::string name;
  bool boolValue = false;
  std::string textValue;
  double doubleValue = 0.0;
  int64_t int64Value = 0;
  int32_t int32Value = 0;
  FeatureHistoryType type = FeatureHistoryType::Bool;
};

using FeatureHistory = std::vector<FeatureHistoryEntry>;

/// The replay's log line of an entry ("Type: double | Name: Gain | Value: 10.000000"),
/// or "ERROR! Invalid FeatureHistoryType detected" for an unknown type.
std::string featureHistoryLine(const FeatureHistoryEntry& entry);

}  // namespace vedozed
