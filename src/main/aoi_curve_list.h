// The AOI curve list of the curve chooser as the record set sees it: one item
// per AOI with its selection. The window's list widget follows it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/main_window_links.h"

namespace zovo {

/// GUI thread.
class AoiCurveListModel final : public AoiCurveList {
 public:
  void clear() override;
  void addItem(const std::string& text) override;
  void deleteItem(int i) override;
  int itemCount() const override { return int(items_.size()); }
  bool selected(int i) const override;
  void setSelected(int i, bool on) override;
  /// Runs `onClick` (the main window's notice that the AOI list changed).
  void click() override;

  const std::string& itemText(int i) const { return items_.at(size_t(i)).text; }
  std::function<void()> onClick;
  /// Runs after every change of the items or the selection (the list widget).
  std::function<void()> onChange;

 private:
  struct Item {
    std::string text;
    bool selected = false;
  };
  void changed() {
    if (onChange) onChange();
  }
  std::vector<Item> items_;
};

}  // namespace zovo
