// Tests read or answer the program's modal windows as they show: a hook per
// window class, run by an event filter of the test's application at the
// window's show event (inside its exec), on the GUI thread.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

#include "support/qt_app.h"
#include "widgets/timer_form.h"

namespace zovo::test {

namespace detail {

template <class W>
class ShownFilter : public QObject {
 public:
  explicit ShownFilter(QString name) : name_(std::move(name)) {}
  std::function<void(W&)> hook;

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || !hook) return false;
    W* w = qobject_cast<W*>(o);
    if (!w || (!name_.isEmpty() && w->objectName() != name_)) return false;
    const std::function<void(W&)> h = hook;  // the hook may replace itself
    h(*w);
    return false;
  }

 private:
  QString name_;
};

template <class W>
ShownFilter<W>& shownFilter(const char* name) {
  static ShownFilter<W>* filter = [name] {
    auto* f = new ShownFilter<W>(QString::fromLatin1(name));
    qtApp().installEventFilter(f);
    return f;
  }();
  return *filter;
}

}  // namespace detail

/// Runs with each window of class W as it shows (empty: nothing).
template <class W>
std::function<void(W&)>& dialogShown() {
  return detail::shownFilter<W>("").hook;
}

/// Runs with each timed message (TTimerForm::TimeMessage) as it shows.
inline std::function<void(QMessageBox&)>& timedMessageShown() {
  return detail::shownFilter<QMessageBox>(TTimerForm::kObjectName).hook;
}

}  // namespace zovo::test
