// Widget bindings.
#include "main/ui/control_binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "widgets/spin_edit_handlers.h"

namespace zovo {

namespace {

// Follows the state while both live: the listener goes when the widget does.
template <typename W, typename F>
void follow(W* w, ControlState& s, F apply) {
  // Applies the state once now, then on each state change. The QPointer skips calls once the
  // widget is gone. The listener is removed when the widget is destroyed, so `s` must outlive `w`.
  apply();
  QPointer<W> guard(w);
  const int id = s.addListener([guard, apply] {
    if (guard) apply();
  });
  QObject::connect(w, &QObject::destroyed, [&s, id] { s.removeListener(id); });
}

}  // namespace

void bindState(QWidget* w, ControlState& s) {
  follow(w, s, [w, &s] {
    w->setEnabled(s.enabled());
    // A widget on a page that is not shown keeps its own visibility flag.
    w->setVisible(s.visible());
  });
}

// Listens to both states with one apply: the widget is enabled only when both states are enabled,
// and its visibility comes from `s` alone.
void bindState(QWidget* w, ControlState& s, ControlState& gate) {
  const auto apply = [w, &s, &gate] {
    w->setEnabled(s.enabled() && gate.enabled());
    w->setVisible(s.visible());
  };
  follow(w, s, apply);
  follow(w, gate, apply);
}

// The QSignalBlocker stops setChecked from emitting toggled, so a state change is not written back
// into `t`. Only user toggles reach t.setChecked.
void bindToggle(QAbstractButton* b, Toggle& t) {
  b->setCheckable(true);
  follow(b, t, [b, &t] {
    const QSignalBlocker block(b);
    b->setChecked(t.checked());
    b->setEnabled(t.enabled());
    b->setVisible(t.visible());
  });
  QObject::connect(b, &QAbstractButton::toggled, b, [&t](bool on) { t.setChecked(on); });
}

// Same as the button version. The guard is checked inside apply, since the listener can outlive
// the action until its destroyed signal runs.
void bindToggle(QAction* a, Toggle& t) {
  a->setCheckable(true);
  QPointer<QAction> guard(a);
  auto apply = [guard, &t] {
    if (!guard) return;
    const QSignalBlocker block(guard.data());
    guard->setChecked(t.checked());
    guard->setEnabled(t.enabled());
    guard->setVisible(t.visible());
  };
  apply();
  const int id = t.addListener(apply);
  QObject::connect(a, &QObject::destroyed, [&t, id] { t.removeListener(id); });
  QObject::connect(a, &QAction::toggled, a, [&t](bool on) { t.setChecked(on); });
}

void bindAction(QAction* a, Action& s) {
  QPointer<QAction> guard(a);
  auto apply = [guard, &s] {
    if (!guard) return;
    guard->setEnabled(s.enabled());
    guard->setVisible(s.visible());
  };
  apply();
  const int id = s.addListener(apply);
  QObject::connect(a, &QObject::destroyed, [&s, id] { s.removeListener(id); });
  // Each triggered signal runs the action's click.
  QObject::connect(a, &QAction::triggered, a, [&s] { s.click(); });
}

void bindAction(QAbstractButton* b, Action& s) {
  bindState(b, s);
  QObject::connect(b, &QAbstractButton::clicked, b, [&s] { s.click(); });
}

// The items are rebuilt only when their count or any text differs. For example, with state items
// {"A","B"} and a box already showing "A","B", nothing is cleared. Signals are blocked, so clear
// and setCurrentIndex do not call setIndex.
void bindChoice(QComboBox* box, Choice& c) {
  follow(box, c, [box, &c] {
    const QSignalBlocker block(box);
    QStringList items;
    for (const std::string& s : c.items()) items << QString::fromStdString(s);
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) same = box->itemText(i) == items[i];
    if (!same) {
      box->clear();
      box->addItems(items);
    }
    box->setCurrentIndex(c.index());
    box->setEnabled(c.enabled());
    box->setVisible(c.visible());
  });
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [&c](int i) { c.setIndex(i); });
}

// Button i is checked exactly when c.index() equals i. Only a button turned on writes the index,
// so the previous button being unchecked writes nothing. Visibility is not bound here.
void bindChoice(const std::vector<QAbstractButton*>& buttons, Choice& c) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    QAbstractButton* b = buttons[i];
    b->setCheckable(true);
    follow(b, c, [b, i, &c] {
      const QSignalBlocker block(b);
      b->setChecked(c.index() == int(i));
      b->setEnabled(c.enabled());
    });
    QObject::connect(b, &QAbstractButton::toggled, b, [&c, i](bool on) {
      if (on) c.setIndex(int(i));
    });
  }
}

// One-way binding: a label shows only the text and the visibility.
void bindText(QLabel* label, TextField& f) {
  follow(label, f, [label, &f] {
    label->setText(QString::fromStdString(f.text()));
    label->setVisible(f.visible());
  });
}

// The text is replaced only when it differs, so a state change that came from typing leaves the
// cursor alone. textEdited fires for user edits only, never for setText.
void bindText(QLineEdit* edit, TextField& f) {
  follow(edit, f, [edit, &f] {
    const QString t = QString::fromStdString(f.text());
    if (edit->text() != t) {
      const QSignalBlocker block(edit);
      edit->setText(t);
    }
    edit->setEnabled(f.enabled());
    edit->setVisible(f.visible());
  });
  QObject::connect(edit, &QLineEdit::textEdited, edit, [&f](const QString& t) { f.setText(t.toStdString()); });
}

void bindSpin(QSpinBox* spin, SpinValue& v) {
  follow(spin, v, [spin, &v] {
    const QSignalBlocker block(spin);
    // The range is set before the value so the value is not clamped to the old range. For example,
    // with range 0..10, setting 30 before moving the range to 20..50 would give 10.
    spin->setRange(v.minimum(), v.maximum());
    spin->setSingleStep(v.step());
    spin->setValue(v.value());
    spin->setEnabled(v.enabled());
    spin->setVisible(v.visible());
  });
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [&v](int x) { v.setValue(x); });
  // A double click asks for the value ("Set Value"); the keypad's + and -
  // step it (not where the value is set with the arrows only).
  const auto* edit = spin->findChild<QLineEdit*>();
  // The handlers are installed when the inner line edit is missing or editable at the time of this
  // call.
  if (!edit || !edit->isReadOnly()) installSpinEditHandlers(spin);
}

// The interval is set on every change. start is called only when the timer is enabled and not
// already active, because starting an active timer would restart its count. Each timeout fires the
// state.
void bindTimer(QTimer* timer, TimerState& t) {
  QPointer<QTimer> guard(timer);
  auto apply = [guard, &t] {
    if (!guard) return;
    guard->setInterval(t.interval());
    if (t.enabled() && !guard->isActive()) guard->start();
    if (!t.enabled() && guard->isActive()) guard->stop();
  };
  apply();
  const int id = t.addListener(apply);
  QObject::connect(timer, &QObject::destroyed, [&t, id] { t.removeListener(id); });
  QObject::connect(timer, &QTimer::timeout, timer, [&t] { t.fire(); });
}

QPushButton* boundButton(QWidget* parent, const QString& caption, const char* name, Action& a, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // An empty tip leaves the button without a tooltip.
  if (!tip.isEmpty()) b->setToolTip(tip);
  bindAction(b, a);
  return b;
}

QSpinBox* boundSpin(QWidget* parent, const char* name, SpinValue& v) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  bindSpin(s, v);
  return s;
}

QComboBox* boundCombo(QWidget* parent, const char* name, Choice& c) {
  auto* b = new QComboBox(parent);
  b->setObjectName(name);
  bindChoice(b, c);
  return b;
}

}  // namespace zovo
