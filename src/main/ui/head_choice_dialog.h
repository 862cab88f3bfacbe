// The measuring-head choice "Select Unit" (`THeadDlg`) as a window: the
// heads of "Measuring Head" the controller can carry, the head of the last
// run preselected, "OK"; the colour of the ZUZE heads and the kind of the
// RUVIK heads asked in a small "Select" window on the way. Closing the window
// in any way sets the head that is chosen then. GUI thread.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/head_choice.h"

class QRadioButton;

namespace zovo {

class TVovozuzi;

/// A modal choice of one of `items` (radio buttons) with "OK".
class SelectDialog : public QDialog {
  Q_OBJECT
 public:
  SelectDialog(const QString& caption, const QString& group, const std::vector<std::string>& items, int preselected,
               QWidget* parent = nullptr);
  /// The item chosen (the preselected one until the user picks another).
  int chosen() const;
  void setChosen(int i);
  QRadioButton* item(int i) const { return items_.at(size_t(i)); }

 private:
  std::vector<QRadioButton*> items_;
};

/// "Select Unit": the choice is prepared from the device and the ".cfg",
/// shown modally, and applied when it closes (the further questions shown
/// as "Select" windows), then written to the ".cfg".
void chooseHeadByDialog(TVovozuzi& device, const std::filesystem::path& cfgFile, QWidget* parent = nullptr);
/// The head was chosen elsewhere (an automation client named it): the open
/// windows of chooseHeadByDialog close, and it returns without setting or
/// writing a head.
void closeHeadChoice();

}  // namespace zovo
