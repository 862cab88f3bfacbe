// TInfoBtnDialog: the one-button info box ("Info"), on top of the other
// windows and not modal; the camera search shows "Looking for Camera..." in it.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace zovo {

/// GUI thread.
class TInfoBtnDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TInfoBtnDialog(QWidget* parent = nullptr);

  /// The notice the button sends (the window's message); empty: none.
  void setMessage(std::function<void()> message) { message_ = std::move(message); }
  /// The result the button carries; with mrCancel (2) a click closes the box.
  int ButtonModalResult = 1;

  QLabel* Info = nullptr;
  QPushButton* Button = nullptr;

 private:
  void ButtonClick();
  std::function<void()> message_;
};

}  // namespace zovo
