// The AOI editor's questions answered by a test while it lives: a question
// without an answer is cancelled and shows nothing.
#pragma once

#include <filesystem>
#include <functional>

#include "main/aoi_editor.h"
#include "main/dialogs.h"

namespace zovo::test {

class AoiAnswers final : public AoiQuestions {
 public:
  explicit AoiAnswers(AoiEditor& editor) : editor_(editor) { editor_.setQuestions(this); }
  ~AoiAnswers() { editor_.setQuestions(nullptr); }
  AoiAnswers(const AoiAnswers&) = delete;
  AoiAnswers& operator=(const AoiAnswers&) = delete;

  std::function<int(ProfileEndpoints&)> onEndpoints;
  std::function<void(const TStrich&, const std::filesystem::path&)> onProfile;
  std::function<int(double&)> onArea;

  int aoiType(int) override { return -1; }
  void arrayGeometry() override {}
  int endpoints(ProfileEndpoints& v) override { return onEndpoints ? onEndpoints(v) : int(kResultCancel); }
  void showProfile(const TStrich& line, const std::filesystem::path& folder) override {
    if (onProfile) onProfile(line, folder);
  }
  int area(double& mm2) override { return onArea ? onArea(mm2) : int(kResultCancel); }

 private:
  AoiEditor& editor_;
};

}  // namespace zovo::test
