// The head's data folder below the program folder and its caption suffix.
#pragma once

#include <string>

#include "instrument/device_types.h"

namespace zovo {

/// "Data_TRILB", "Data_VOROZ", ... (TRILB's folder for every value above Ruvik).
std::string headDataFolder(TDarovHeadTyp head);
/// " (TRILB)", " (VOROZ)", ...; empty for values above Ruvik.
std::string headCaptionSuffix(TDarovHeadTyp head);

}  // namespace zovo
