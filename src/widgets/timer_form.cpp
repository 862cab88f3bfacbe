// TTimerForm.
#include "widgets/timer_form.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "widgets/modal_result.h"

namespace zovo {

// A button without a modal result gives mrNone.
int modalResultOf(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    default: return mrNone;
  }
}

int TTimerForm::TimeMessage(const QString& Msg, QMessageBox::Icon DlgType, QMessageBox::StandardButtons Buttons,
                            int CloseTime, int DefaultResult, QWidget* parent) {
  QString title;
  switch (DlgType) {
    case QMessageBox::Warning: title = "Warning"; break;
    case QMessageBox::Critical: title = "Error"; break;
    case QMessageBox::Information: title = "Information"; break;
    case QMessageBox::Question: title = "Confirm"; break;
    default: title = QGuiApplication::applicationDisplayName(); break;
  }
  QMessageBox box(DlgType, title, Msg, Buttons, parent);
  box.setObjectName(kObjectName);
  // Stays mrCancel unless a button click or the timeout sets it.
  int result = mrCancel;
  QObject::connect(&box, &QMessageBox::buttonClicked,
                   [&](QAbstractButton* b) { result = modalResultOf(box.standardButton(b)); });
  QTimer timer;
  timer.setSingleShot(true);
  // On timeout the answer is DefaultResult, or mrCancel when DefaultResult is 0; the box is the
  // timer's context.
  QObject::connect(&timer, &QTimer::timeout, &box, [&] {
    result = DefaultResult != 0 ? DefaultResult : int(mrCancel);
    // The code exec returns is ignored; the answer is carried by result.
    box.done(0);
  });
  // With CloseTime 0 or below, no timer runs and the box waits for a click.
  if (CloseTime > 0) timer.start(CloseTime);
  if (!parent)
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      // Sized first, so rect() has the box's final size when it is centred.
      box.adjustSize();
      box.move(s->availableGeometry().center() - box.rect().center());
    }
  box.exec();
  // A box closed by a click stops the countdown here.
  timer.stop();
  return result;
}

}  // namespace zovo
