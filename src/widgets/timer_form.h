// TTimerForm: the message that closes itself after a time with its default
// answer, which every timed warning and note of the program uses.
#pragma once

#include <QMessageBox>
#include <QString>

namespace zovo {

class TTimerForm {
 public:
  /// Shows a modal message with the icon and buttons, centred on the screen,
  /// and answers the result of the button pressed (1 OK, 2 Cancel, 3 Abort,
  /// 4 Retry, 5 Ignore, 6 Yes, 7 No). After `CloseTime` ms it closes itself
  /// with `DefaultResult`, or as a plain close (2) when that is 0. Closing the
  /// window without a button answers 2. GUI thread.
  static int TimeMessage(const QString& Msg, QMessageBox::Icon DlgType, QMessageBox::StandardButtons Buttons,
                         int CloseTime, int DefaultResult, QWidget* parent = nullptr);

  /// The object name of its message box.
  static constexpr const char* kObjectName = "TimerForm";
};

/// The result code of a standard button (0 for buttons without one).
int modalResultOf(QMessageBox::StandardButton b);

}  // namespace zovo
