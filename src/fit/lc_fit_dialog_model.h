// What the "Light Curve Fit" dialog shows and answers, without the widgets:
// alpha, ETRmax and Ik per channel column, and the export request.
#pragma once

#include <array>
#include <string>

namespace zovo {

class LcFitDialogModel {
 public:
  static constexpr int kColumns = 9;
  enum Row { kAlpha = 0, kETRmax = 1, kIk = 2 };

  /// Column headings in column order 1..9: "Ch2".."Ch5", "Blue", "Green",
  /// "Brown", "PE-Type", "Ch6".
  static const std::array<const char*, kColumns + 1>& headings();

  LcFitDialogModel();

  /// Text of a result field (row, column 1..9); every field starts as "0".
  const std::string& text(Row row, int column) const { return cells_[size_t(row)][size_t(column)]; }
  void setText(Row row, int column, std::string value) { cells_[size_t(row)][size_t(column)] = std::move(value); }

  /// The dialog is shown: the export request is cleared.
  void formShow() { exportRequested_ = false; }
  /// The export button: the request is set (the dialog then closes).
  void exportClicked() { exportRequested_ = true; }
  bool exportRequested() const { return exportRequested_; }

 private:
  std::array<std::array<std::string, kColumns + 1>, 3> cells_;
  bool exportRequested_ = false;
};

}  // namespace zovo
