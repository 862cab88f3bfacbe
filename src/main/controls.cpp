// The control states.
#include "main/controls.h"

#include <algorithm>
#include <utility>

namespace zovo {

void ControlState::setEnabled(bool on) {
  // Setting the value it already has returns here, so no listener runs for it.
  if (enabled_ == on) return;
  enabled_ = on;
  changed();
}

void ControlState::setVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  changed();
}

int ControlState::addListener(Listener listener) {
  const int id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ControlState::removeListener(int id) { listeners_.erase(id); }

void ControlState::changed() {
  // A listener may remove itself (a widget going away): walk a copy of the ids.
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const auto& [id, l] : listeners_) ids.push_back(id);
  // Each id is looked up again, so a listener removed by an earlier one is skipped; one added
  // during the walk waits for the next change.
  for (int id : ids) {
    auto it = listeners_.find(id);
    if (it != listeners_.end() && it->second) it->second();
  }
}

void Toggle::setChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  changed();
  // The views are told first, so `onClick` already sees them showing the new state; setting the
  // same value runs neither.
  if (onClick) onClick();
}

void Action::click() {
  if (enabled() && onClick) onClick();
}

// A starting index outside the items leaves -1, as for an empty list.
Choice::Choice(std::vector<std::string> items, int index) : items_(std::move(items)), index_(-1) {
  if (index >= 0 && index < int(items_.size())) index_ = index;
}

void Choice::setItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // Only the number is checked: index 1 over {a, b} stays 1 after {x, y}, now pointing at y.
  if (index_ >= int(items_.size())) index_ = -1;
  changed();
}

void Choice::removeItem(const std::string& text) {
  auto it = std::find(items_.begin(), items_.end(), text);
  if (it == items_.end()) return;
  const int i = int(it - items_.begin());
  items_.erase(it);
  // Only the first match goes. For items {a, b, c} with c chosen (2), removing b gives index 1,
  // still on c.
  if (index_ == i)
    index_ = -1;
  else if (index_ > i)
    --index_;
  changed();
}

std::string Choice::text() const { return index_ >= 0 ? items_[size_t(index_)] : std::string(); }

void Choice::setIndex(int index) {
  // An out-of-range index becomes -1 before the comparison, so setIndex(7) while nothing is chosen
  // changes nothing and tells nobody.
  if (index < 0 || index >= int(items_.size())) index = -1;
  if (index == index_) return;
  index_ = index;
  changed();
  if (onChange) onChange();
}

void Choice::setIndexQuietly(int index) {
  // The handler is taken out for the call and put back afterwards; the views are still told.
  auto handler = std::exchange(onChange, nullptr);
  setIndex(index);
  onChange = std::move(handler);
}

void Choice::setText(const std::string& text) {
  auto it = std::find(items_.begin(), items_.end(), text);
  setIndex(it == items_.end() ? -1 : int(it - items_.begin()));
}

void TextField::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  changed();
  if (onChange) onChange();
}

void SpinValue::setValue(int v) {
  // The upper limit is never below the lower one: limits 10 and 5 keep every value at 10; limits
  // 0..21 turn 30 into 21.
  v = std::clamp(v, min_, std::max(min_, max_));
  if (v == value_) return;
  value_ = v;
  changed();
  if (onChange) onChange();
}

void SpinValue::setLimits(int minimum, int maximum) {
  min_ = minimum;
  max_ = maximum;
  // The views are told of the new limits even when the value stays; `onChange` runs only if the
  // value has to move into them.
  changed();
  setValue(value_);
}

void SpinValue::setStep(int step) {
  // Steps below 1 are ignored, so the arrows always move by at least one.
  if (step < 1 || step == step_) return;
  step_ = step;
  changed();
}

void TimerState::setInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  changed();
}

}  // namespace zovo
