// TNumEdit.
#include "widgets/num_edit.h"

namespace zovo {

bool parseInteger(const QString& text, int& value) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok, 10);
  if (!ok || v < INT32_MIN || v > INT32_MAX) return false;
  // toLongLong accepts surrounding blanks: an integer text has none.
  if (text != text.trimmed()) return false;
  value = int(v);
  return true;
}

int TNumEdit::Number() const {
  int v = 0;
  return parseInteger(text(), v) ? v : 0;
}

}  // namespace zovo
