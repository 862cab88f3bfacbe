// Data folders and caption suffixes by measuring head.
#include "main/program_paths.h"

namespace zovo {

// Heads that share data go to one folder: both VOROZ kinds to "Data_VOROZ", the three FENN heads
// to "Data_ZUZE".
std::string headDataFolder(TDarovHeadTyp head) {
  switch (head) {
    case VOROZ:
    case VOROZ_RIZOV: return "Data_VOROZ";
    case RODUD: return "Data_RODUD";
    case VEDA: return "Data_VEDA";
    case REVA: return "Data_REVA";
    case FENNred:
    case FENNblue:
    case FENNkuehl: return "Data_ZUZE";
    case RGBhead: return "Data_RGB";
    case Ruvik: return "Data_Ruvik";
    // TRILB has no case of its own and lands here, as does any unlisted value.
    default: return "Data_TRILB";
  }
}

std::string headCaptionSuffix(TDarovHeadTyp head) {
  switch (head) {
    case TRILB: return " (TRILB)";
    case VOROZ: return " (VOROZ)";
    case VOROZ_RIZOV: return " (VOROZ_RIZOV)";
    case RODUD: return " (RODUD)";
    case VEDA: return " (VEDA)";
    case REVA: return " (REVA)";
    case FENNred:
    case FENNblue:
    // The FENN heads are captioned as ZUZE, matching their shared folder.
    case FENNkuehl: return " (ZUZE)";
    case RGBhead: return " (RGB)";
    case Ruvik: return " (Ruvik)";
    // Unlisted values leave the caption without a suffix.
    default: return "";
  }
}

}  // namespace zovo
