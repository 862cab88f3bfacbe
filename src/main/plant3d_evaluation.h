// The client of the 3-D evaluation server: computes the plant model of a
// 3-D data folder, updates it and segments it into leaves. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "main/plant3d_server.h"

namespace zovo {

class Clock;
class Dialogs;

/// What the client shows and waits with.
struct Plant3DEvaluationEnv {
  Dialogs* dialogs = nullptr;
  Clock* clock = nullptr;
  /// Lets the window repaint before a wait (may be empty).
  std::function<void()> processMessages;
};

class TPlant3D_Evaluation {
 public:
  static constexpr double kDefaultMaskThreshold = 500;
  /// How long a notice of the client stays (ms).
  static constexpr int kNoticeMs = 1500;

  /// Makes the parameter object and hands it the configuration file
  /// `theFileDir`/"IniFile.ini" and the mask threshold 500. Throws what the
  /// server throws.
  TPlant3D_Evaluation(EvaluationServer& server, Plant3DEvaluationEnv env, std::filesystem::path theFileDir,
                      std::filesystem::path theCalibFile);
  ~TPlant3D_Evaluation();
  TPlant3D_Evaluation(const TPlant3D_Evaluation&) = delete;
  TPlant3D_Evaluation& operator=(const TPlant3D_Evaluation&) = delete;

  /// Computes a new model of `dataDir` ("realcolor.tif" becomes the
  /// "color.tif" handed to the server). A failure of the server shows
  /// "External exception!" and keeps the model as it was; a missing
  /// "realcolor.tif" throws the copy's file error.
  void calcModel(const std::filesystem::path& dataDir, double maskTh, double amin, double amax);
  /// Recomputes the model; without one shows "Please evaluate first.".
  void updateModel(const std::filesystem::path& dataDir);
  /// Segments the model with new area limits; the result's leaf and result
  /// counts follow the new segmentation.
  void updateSegmentation(const std::filesystem::path& dataDir, double amin, double amax);

  /// A model exists: Eval and EvalResult are valid.
  bool calculated = false;
  bool calibfile_loaded = false;
  std::filesystem::path CalibFile, ConfigDir;
  std::unique_ptr<IEvaluation> Eval;
  std::shared_ptr<IEvaluationResult> EvalResult;

 private:
  void setDataFolder(const std::filesystem::path& dataDir);
  void notice(const std::string& text);
  bool needModel();

  EvaluationServer& server_;
  Plant3DEvaluationEnv env_;
  std::unique_ptr<IEvaluationParameters> EvalPar;
};

/// Copies `from` over `to`; throws std::filesystem::filesystem_error when
/// the source is missing or the copy fails.
void copy3DFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zovo
