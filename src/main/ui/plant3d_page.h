// The 3-D page of the main window: the 3-D plant evaluation over the
// page's logic (main/plant3d.h).
#pragma once

#include <functional>
#include <memory>

#include "main/ui/program_page.h"

class QDialog;
class QTableWidget;

namespace zovo {

class FileDialogs;
class ImageViews;
class Plant3D;
class PresegForm;
class QtFileDialogs;

class Plant3DPage : public ProgramPage {
  Q_OBJECT

 public:
  /// Builds the page's logic over the page's file dialogs.
  using LogicMaker = std::function<std::unique_ptr<Plant3D>(FileDialogs& fileDialogs)>;

  /// Over the logic `makeLogic` builds (the pages' composition, or a test
  /// with the logic's environment of its own).
  Plant3DPage(ProgramContext& run, ImageViews& views, const LogicMaker& makeLogic, QWidget* parent = nullptr);
  ~Plant3DPage() override;
  QString title() const override { return "3-D"; }

  Plant3D& logic() const { return *logic_; }
  QTableWidget* leavesGrid() const { return grid_; }
  /// The presegmentation window (null until it was first shown).
  QDialog* presegmentationWindow() const;

 private:
  void build();
  void showLeaves();

  ImageViews& views_;
  std::unique_ptr<QtFileDialogs> files_;
  std::unique_ptr<Plant3D> logic_;
  QTableWidget* grid_ = nullptr;
  PresegForm* preseg_ = nullptr;
};

}  // namespace zovo
