// The AOI curve list.
#include "main/aoi_curve_list.h"

namespace zovo {

// Emptying the list sends one change notice, even when it was already empty.
void AoiCurveListModel::clear() {
  items_.clear();
  changed();
}

void AoiCurveListModel::addItem(const std::string& text) {
  items_.push_back({text, false});
  changed();
}

void AoiCurveListModel::deleteItem(int i) {
  // An index outside 0..itemCount()-1 is ignored and sends no change notice.
  if (i < 0 || i >= itemCount()) return;
  items_.erase(items_.begin() + i);
  changed();
}

bool AoiCurveListModel::selected(int i) const { return i >= 0 && i < itemCount() && items_[size_t(i)].selected; }

void AoiCurveListModel::setSelected(int i, bool on) {
  // Setting the selection an item already has sends no notice, so the list widget hears only of
  // real changes.
  if (i < 0 || i >= itemCount() || items_[size_t(i)].selected == on) return;
  items_[size_t(i)].selected = on;
  changed();
}

void AoiCurveListModel::click() {
  if (onClick) onClick();
}

}  // namespace zovo
