// A stand-in 3-D evaluation server: it records every call in order, answers
// the leaves it was given and throws from the operation it is told to fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/plant3d_server.h"

namespace zovo::test {

// A fake evaluation server that shares one FakeServerState with every parameters, evaluation and
// result object it makes, through a shared_ptr. All of those objects append to the same ordered
// calls list and read the same scripted answers. Each recorded operation goes through
// FakeServerState::call, so setting failOn makes the matching operation throw wherever it comes
// from. A FakeResult copies its leaf and result counts when it is made but reads area and sphere
// from the state live. A FakeLeafObject refers straight into the leaves vector, so it stays valid
// only while that vector is not resized.
struct FakeLeaf {
  int32_t part = 1;
  double red = 10, green = 20, blue = 30;
  double area = 100, angle = 45;
  double nx = 0, ny = 0, nz = 2;
  double cx = 0, cy = 0, cz = 0;
};

/// What the fake answers and records; shared by its objects.
struct FakeServerState {
  std::vector<std::string> calls;
  /// An operation of this name throws EEvaluationError.
  std::string failOn;
  std::vector<FakeLeaf> leaves;
  int32_t numberOfLeaves = 0, numberOfResults = 0;
  double plantArea = 1234.56, sphereRadius = 42.25;
  double sphereX = 0, sphereY = 0, sphereZ = 5;
  /// What a segmentation answers.
  int32_t segmentedLeaves = 0, segmentedResults = 0;

  void call(const std::string& what) {
    calls.push_back(what);
    // Prefix match on the recorded text: failOn "leaf" fails "leaf 0" and "leaf 7", and "set"
    // fails every parameter setter. An empty failOn never throws. The call is pushed before the
    // throw, so a failed operation still shows in calls.
    if (!failOn.empty() && what.rfind(failOn, 0) == 0) throw EEvaluationError("fake failure in " + what);
  }
};

class FakeResult : public IEvaluationResult {
 public:
  FakeResult(std::shared_ptr<FakeServerState> s, int32_t leaves, int32_t results)
      : s_(std::move(s)), leaves_(leaves), results_(results) {}
  int32_t numberOfLeaves() const override { return leaves_; }
  void setNumberOfLeaves(int32_t n) override { leaves_ = n; }
  double plantArea() const override { return s_->plantArea; }
  double sphereRadius() const override { return s_->sphereRadius; }
  double sphereCenterX() const override { return s_->sphereX; }
  double sphereCenterY() const override { return s_->sphereY; }
  double sphereCenterZ() const override { return s_->sphereZ; }
  int32_t numberOfResults() const override { return results_; }
  void setNumberOfResults(int32_t n) override { results_ = n; }

 private:
  std::shared_ptr<FakeServerState> s_;
  int32_t leaves_, results_;
};

class FakeLeafObject : public IEvaluationLeaf {
 public:
  // Keeps a reference to the state's FakeLeaf, so setRed, setGreen and setBlue write back into
  // FakeServerState::leaves, where the test can read them.
  explicit FakeLeafObject(FakeLeaf& l) : l_(l) {}
  int32_t partNumber() const override { return l_.part; }
  double red() const override { return l_.red; }
  double green() const override { return l_.green; }
  double blue() const override { return l_.blue; }
  void setRed(double v) override { l_.red = v; }
  void setGreen(double v) override { l_.green = v; }
  void setBlue(double v) override { l_.blue = v; }
  double area() const override { return l_.area; }
  double angle() const override { return l_.angle; }
  double normalX() const override { return l_.nx; }
  double normalY() const override { return l_.ny; }
  double normalZ() const override { return l_.nz; }
  double centerX() const override { return l_.cx; }
  double centerY() const override { return l_.cy; }
  double centerZ() const override { return l_.cz; }

 private:
  FakeLeaf& l_;
};

class FakeParameters : public IEvaluationParameters {
 public:
  explicit FakeParameters(std::shared_ptr<FakeServerState> s) : s_(std::move(s)) {}
  void setDataDirectory(const std::string& f) override { s_->call("setDataDirectory " + f); }
  void setResultDirectory(const std::string& f) override { s_->call("setResultDirectory " + f); }
  void setConfigurationFile(const std::string& f) override { s_->call("setConfigurationFile " + f); }
  void setOption(int32_t o) override { s_->call("setOption " + std::to_string(o)); }
  // int() truncates toward zero: setMinLeafArea(12.9) records "setMinLeafArea 12", and so do the
  // other two double setters.
  void setMinLeafArea(double a) override { s_->call("setMinLeafArea " + std::to_string(int(a))); }
  void setMaxLeafArea(double a) override { s_->call("setMaxLeafArea " + std::to_string(int(a))); }
  void setMaskThreshold(double t) override { s_->call("setMaskThreshold " + std::to_string(int(t))); }

 private:
  std::shared_ptr<FakeServerState> s_;
};

class FakeEvaluation : public IEvaluation {
 public:
  explicit FakeEvaluation(std::shared_ptr<FakeServerState> s) : s_(std::move(s)) {}
  // Pushed directly instead of through call, so the release is recorded even when failOn matches
  // it, and a destructor never throws.
  ~FakeEvaluation() override { s_->calls.push_back("releaseEvaluation"); }
  void loadCalibration(const std::string& f) override { s_->call("loadCalibration " + f); }
  std::shared_ptr<IEvaluationResult> evaluate(IEvaluationParameters&) override {
    s_->call("evaluate");
    // Copies numberOfLeaves and numberOfResults as they are at this call; changing them in the
    // state later does not reach this result.
    return std::make_shared<FakeResult>(s_, s_->numberOfLeaves, s_->numberOfResults);
  }
  void updateModel(IEvaluationParameters&) override { s_->call("updateModel"); }
  std::shared_ptr<IEvaluationResult> segment(IEvaluationParameters&) override {
    s_->call("segment");
    // Answers with the segmentation counts, not numberOfLeaves and numberOfResults, so a test can
    // tell a segmentation from an evaluation.
    return std::make_shared<FakeResult>(s_, s_->segmentedLeaves, s_->segmentedResults);
  }
  std::shared_ptr<IEvaluationLeaf> leaf(int32_t index) override {
    s_->call("leaf " + std::to_string(index));
    // Recorded before the check, so an index of -1 or leaves.size() appears in calls as "leaf -1"
    // or "leaf N" and then throws.
    if (index < 0 || size_t(index) >= s_->leaves.size()) throw EEvaluationError("no such leaf");
    return std::make_shared<FakeLeafObject>(s_->leaves[size_t(index)]);
  }

 private:
  std::shared_ptr<FakeServerState> s_;
};

class FakeEvaluationServer : public EvaluationServer {
 public:
  std::unique_ptr<IEvaluationParameters> createParameters() override {
    state->call("createParameters");
    return std::make_unique<FakeParameters>(state);
  }
  std::unique_ptr<IEvaluation> createEvaluation() override {
    state->call("createEvaluation");
    return std::make_unique<FakeEvaluation>(state);
  }
  // Public and made with the server, so a test can set answers and failOn before the first call
  // and read calls afterwards.
  std::shared_ptr<FakeServerState> state = std::make_shared<FakeServerState>();
};

}  // namespace zovo::test
