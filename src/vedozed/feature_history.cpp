// The feature history: every feature value written successfully, in order,
// for the replay after a reconnection.
#include "vedozed/feature_history.h"

#include "platform/text_format.h"

namespace vedozed {

// Builds one replay log line from the type prefix, the name and the value as text.
std::string featureHistoryLine(const FeatureHistoryEntry& e) {
  const char* type = nullptr;
  std::string value;
  switch (e.type) {
    case FeatureHistoryType::Bool:
      type = "Type: bool   | Name: ";
      // A bool is written as the single character '1' or '0'.
      value = e.boolValue ? '1' : '0';
      break;
    case FeatureHistoryType::Int32:
      type = "Type: int32  | Name: ";
      value = std::to_string(e.int32Value);
      break;
    case FeatureHistoryType::Int64:
      type = "Type: int64  | Name: ";
      value = std::to_string(e.int64Value);
      break;
    case FeatureHistoryType::Double:
      type = "Type: double | Name: ";
      // "%f" gives six decimals: 10 becomes "10.000000".
      value = zovo::formatC("%f", e.doubleValue);
      break;
    case FeatureHistoryType::String:
      type = "Type: string | Name: ";
      value = e.textValue;
      break;
  }
  // type stays null only when e.type matches no case, for example a FeatureHistoryType cast from
  // 7.
  if (!type) return "ERROR! Invalid FeatureHistoryType detected";
  return type + e.name + " | Value: " + value;
}

}  // namespace vedozed
