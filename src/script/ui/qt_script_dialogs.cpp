// The script language's Qt dialogs.
#include "script/ui/qt_script_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// Both directions treat std::string as UTF-8, the way QString::fromStdString and toStdString do.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

const char* kRestoreCaption = "Restore previous value at end of script";

// These kinds carry an operator character as the field's first character, before the number.
bool hasOpChar(InputKind k) { return k == InputKind::IncDec || k == InputKind::CompDbl || k == InputKind::CompInt; }

bool validOpChar(InputKind k, char c) {
  switch (k) {
    case InputKind::IncDec:
      return c == '=' || c == '+' || c == '-';
    case InputKind::CompDbl:
      return c == '<' || c == '>';
    case InputKind::CompInt:
      return c == '<' || c == '=' || c == '>';
    default:
      return true;
  }
}

/// A dialog with the comment dialog's OK button under its content.
struct BasicDialog {
  // Widgets made by the callers take dlg as parent, so they go with the dialog when it leaves the
  // scope.
  explicit BasicDialog(QWidget* parent, const std::string& caption) : dlg(parent) {
    dlg.setWindowTitle(q(caption));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    layout = new QVBoxLayout(&dlg);
  }
  // As the default button, Return accepts the dialog; the button is returned so a caller can give
  // it focus.
  QPushButton* addOk() {
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return ok;
  }
  QDialog dlg;
  QVBoxLayout* layout;
};

}  // namespace

std::string numberFieldText(const NumberRequest& req) {
  switch (req.kind) {
    case InputKind::Int:
      // Int rounds the default to the nearest whole number; the operator kinds put opChar before
      // the padded number, e.g. '+' and 5 give "+  5", '<' and 1.5 give "< 1.500".
      return std::to_string(static_cast<long long>(nearestReal(req.defaultValue)));
    case InputKind::Dbl:
      return formatC("%6.3f", req.defaultValue);
    case InputKind::IncDec:
      return std::string(1, req.opChar) + formatC("%3.0f", req.defaultValue);
    case InputKind::CompDbl:
      return std::string(1, req.opChar) + formatC("%6.3f", req.defaultValue);
    case InputKind::CompInt:
      return std::string(1, req.opChar) + formatC("%6.0f", req.defaultValue);
  }
  return {};
}

NumberInputCheck checkNumberInput(const NumberRequest& req, const std::string& text) {
  NumberInputCheck r;
  const bool op = hasOpChar(req.kind);
  // With an operator the first character is dropped before parsing; otherwise the whole text is
  // the number.
  const std::string number = op ? (text.empty() ? std::string() : text.substr(1)) : text;
  std::optional<double> v = parseReal(number);
  // Out of range, a comparison kind returns with no outcome set and the field as typed; the others
  // reset it to the default, e.g. IncDec with '+' and 5 gives "+  5", using the request's
  // operator, not the typed one.
  if (v && (*v < req.minLimit || *v > req.maxLimit)) {
    if (req.kind == InputKind::CompDbl || req.kind == InputKind::CompInt) return r;  // the field stays
    r.outcome = NumberInputCheck::Reset;
    if (req.kind == InputKind::Int)
      r.fieldText = std::to_string(static_cast<long long>(nearestReal(req.defaultValue)));
    else if (req.kind == InputKind::Dbl)
      r.fieldText = formatC("%.3f", req.defaultValue);
    else
      r.fieldText = std::string(1, req.opChar) + "  " + std::to_string(static_cast<long long>(nearestReal(req.defaultValue)));
    return r;
  }
  // An empty field keeps the request's operator; a typed operator that the kind does not take
  // leaves the outcome unset.
  const char c = op && !text.empty() ? text[0] : req.opChar;
  if (op && !validOpChar(req.kind, c)) return r;
  r.outcome = NumberInputCheck::Accept;
  // A number that does not parse is accepted as the default: "+abc" for IncDec gives the default
  // with '+'.
  r.value = v ? *v : req.defaultValue;
  r.opChar = c;
  return r;
}

// quiet() is asked before each file dialog and message; while it holds they show nothing.
QtScriptDialogs::QtScriptDialogs(QWidget* parent, std::function<bool()> quiet)
    : parent_(parent), quiet_(std::move(quiet)) {}

NumberAnswer QtScriptDialogs::inputNumber(const NumberRequest& req) {
  // The answer starts from the request, so Exit or the action button give back the request's value
  // and operator with ok false.
  NumberAnswer ans;
  ans.value = req.defaultValue;
  ans.opChar = req.opChar;
  ans.restore = req.restore;
  QDialog dlg(parent_);
  dlg.setWindowFlag(Qt::FramelessWindowHint, false);
  auto* layout = new QGridLayout(&dlg);
  auto* prompt = new QLabel(q(req.prompt), &dlg);
  prompt->setAlignment(Qt::AlignCenter);
  auto* hint = new QLabel(q(req.hint), &dlg);
  auto* field = new QLineEdit(q(numberFieldText(req)), &dlg);
  field->setObjectName("Wert");
  auto* restore = new QCheckBox(kRestoreCaption, &dlg);
  restore->setVisible(req.showRestore);
  restore->setChecked(req.restore);
  auto* ok = new QPushButton("OK", &dlg);
  ok->setObjectName("CheckBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Exit", &dlg);
  auto* action = new QPushButton(q(req.actionButton), &dlg);
  action->setVisible(!req.actionButton.empty());
  layout->addWidget(prompt, 0, 0, 1, 3);
  layout->addWidget(hint, 1, 0, 1, 3);
  layout->addWidget(field, 2, 0, 1, 3);
  layout->addWidget(restore, 3, 0, 1, 3);
  layout->addWidget(ok, 4, 0);
  layout->addWidget(cancel, 4, 1);
  layout->addWidget(action, 4, 2);
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  // The action button also closes without accepting; only actionPressed tells it from Exit.
  QObject::connect(action, &QPushButton::clicked, &dlg, [&] {
    ans.actionPressed = true;
    dlg.reject();
  });
  // OK checks the field first: a reset rewrites it and, like any outcome but Accept, keeps the
  // dialog open for another try.
  QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
    NumberInputCheck c = checkNumberInput(req, s(field->text()));
    if (c.outcome == NumberInputCheck::Reset) field->setText(q(c.fieldText));
    if (c.outcome != NumberInputCheck::Accept) return;
    ans.value = c.value;
    ans.opChar = c.opChar;
    dlg.accept();
  });
  ans.ok = dlg.exec() == QDialog::Accepted;
  // The box is read however the dialog closed, so its state comes back after Exit too.
  ans.restore = restore->isChecked();
  return ans;
}

ChoiceAnswer QtScriptDialogs::chooseItem(const ChoiceRequest& req) {
  ChoiceAnswer ans;
  ans.index = req.index;
  ans.restore = req.restore;
  BasicDialog d(parent_, req.caption);
  QComboBox* combo = nullptr;
  QButtonGroup* radios = nullptr;
  // Radio buttons go two to a row, item i at row i / 2 and column i % 2: five items take three
  // rows. Each button's id is its index.
  if (req.radio) {
    auto* box = new QGroupBox(&d.dlg);
    auto* grid = new QGridLayout(box);
    radios = new QButtonGroup(box);
    for (size_t i = 0; i < req.items.size(); ++i) {
      auto* r = new QRadioButton(q(req.items[i]), box);
      radios->addButton(r, static_cast<int>(i));
      grid->addWidget(r, static_cast<int>(i / 2), static_cast<int>(i % 2));
      r->setChecked(static_cast<int>(i) == req.index);
    }
    d.layout->addWidget(box);
  } else {
    combo = new QComboBox(&d.dlg);
    for (const auto& item : req.items) combo->addItem(q(item));
    combo->setCurrentIndex(req.index);
    d.layout->addWidget(combo);
  }
  auto* restore = new QCheckBox(kRestoreCaption, &d.dlg);
  restore->setChecked(req.restore);
  d.layout->addWidget(restore);
  d.addOk();
  ans.ok = d.dlg.exec() == QDialog::Accepted;
  if (ans.ok) {
    // Only an accepted dialog takes the choice; with no radio checked, checkedId gives -1.
    ans.index = combo ? combo->currentIndex() : radios->checkedId();
    ans.restore = restore->isChecked();
  }
  return ans;
}

std::optional<bool> QtScriptDialogs::checkBox(const std::string& caption, const std::string& boxCaption,
                                              bool checked) {
  BasicDialog d(parent_, caption);
  auto* box = new QCheckBox(q(boxCaption), &d.dlg);
  box->setChecked(checked);
  d.layout->addWidget(box);
  d.addOk();
  // nullopt tells a closed dialog from an unchecked box.
  if (d.dlg.exec() != QDialog::Accepted) return std::nullopt;
  return box->isChecked();
}

TextAnswer QtScriptDialogs::lineEdit(const std::string& caption, const std::string& text) {
  BasicDialog d(parent_, caption);
  auto* edit = new QLineEdit(q(text), &d.dlg);
  d.layout->addWidget(edit);
  d.addOk();
  // Return in the field accepts like OK; a dialog not accepted gives back the text it was given.
  QObject::connect(edit, &QLineEdit::returnPressed, &d.dlg, &QDialog::accept);
  TextAnswer ans;
  ans.ok = d.dlg.exec() == QDialog::Accepted;
  ans.text = ans.ok ? s(edit->text()) : text;
  return ans;
}

MemoAnswer QtScriptDialogs::memo(const std::string& caption, const std::vector<std::string>& lines, bool readOnly) {
  BasicDialog d(parent_, caption);
  auto* edit = new QPlainTextEdit(&d.dlg);
  QStringList text;
  for (const auto& l : lines) text << q(l);
  edit->setPlainText(text.join('\n'));
  edit->setReadOnly(readOnly);
  edit->setMinimumSize(521, 257);
  // The modified flag is cleared after the text is set, so changed reports only the user's edits.
  edit->document()->setModified(false);
  d.layout->addWidget(edit);
  QPushButton* ok = d.addOk();
  if (readOnly) ok->setFocus();
  MemoAnswer ans;
  ans.ok = d.dlg.exec() == QDialog::Accepted;
  ans.changed = edit->document()->isModified();
  // The lines are read whether or not OK was pressed.
  for (const QString& l : edit->toPlainText().split('\n')) ans.lines.push_back(s(l));
  // Splitting an empty text gives one empty line; an empty text gives no lines instead.
  if (edit->toPlainText().isEmpty()) ans.lines.clear();
  return ans;
}

std::optional<std::filesystem::path> QtScriptDialogs::openScriptFile(const std::filesystem::path& folder) {
  // When quiet, the dialog is not shown and the result is the same as a cancel.
  if (quiet()) return std::nullopt;
  QString f = QFileDialog::getOpenFileName(parent_, "Open", QString::fromStdString(folder.string()),
                                           "Script File (*.prg)");
  if (f.isEmpty()) return std::nullopt;
  return std::filesystem::path(s(f));
}

std::optional<std::filesystem::path> QtScriptDialogs::saveScriptFile(const std::filesystem::path& folder,
                                                                     const std::string& name) {
  if (quiet()) return std::nullopt;
  // The dialog starts at the given name in the folder; a name typed without a suffix gets ".prg".
  QFileDialog dlg(parent_, "Save", QString::fromStdString((folder / std::filesystem::path(name)).string()),
                  "Script File (*.prg)");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix("prg");
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(s(dlg.selectedFiles().first()));
}

void QtScriptDialogs::showMessage(const std::string& text) {
  if (!quiet()) QMessageBox::information(parent_, "Information", q(text));
}

void QtScriptDialogs::showError(const std::string& text) {
  if (!quiet()) QMessageBox::critical(parent_, "Error", q(text));
}

bool QtScriptDialogs::askYesNo(const std::string& text) {
  // When quiet, the question is answered no without being shown.
  if (quiet()) return false;
  return QMessageBox::warning(parent_, "Warning", q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace zovo
