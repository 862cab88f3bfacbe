// The client of the 3-D evaluation server.
#include "main/plant3d_evaluation.h"

#include <exception>

#include "main/dialogs.h"
#include "platform/clock.h"

namespace zovo {

namespace {

// Shown as the notice whenever a std::exception escapes the parameter setup, the evaluation, the
// model update or the segmentation; the operation then ends without rethrowing.
constexpr const char* kExternalException = "External exception!";
constexpr const char* kEvaluateFirst = "Please evaluate first.";

/// The info box for the time of one operation of the client.
class InfoBox {
 public:
  // Shows the box and pumps messages so it is painted before the long server call; the destructor
  // closes it at scope exit, early returns and exceptions included. Unset dialogs or message pumps
  // are skipped.
  InfoBox(Plant3DEvaluationEnv& env, const std::string& text) : env_(env) {
    if (env_.dialogs) env_.dialogs->infoShow(text, "OK");
    if (env_.processMessages) env_.processMessages();
  }
  ~InfoBox() {
    if (env_.dialogs) env_.dialogs->infoClose();
  }
  InfoBox(const InfoBox&) = delete;
  InfoBox& operator=(const InfoBox&) = delete;

 private:
  Plant3DEvaluationEnv& env_;
};

}  // namespace

// Overwrites an existing target; copy_file's errors, such as a missing source, throw to the
// caller.
void copy3DFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TPlant3D_Evaluation::TPlant3D_Evaluation(EvaluationServer& server, Plant3DEvaluationEnv env,
                                         std::filesystem::path theFileDir, std::filesystem::path theCalibFile)
    : CalibFile(std::move(theCalibFile)), ConfigDir(std::move(theFileDir)), server_(server), env_(std::move(env)) {
  // Paths and the mask threshold are set at once, so the parameters are usable before the first
  // calcModel.
  EvalPar = server_.createParameters();
  EvalPar->setConfigurationFile((ConfigDir / "IniFile.ini").string());
  EvalPar->setMaskThreshold(kDefaultMaskThreshold);
}

TPlant3D_Evaluation::~TPlant3D_Evaluation() = default;

// The sleep keeps the text readable before the surrounding InfoBox closes the box.
void TPlant3D_Evaluation::notice(const std::string& text) {
  if (env_.dialogs) env_.dialogs->infoSetText(text);
  if (env_.processMessages) env_.processMessages();
  if (env_.clock) env_.clock->sleepMs(kNoticeMs);
}

// Data and results share one folder, so the server writes its output beside its input.
void TPlant3D_Evaluation::setDataFolder(const std::filesystem::path& dataDir) {
  EvalPar->setDataDirectory(dataDir.string());
  EvalPar->setResultDirectory(dataDir.string());
}

// True only after a calcModel whose evaluation gave a result; otherwise the user is told to
// evaluate first.
bool TPlant3D_Evaluation::needModel() {
  if (calculated && Eval && EvalResult) return true;
  notice(kEvaluateFirst);
  return false;
}

void TPlant3D_Evaluation::calcModel(const std::filesystem::path& dataDir, double maskTh, double amin, double amax) {
  InfoBox box(env_, "Calculating 3D model...");
  try {
    EvalPar->setConfigurationFile((ConfigDir / "IniFile.ini").string());
    setDataFolder(dataDir);
  } catch (const std::exception&) {
    notice(kExternalException);
    return;
  }
  // The colour image the server reads; a missing source is the copy's error.
  copy3DFile(dataDir / "realcolor.tif", dataDir / "color.tif");
  try {
    EvalPar->setOption(0);
    EvalPar->setMaskThreshold(maskTh);
    EvalPar->setMinLeafArea(amin);
    EvalPar->setMaxLeafArea(amax);
    // The old model stays until the new one exists, so a failure leaves the
    // client as it was.
    std::unique_ptr<IEvaluation> eval = server_.createEvaluation();
    eval->loadCalibration(CalibFile.string());
    // Set as soon as the calibration loads, even if the evaluation after it fails.
    calibfile_loaded = true;
    std::shared_ptr<IEvaluationResult> result = eval->evaluate(*EvalPar);
    if (!result) throw EEvaluationError("The evaluation gave no result");
    EvalResult = std::move(result);
    Eval = std::move(eval);
    calculated = true;
  } catch (const std::exception&) {
    notice(kExternalException);
    return;
  }
  std::error_code ec;
  // The error_code overload makes an unreadable path count as absent instead of throwing; the copy
  // itself can still throw.
  if (std::filesystem::exists(dataDir / "Reconstruction_triangulized_color.ply", ec))
    copy3DFile(dataDir / "Reconstruction_triangulized_color.ply", dataDir / "Reconstruction_triangulized_realcolor.ply");
}

void TPlant3D_Evaluation::updateModel(const std::filesystem::path& dataDir) {
  InfoBox box(env_, "Updating 3D model...");
  if (!needModel()) return;
  try {
    setDataFolder(dataDir);
    EvalPar->setOption(0);
    // Reuses the thresholds and leaf-area limits left in EvalPar by the last calcModel or
    // updateSegmentation.
    Eval->updateModel(*EvalPar);
  } catch (const std::exception&) {
    notice(kExternalException);
  }
}

void TPlant3D_Evaluation::updateSegmentation(const std::filesystem::path& dataDir, double amin, double amax) {
  InfoBox box(env_, "Updating segmentation ...");
  if (!needModel()) return;
  try {
    setDataFolder(dataDir);
    EvalPar->setOption(0);
    EvalPar->setMinLeafArea(amin);
    EvalPar->setMaxLeafArea(amax);
    std::shared_ptr<IEvaluationResult> segmented = Eval->segment(*EvalPar);
    if (!segmented) throw EEvaluationError("The segmentation gave no result");
    const int32_t leaves = segmented->numberOfLeaves();
    const int32_t results = segmented->numberOfResults();
    // Only the two counts are taken from the segmentation; everything else in EvalResult stays
    // from the last calcModel.
    EvalResult->setNumberOfLeaves(leaves);
    EvalResult->setNumberOfResults(results);
  } catch (const std::exception&) {
    notice(kExternalException);
  }
}

}  // namespace zovo
