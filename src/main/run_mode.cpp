// Names of the run modes.
#include "main/run_mode.h"

namespace zovo {

// Gives each run mode a short lower-case name for messages; Rejected is named "rejected
// controller".
std::string_view runModeName(RunMode m) {
  switch (m) {
    case RunMode::Measuring: return "measuring";
    case RunMode::Offline: return "offline";
    case RunMode::Rejected: return "rejected controller";
    case RunMode::Demo: return "demo";
    case RunMode::View: return "view";
  }
  // Reached only by a value outside the five enumerators, such as one cast from an integer.
  return "?";
}

}  // namespace zovo
