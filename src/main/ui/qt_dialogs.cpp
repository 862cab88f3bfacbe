// The program's dialogs.
#include "main/ui/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/comment_dlg.h"
#include "widgets/info_btn_dialog.h"
#include "widgets/modal_result.h"
#include "widgets/timer_form.h"

namespace zovo {

namespace {

// Maps the program's message kinds onto Qt's box icons; Custom, and any value outside the listed
// cases, gets no icon.
QMessageBox::Icon iconOf(MsgType t) {
  switch (t) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Custom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// Adds one Qt button for each mb flag set in `b`; an empty set such as 0 still gives a box with
// OK, so the box can always be closed.
QMessageBox::StandardButtons buttonsOf(unsigned b) {
  QMessageBox::StandardButtons out;
  if (b & mbYes) out |= QMessageBox::Yes;
  if (b & mbNo) out |= QMessageBox::No;
  if (b & mbOK) out |= QMessageBox::Ok;
  if (b & mbCancel) out |= QMessageBox::Cancel;
  if (b & mbAbort) out |= QMessageBox::Abort;
  if (b & mbRetry) out |= QMessageBox::Retry;
  if (b & mbIgnore) out |= QMessageBox::Ignore;
  if (!out) out = QMessageBox::Ok;
  return out;
}

}  // namespace

QtDialogs::QtDialogs() = default;
QtDialogs::~QtDialogs() = default;

// The time-out and default result pass to TTimerForm unchanged, and this box alone gets no parent
// window.
int QtDialogs::timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult) {
  return TTimerForm::TimeMessage(QString::fromStdString(text), iconOf(type), buttonsOf(buttons), closeMs,
                                 defaultResult, nullptr);
}

int QtDialogs::messageDlg(const std::string& text, MsgType type, unsigned buttons) {
  // A modal box without time-out.
  return TTimerForm::TimeMessage(QString::fromStdString(text), iconOf(type), buttonsOf(buttons), 0, 0,
                                 parent_.data());
}

void QtDialogs::showMessage(const std::string& text) {
  TTimerForm::TimeMessage(QString::fromStdString(text), QMessageBox::NoIcon, QMessageBox::Ok, 0, 0, parent_.data());
}

void QtDialogs::infoShow(const std::string& text, const std::string& button) {
  // The info box is made on first use and reused after that; infoSetText and infoClose do nothing
  // until it exists.
  if (!info_) info_ = std::make_unique<TInfoBtnDialog>();
  info_->Info->setText(QString::fromStdString(text));
  info_->Button->setText(QString::fromStdString(button));
  // The button closes the box: for the camera search that is "View".
  info_->ButtonModalResult = mrCancel;
  // show() returns at once, so the caller goes on working and can change the text through
  // infoSetText while the box stays open.
  info_->show();
  info_->raise();
}

void QtDialogs::infoSetText(const std::string& text) {
  if (!info_) return;
  info_->Info->setText(QString::fromStdString(text));
  // repaint draws the new text at once rather than from the event loop, so it shows while the
  // caller still holds the GUI thread.
  info_->Info->repaint();
}

// False before the first infoShow and after infoClose has hidden the box.
bool QtDialogs::infoActive() const { return info_ && info_->isVisible(); }

void QtDialogs::infoClose() {
  if (info_) info_->hide();
}

void QtDialogs::textDialog(const std::string& caption, const std::vector<std::string>& lines) {
  // exec blocks until the dialog closes, and the dialog lives on the stack, so it is destroyed on
  // return.
  TCommentDlg dlg(parent_.data());
  dlg.setText(caption, lines);
  dlg.exec();
}

void QtDialogs::showException(const std::string& text) {
  QMessageBox::critical(parent_.data(), QApplication::applicationDisplayName(), QString::fromStdString(text));
}

void QtDialogs::beep() { QApplication::beep(); }

}  // namespace zovo
