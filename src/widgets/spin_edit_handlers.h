// The main window's handlers of its spin edits: a double click opens the
// numeric dialog for the value, and the keypad's "+" and "-" step the value.
#pragma once

#include <functional>
#include <optional>

class QSpinBox;

namespace zovo {

/// The numeric dialog of a double click: ("Set Value", maximum, minimum,
/// current value) → the value entered, or none when cancelled. Empty: the
/// shared TInputDlg.
using SpinValueDialog = std::function<std::optional<double>(int maximum, int minimum, int value)>;

/// Installs both handlers on the spin edit, once (a later call only
/// replaces the dialog when it gives one). GUI thread.
void installSpinEditHandlers(QSpinBox* spin, SpinValueDialog dialog = {});

}  // namespace zovo
