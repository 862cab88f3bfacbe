// The 3-D page of the main window: the 3-D plant evaluation over the
// page's logic (main/plant3d.h).
#pragma once

#include <memory>

#include "main/ui/program_page.h"

class QDialog;
class QTableWidget;

namespace zovo {

class Plant3D;
struct Plant3DEnv;
class PresegForm;
class QtFileDialogs;

class Plant3DPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit Plant3DPage(Program& program, QWidget* parent = nullptr);
  /// With the logic's environment given (tests).
  Plant3DPage(Program& program, Plant3DEnv env, QWidget* parent = nullptr);
  ~Plant3DPage() override;
  QString title() const override { return "3-D"; }

  Plant3D& logic() const { return *logic_; }
  QTableWidget* leavesGrid() const { return grid_; }
  /// The presegmentation window (null until it was first shown).
  QDialog* presegmentationWindow() const;

 private:
  void build();
  void showLeaves();

  std::unique_ptr<QtFileDialogs> files_;
  std::unique_ptr<Plant3D> logic_;
  QTableWidget* grid_ = nullptr;
  PresegForm* preseg_ = nullptr;
};

}  // namespace zovo
