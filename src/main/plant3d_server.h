// The 3-D evaluation server as the program sees it: a parameter object, an
// evaluation object that computes and segments the plant model, its result
// and one result object per leaf. The server is an outside component; these
// interfaces are what the program relies on. Every operation reports a
// failure by throwing (any std::exception). Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace zovo {

/// A failure inside the evaluation server.
class EEvaluationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The parameters of an evaluation: write operations only.
class IEvaluationParameters {
 public:
  virtual ~IEvaluationParameters() = default;
  /// The data folder, through its two operations (both are set, with the
  /// same folder).
  virtual void setDataDirectory(const std::string& folder) = 0;
  virtual void setResultDirectory(const std::string& folder) = 0;
  /// The server's configuration file ("IniFile.ini").
  virtual void setConfigurationFile(const std::string& file) = 0;
  virtual void setOption(int32_t option) = 0;
  virtual void setMinLeafArea(double area) = 0;
  virtual void setMaxLeafArea(double area) = 0;
  virtual void setMaskThreshold(double threshold) = 0;
};

/// The result of an evaluation or a segmentation.
class IEvaluationResult {
 public:
  virtual ~IEvaluationResult() = default;
  virtual int32_t numberOfLeaves() const = 0;
  virtual void setNumberOfLeaves(int32_t n) = 0;
  virtual double plantArea() const = 0;
  virtual double sphereRadius() const = 0;
  virtual double sphereCenterX() const = 0;
  virtual double sphereCenterY() const = 0;
  virtual double sphereCenterZ() const = 0;
  virtual int32_t numberOfResults() const = 0;
  virtual void setNumberOfResults(int32_t n) = 0;
};

/// One leaf of the segmented model.
class IEvaluationLeaf {
 public:
  virtual ~IEvaluationLeaf() = default;
  virtual int32_t partNumber() const = 0;
  virtual double red() const = 0;
  virtual double green() const = 0;
  virtual double blue() const = 0;
  virtual void setRed(double v) = 0;
  virtual void setGreen(double v) = 0;
  virtual void setBlue(double v) = 0;
  virtual double area() const = 0;
  virtual double angle() const = 0;
  virtual double normalX() const = 0;
  virtual double normalY() const = 0;
  virtual double normalZ() const = 0;
  virtual double centerX() const = 0;
  virtual double centerY() const = 0;
  virtual double centerZ() const = 0;
};

/// The evaluation object of one model.
class IEvaluation {
 public:
  virtual ~IEvaluation() = default;
  virtual void loadCalibration(const std::string& file) = 0;
  /// Computes the model from the data folder of `params`.
  virtual std::shared_ptr<IEvaluationResult> evaluate(IEvaluationParameters& params) = 0;
  /// Recomputes the model (a new colour image).
  virtual void updateModel(IEvaluationParameters& params) = 0;
  /// Segments the model again with the area limits of `params`.
  virtual std::shared_ptr<IEvaluationResult> segment(IEvaluationParameters& params) = 0;
  /// Leaf `index` (from 0) of the last result.
  virtual std::shared_ptr<IEvaluationLeaf> leaf(int32_t index) = 0;
};

/// The server: makes the parameter and evaluation objects.
class EvaluationServer {
 public:
  virtual ~EvaluationServer() = default;
  virtual std::unique_ptr<IEvaluationParameters> createParameters() = 0;
  virtual std::unique_ptr<IEvaluation> createEvaluation() = 0;
};

/// The server library's file name in the program's library folder, and the
/// function it exports: `EvaluationServer* zovo_create_evaluation_server()`
/// (the caller owns the object; built with the program's compiler).
inline constexpr const char* kEvaluationServerLibrary = "libEvaluationModule.so";
inline constexpr const char* kEvaluationServerFactory = "zovo_create_evaluation_server";

}  // namespace zovo
