// The main-window controls a script command acts on: spin edits, check boxes
// and menu check items, combo boxes and radio groups, buttons and the record
// comment edit. The program implements them over its widgets; tests give
// fakes. Every call comes on the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zovo {

/// What a script line is told when the work it started ends after the line's
/// own call (a record the program makes): why it made nothing, empty when it
/// did what it was to do. Called once, on the GUI thread.
using LineEnded = std::function<void(const std::string& why)>;

/// A spin edit with its limits.
class SpinControl {
 public:
  virtual ~SpinControl() = default;
  virtual int value() const = 0;
  /// Sets the value as a user change would: the control clamps it to its
  /// limits, then its change handler runs.
  virtual void setValue(int v) = 0;
  virtual int minValue() const = 0;
  virtual int maxValue() const = 0;
  virtual bool enabled() const = 0;
  /// The text the control shows.
  virtual std::string text() const = 0;
  /// Why the program holds the disabled control, in the words a refused
  /// line names; empty where it says nothing (a line that would change it
  /// then passes over it).
  virtual std::string disabledWhy() const { return {}; }
};

/// A check box or a checkable menu item.
class CheckControl {
 public:
  virtual ~CheckControl() = default;
  virtual bool checked() const = 0;
  /// Sets the check. A check box runs its click handler when the state
  /// changes; a menu item runs no handler.
  virtual void setChecked(bool on) = 0;
  /// Runs the click handler as a call of the program, not as a user click:
  /// a menu item's handler applies the item's check without toggling it.
  virtual void runClickHandler() = 0;
  virtual bool enabled() const = 0;
  virtual std::string caption() const = 0;
  /// Why the program holds the disabled control; empty where it says
  /// nothing (a line that would change it then passes over it, as the
  /// window's disabled box takes no click).
  virtual std::string disabledWhy() const { return {}; }
};

/// A combo box (drop-down list) or a radio group.
class ChoiceControl {
 public:
  virtual ~ChoiceControl() = default;
  virtual std::vector<std::string> items() const = 0;
  virtual int itemIndex() const = 0;
  /// Selects an item as a user choice would: the control's change and click
  /// handlers run (a radio group also takes the focus when it can).
  virtual void setItemIndex(int i) = 0;
  virtual bool enabled() const = 0;
  /// Why the program holds the disabled control (see SpinControl).
  virtual std::string disabledWhy() const { return {}; }
};

/// A push button.
class ButtonControl {
 public:
  virtual ~ButtonControl() = default;
  virtual bool enabled() const = 0;
  virtual bool visible() const = 0;
  /// Clicks the button: its click handler runs.
  virtual void click() = 0;
  /// Why the program holds the disabled button, in the words a refused line
  /// names (a record button while Measure is off); empty where it says
  /// nothing (a line that would click it then passes over it, as the
  /// window's disabled button takes no click).
  virtual std::string disabledWhy() const { return {}; }
  /// Clicks it for a line of a run, which waits for what the click starts
  /// (a record): `ended` once that has ended. A button whose work ends with
  /// its click calls it at once (the default).
  virtual void clickAwaited(const LineEnded& ended) {
    click();
    ended({});
  }
};

/// A one-line text edit.
class TextEditControl {
 public:
  virtual ~TextEditControl() = default;
  virtual bool enabled() const = 0;
  virtual std::string text() const = 0;
  /// Sets the text as the user's, marks the edit modified and runs its
  /// change handler.
  virtual void setText(const std::string& t) = 0;
  /// Why the program holds the disabled edit (see SpinControl).
  virtual std::string disabledWhy() const { return {}; }
};

}  // namespace zovo
