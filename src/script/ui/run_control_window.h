// The run-control window "Script Program Control": the program tree, the
// lines of the program being run, the supervised signal, the countdown and
// the Reset, Continue, Break, Stop and Skip buttons.
#pragma once

#include <QWidget>

#include <functional>
#include <map>

#include "script/run_control.h"
#include "script/script_actions.h"

class QLabel;
class QListWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zovo {

class ProgramTree;

/// GUI thread. Made for one run; release() hides it and deletes it later.
class RunControlWindow : public QWidget, public RunControlView {
  Q_OBJECT

 public:
  /// Takes the tree's nodes (fully expanded, root selected); the buttons
  /// and closing the window call `onAction`.
  RunControlWindow(const ProgramTree& tree, const std::string& caption, std::function<void(RunAction)> onAction,
                   QWidget* parent = nullptr);

  void showProgram(const std::vector<ListLine>& lines) override;
  void selectLine(int i) override;
  void setLineText(int i, const std::string& text) override;
  void setNextText(const std::string& text) override;
  void setConditionSignal(const std::string& text) override;
  void setCommandRunning(bool running) override;
  void setMessageMode() override;
  void selectTreeNode(const ProgramNode* node) override;
  void release() override;

  QTreeWidget* ScriptTreeView = nullptr;
  QListWidget* ProgContListBox = nullptr;
  QLabel* DoubleValueStaticText = nullptr;
  QLabel* NextLabel = nullptr;
  QWidget* ButtonPanel = nullptr;
  QToolButton* ResetButton = nullptr;
  QToolButton* ContinueButton = nullptr;
  QToolButton* BreakButton = nullptr;
  QToolButton* StopButton = nullptr;
  QToolButton* SkipButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void addNode(const ProgramNode& node, QTreeWidgetItem* parent);
  void press(QToolButton* b, RunAction a);
  void setStayOnTop(bool on);

  std::function<void(RunAction)> onAction_;
  std::map<const ProgramNode*, QTreeWidgetItem*> items_;
  bool released_ = false;
};

}  // namespace zovo
