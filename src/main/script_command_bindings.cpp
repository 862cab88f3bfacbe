// What script commands act on in the main window.
#include "main/script_command_bindings.h"

#include <array>
#include <filesystem>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "main/program_context.h"
#include "platform/encoding.h"

namespace zovo {

namespace {

/// The script commands that load a file by its name without extension,
/// and the extensions their loaders try.
struct LoadCommand {
  // The script line's prefix, compared exactly, including the trailing " = ".
  const char* keyword;
  // The noun that names the missing file in the message.
  const char* what;
  // Tried in order; a null entry is an empty slot and is skipped.
  std::array<const char*, 2> extensions;
};
// Only these two keywords are checked; nothingToLoad returns an empty string for any other
// keyword.
constexpr std::array<LoadCommand, 2> kLoadCommands{{
    {"Load Vuv File = ", "record file", {".vuv", ".xzvk"}},
    {"Load Par File = ", "PAR table", {".par", nullptr}},
}};

}  // namespace

// A lost camera outranks whatever reason the state holds. An empty reason falls back to a generic
// text, so the result is never empty.
std::string measureHeldWhy(const ProgramContext& run) {
  // A camera that is away holds it whatever held it before.
  const TDCAMCamera* cam = run.camera();
  if (cam && cam->cameraLost()) return kCameraLostWarning;
  const std::string& why = run.state().measureHeld;
  return why.empty() ? std::string("Measure is disabled") : why;
}

// Example: keyword "Load Par File = " and file "D:\data\x", with no "D:\data\x.par", gives: No PAR
// table "x.par" to load. For a record file the two names are joined, as in "x.vuv" or "x.xzvk".
std::string nothingToLoad(const std::string& keyword, const std::string& file) {
  for (const LoadCommand& c : kLoadCommands) {
    if (keyword != c.keyword) continue;
    std::string tried;
    // With the error_code overload, a path that cannot be examined does not throw; is_regular_file
    // then returns false, and the file counts as absent.
    std::error_code ec;
    for (const char* ext : c.extensions) {
      if (!ext) continue;
      // The first extension whose file exists ends the search with an empty string, meaning there
      // is something to load.
      if (std::filesystem::is_regular_file(file + ext, ec)) return {};
      // Only the file name, without its folder, appears in the message; its bytes are taken as
      // cp1252 and converted to UTF-8.
      const std::string shown = cp1252ToUtf8(std::filesystem::path(file + ext).filename().string());
      tried += (tried.empty() ? "\"" : " or \"") + shown + "\"";
    }
    return std::string("No ") + c.what + " " + tried + " to load";
  }
  return {};
}

// Reports, in this order, every member checked below that is a null pointer or an empty
// std::function. measureHeld, measureComesBack, recordsHeld, controlsHeld and tellLine are not
// among them.
std::vector<std::string> ScriptCommandBindings::unbound() const {
  std::vector<std::string> out;
  // The parameter is a plain bool, so the pointers convert to it implicitly.
  auto check = [&](bool bound, const char* name) {
    if (!bound) out.push_back(name);
  };
  check(gain, "gain");
  check(Damping, "Damping");
  check(ML_Intens, "ML_Intens");
  check(AL_intens, "AL_intens");
  check(AL_dauer, "AL_dauer");
  check(SP_Intens, "SP_Intens");
  check(SP_dauer, "SP_dauer");
  check(UserTime, "UserTime");
  check(measure, "measure");
  check(ML_Button, "ML_Button");
  check(AL_Button, "AL_Button");
  check(FR_Button, "FR_Button");
  check(UTimer_aktiv, "UTimer_aktiv");
  check(showOverlay, "showOverlay");
  check(HomogenAOIs, "HomogenAOIs");
  check(DetectbyFo1, "DetectbyFo1");
  check(IC_autoLight, "IC_autoLight");
  check(UtimerAktor, "UtimerAktor");
  check(Frequency, "Frequency");
  check(Frameselect, "Frameselect");
  check(NewRecordButton, "NewRecordButton");
  check(Fm_Button, "Fm_Button");
  check(SP_Button, "SP_Button");
  check(RptCommentQC, "RptCommentQC");
  // std::function's operator bool is explicit, so each procedure needs the bool() cast to reach
  // the lambda.
  check(bool(FtfromScript), "FtfromScript");
  check(bool(LoadParfileFromScript), "LoadParfileFromScript");
  check(bool(LoadFromScript), "LoadFromScript");
  check(bool(SaveFromScript), "SaveFromScript");
  check(bool(SaveNIRfromScript), "SaveNIRfromScript");
  check(bool(Export2TiffFromScript), "Export2TiffFromScript");
  check(bool(Export2CSVFromScript), "Export2CSVFromScript");
  check(bool(Exportall2CSVFromScript), "Exportall2CSVFromScript");
  check(bool(SaveTiffFromScript), "SaveTiffFromScript");
  check(bool(SaveJpegFromScript), "SaveJpegFromScript");
  check(bool(setFmFactorFromScript), "setFmFactorFromScript");
  check(bool(WMMeasureAbs), "WMMeasureAbs");
  check(bool(WMStartLightCurve), "WMStartLightCurve");
  check(bool(WMStartInductionCurve), "WMStartInductionCurve");
  check(bool(WMStopInductionCurve), "WMStopInductionCurve");
  check(bool(inductionCurveRunning), "inductionCurveRunning");
  check(bool(getFilename), "getFilename");
  check(bool(refreshMeasureCaption), "refreshMeasureCaption");
  check(bool(recordForScript), "recordForScript");
  return out;
}

}  // namespace zovo
