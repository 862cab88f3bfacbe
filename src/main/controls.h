// The state of the main window's controls as the program logic sees it:
// check boxes, choices, text fields, number fields and timers. The logic
// sets and reads them; the Qt window binds its widgets to them, and tests
// read them without any widget.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zovo {

/// What every control has: enabled and visible, and the views that follow
/// it. A setter that changes nothing tells nobody. GUI thread.
class ControlState {
 public:
  using Listener = std::function<void()>;

  ControlState() = default;
  virtual ~ControlState() = default;
  ControlState(const ControlState&) = delete;
  ControlState& operator=(const ControlState&) = delete;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool visible() const { return visible_; }
  void setVisible(bool on);

  /// A view that follows every change (a widget binding); answers an id for
  /// removeListener.
  int addListener(Listener listener);
  void removeListener(int id);

 protected:
  /// Tells the views.
  void changed();

 private:
  bool enabled_ = true;
  bool visible_ = true;
  int nextId_ = 1;
  std::map<int, Listener> listeners_;
};

/// A check box or a menu item with a check mark. Setting `checked` to a new
/// value runs `onClick`, whether the user or the program set it, as the
/// window's check boxes do.
class Toggle : public ControlState {
 public:
  explicit Toggle(bool checked = false) : checked_(checked) {}
  bool checked() const { return checked_; }
  void setChecked(bool on);
  /// The handler of the box (set by the logic that owns it).
  std::function<void()> onClick;

 private:
  bool checked_;
};

/// A button or a menu item without a state of its own.
class Action : public ControlState {
 public:
  /// Runs `onClick` when the control is enabled.
  void click();
  std::function<void()> onClick;
};

/// A list to choose from (drop-down list or radio group): its items and the
/// chosen index (-1: none). Setting a new index runs `onChange`.
class Choice : public ControlState {
 public:
  explicit Choice(std::vector<std::string> items = {}, int index = -1);
  const std::vector<std::string>& items() const { return items_; }
  /// Replaces the items; the index stays where it still points at an item,
  /// else becomes -1. Runs no handler.
  void setItems(std::vector<std::string> items);
  /// Removes the item with that text (nothing when absent); the index keeps
  /// its item, or becomes -1 when that item went. Runs no handler.
  void removeItem(const std::string& text);
  int index() const { return index_; }
  /// The text of the chosen item, empty for none.
  std::string text() const;
  /// Indexes outside the items become -1.
  void setIndex(int index);
  /// Sets the index as code sets it in the window, without `onChange`.
  void setIndexQuietly(int index);
  /// Chooses the item with that text (-1 when absent).
  void setText(const std::string& text);
  std::function<void()> onChange;

 private:
  std::vector<std::string> items_;
  int index_;
};

/// A text shown by the window (a label or a read-only field) or edited in it.
class TextField : public ControlState {
 public:
  explicit TextField(std::string text = {}) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  std::function<void()> onChange;

 private:
  std::string text_;
};

/// A spin edit: an integer within limits. Values outside are kept at the
/// nearer limit; a new value runs `onChange`.
class SpinValue : public ControlState {
 public:
  SpinValue(int value, int minimum, int maximum) : value_(value), min_(minimum), max_(maximum) {}
  int value() const { return value_; }
  void setValue(int v);
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  /// New limits; the value is brought inside them (running onChange when it
  /// moves).
  void setLimits(int minimum, int maximum);
  /// The step of the spin edit's arrows (1 at start).
  int step() const { return step_; }
  void setStep(int step);
  std::function<void()> onChange;

 private:
  int value_, min_, max_;
  int step_ = 1;
};

/// A timer of the main window: interval and running state; the window runs a
/// real timer while `enabled`, tests call `fire`. Every timer starts stopped.
class TimerState : public ControlState {
 public:
  explicit TimerState(int intervalMs) : interval_(intervalMs) { setEnabled(false); }
  int interval() const { return interval_; }
  void setInterval(int ms);
  /// One tick (the window's timer calls it; tests too).
  void fire() {
    if (onTimer) onTimer();
  }
  std::function<void()> onTimer;

 private:
  int interval_;
};

}  // namespace zovo
