// TNumEdit: a line edit that holds an integer.
#pragma once

#include <QLineEdit>

namespace zovo {

/// GUI thread.
class TNumEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TNumEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  /// The text as an integer; 0 when it is not one.
  int Number() const;
  /// The text becomes the decimal form of the value.
  void setNumber(int value) { setText(QString::number(value)); }
};

/// The integer a text holds (an optional sign and decimal digits, nothing
/// else); none otherwise or when it does not fit 32 bits.
bool parseInteger(const QString& text, int& value);

}  // namespace zovo
