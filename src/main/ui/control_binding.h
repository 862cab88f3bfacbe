// Binds the window's widgets to the program's control states: a widget shows
// its state (checked, text, index, enabled, visible) and the user's changes go
// to the state, which runs the program's handler. GUI thread.
#pragma once

#include <QString>

#include "main/controls.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;

namespace zovo {

/// Enabled and visible of any widget (also for the kinds below).
void bindState(QWidget* w, ControlState& s);
/// The same, enabled only while `gate` is enabled too.
void bindState(QWidget* w, ControlState& s, ControlState& gate);
/// A check box (or any checkable button).
void bindToggle(QAbstractButton* b, Toggle& t);
/// A checkable menu item; a plain menu item for an Action.
void bindToggle(QAction* a, Toggle& t);
void bindAction(QAction* a, Action& s);
void bindAction(QAbstractButton* b, Action& s);
void bindChoice(QComboBox* box, Choice& c);
/// A radio group: one button per item, in order.
void bindChoice(const std::vector<QAbstractButton*>& buttons, Choice& c);
void bindText(QLabel* label, TextField& f);
void bindText(QLineEdit* edit, TextField& f);
/// A spin edit; unless its text is read-only, a double click on it asks for
/// the value ("Set Value") and the keypad's + and - step it.
void bindSpin(QSpinBox* spin, SpinValue& v);
/// A real timer that runs while the state is enabled and fires it.
void bindTimer(QTimer* timer, TimerState& t);

/// New widgets, named `name` (the help and the tests find them by it) and
/// bound to their control.
QPushButton* boundButton(QWidget* parent, const QString& caption, const char* name, Action& a,
                         const QString& tip = {});
QSpinBox* boundSpin(QWidget* parent, const char* name, SpinValue& v);
QComboBox* boundCombo(QWidget* parent, const char* name, Choice& c);

}  // namespace zovo
