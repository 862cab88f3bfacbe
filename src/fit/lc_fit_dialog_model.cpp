// The light-curve fit dialog's contents.
#include "fit/lc_fit_dialog_model.h"

namespace zovo {

// Slot 0 holds an empty heading, so column numbers 1..9 index this array directly, as text() and
// setText() index their rows.
const std::array<const char*, LcFitDialogModel::kColumns + 1>& LcFitDialogModel::headings() {
  static const std::array<const char*, kColumns + 1> h = {
      "", "Ch2", "Ch3", "Ch4", "Ch5", "Blue", "Green", "Brown", "PE-Type", "Ch6"};
  return h;
}

LcFitDialogModel::LcFitDialogModel() {
  for (auto& row : cells_) row.fill("0");
}

}  // namespace zovo
