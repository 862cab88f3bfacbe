// Widths from the text a control shows, in the control's own font: no
// caption is cut and no field is wider than its text needs, whatever font
// the desktop gives.
#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace zovo {

/// The width of `sample` in the widget's font.
int textWidth(const QWidget* w, const QString& sample);
/// A push button no narrower than its caption with the style's margins (the
/// style's minimum width of a button is meant for dialog buttons and would
/// push a row of short captions apart).
void fitButtonToText(QAbstractButton* b);
/// A label or text field at least as wide as `sample` with its frame and
/// margins.
void fitFieldToText(QWidget* w, const QString& sample);

}  // namespace zovo
