// What a run shows in its run-control window. The window implements it;
// tests record it. Every call comes on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "script/user_script.h"

namespace zovo {

struct ProgramNode;

class RunControlView {
 public:
  virtual ~RunControlView() = default;
  /// "Program Status": the lines of the program being run.
  virtual void showProgram(const std::vector<ListLine>& lines) = 0;
  /// Makes line i the only selected line (the line just executed).
  virtual void selectLine(int i) = 0;
  /// Replaces the text of line i (a block end's "; done: n").
  virtual void setLineText(int i, const std::string& text) = 0;
  /// The "Next: " label.
  virtual void setNextText(const std::string& text) = 0;
  /// The "Supervised Signal" field.
  virtual void setConditionSignal(const std::string& text) = 0;
  /// While a command runs the window is disabled; afterwards it is enabled
  /// and stay-on-top again, its buttons enabled.
  virtual void setCommandRunning(bool running) = 0;
  /// While a message shows: enabled, an ordinary window.
  virtual void setMessageMode() = 0;
  /// Selects the node of the program being run in the program tree.
  virtual void selectTreeNode(const ProgramNode* node) = 0;
  /// The run is over: the window goes.
  virtual void release() = 0;
};

}  // namespace zovo
