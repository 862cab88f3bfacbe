// Spin-edit handlers.
#include "widgets/spin_edit_handlers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QVariant>

#include <cmath>

#include "widgets/input_dlg.h"
#include "widgets/modal_result.h"

namespace zovo {

namespace {

// The spin keeps its filter under this property, so a second install finds the first one.
constexpr const char* kFilterProperty = "zovoSpinEditHandlers";

class SpinFilter : public QObject {
 public:
  // Parented to the spin, so the filter is deleted with it.
  SpinFilter(QSpinBox* spin, SpinValueDialog dialog) : QObject(spin), spin_(spin), dialog_(std::move(dialog)) {}
  void setDialog(SpinValueDialog dialog) { dialog_ = std::move(dialog); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      SpinEditDblClick();
      // Every double click is consumed, so neither the spin nor its edit sees it.
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // The keypad's "+" and "-" become the arrow keys, which step the spin.
      if (k->modifiers() & Qt::KeypadModifier) {
        int arrow = 0;
        if (k->key() == Qt::Key_Plus) arrow = Qt::Key_Up;
        if (k->key() == Qt::Key_Minus) arrow = Qt::Key_Down;
        if (arrow) {
          QKeyEvent press(QEvent::KeyPress, arrow, Qt::NoModifier);
          QKeyEvent release(QEvent::KeyRelease, arrow, Qt::NoModifier);
          // The generated keys carry no keypad modifier, so when they pass this filter on the
          // spin, it hands them on unchanged.
          QApplication::sendEvent(spin_, &press);
          QApplication::sendEvent(spin_, &release);
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void SpinEditDblClick() {
    std::optional<double> v;
    if (dialog_) {
      // Arguments in the order the callback declares: maximum, minimum, then value.
      v = dialog_(spin_->maximum(), spin_->minimum(), spin_->value());
    } else {
      TInputDlg dlg(spin_->window());
      dlg.init(wtt::Int, spin_->value(), spin_->minimum(), spin_->maximum(), "Set Value");
      // Only "OK" gives a value; "Exit" leaves the spin unchanged.
      if (dlg.exec() == mrOk) v = dlg.DblWert();
    }
    // Rounded to the nearest integer; QSpinBox::setValue then clamps it to the spin's range.
    if (v) spin_->setValue(int(std::nearbyint(*v)));
  }

  QSpinBox* spin_;
  SpinValueDialog dialog_;
};

}  // namespace

void installSpinEditHandlers(QSpinBox* spin, SpinValueDialog dialog) {
  // Once a spin edit: a second filter would open a second dialog.
  if (auto* old = spin->property(kFilterProperty).value<QObject*>()) {
    // An empty dialog keeps the one already installed.
    if (dialog) static_cast<SpinFilter*>(old)->setDialog(std::move(dialog));
    return;
  }
  auto* filter = new SpinFilter(spin, std::move(dialog));
  spin->setProperty(kFilterProperty, QVariant::fromValue(static_cast<QObject*>(filter)));
  spin->installEventFilter(filter);
  // The spin's line edit gets the same filter, because clicks and keys on the text go to the edit
  // first.
  if (auto* edit = spin->findChild<QLineEdit*>()) edit->installEventFilter(filter);
}

}  // namespace zovo
