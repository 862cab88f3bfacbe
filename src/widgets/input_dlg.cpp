// TInputDlg.
#include "widgets/input_dlg.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "widgets/modal_result.h"
#include "widgets/num_edit.h"

namespace zovo {

// Builds a numeric entry dialog around an InputValue. init passes the type, default, limits and
// prompt to it and shows the prompt. showEvent puts its field text into the TNumEdit, focuses and
// selects it, and centres an unparented dialog. OK hands the typed text to InputValue::ok, shows
// the field text it returns, and closes with mrOk only when told to; Exit closes with mrCancel.
// The action button and restore checkbox start hidden. setActionbutton shows the button and clears
// doAction; a click then sets doAction and closes with mrCancel only if AutoClose was given.
TInputDlg::TInputDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("InputDlg");
  setWindowTitle(" ");
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setAlignment(Qt::AlignCenter);
  HintLabel = new QLabel(this);
  HintLabel->setAlignment(Qt::AlignCenter);
  HintLabel->setEnabled(false);
  Wert = new TNumEdit(this);
  Wert->setAlignment(Qt::AlignRight);
  RestoreCheckBox = new QCheckBox("Restore previous value at end of script", this);
  RestoreCheckBox->hide();
  CheckBtn = new QPushButton("OK", this);
  CheckBtn->setDefault(true);
  CancelBtn = new QPushButton("Exit", this);
  ActionButton = new QPushButton(this);
  ActionButton->hide();
  v->addWidget(Label1);
  v->addWidget(HintLabel);
  v->addWidget(Wert);
  v->addWidget(RestoreCheckBox);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(ActionButton);
  v->addLayout(buttons);
  connect(CheckBtn, &QPushButton::clicked, this, [this] { CheckBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(ActionButton, &QPushButton::clicked, this, [this] {
    doAction = true;
    if (ActionClose) done(mrCancel);
  });
}

void TInputDlg::init(wtt wt, double Default, double Min, double Max, const std::string& txt) {
  value_.init(wt, Default, Min, Max, txt);
  Label1->setText(QString::fromStdString(value_.prompt));
}

void TInputDlg::setActionbutton(const QString& s, bool AutoClose) {
  ActionButton->setText(s);
  ActionButton->show();
  doAction = false;
  ActionClose = AutoClose;
}

void TInputDlg::setHint(const QString& hint) { HintLabel->setText(hint); }

void TInputDlg::showEvent(QShowEvent* event) {
  Wert->setText(QString::fromStdString(value_.fieldText()));
  Wert->setFocus();
  Wert->selectAll();
  if (!parentWidget())
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TInputDlg::CheckBtnClick() {
  const InputValue::OkResult r = value_.ok(Wert->text().toStdString());
  Wert->setText(QString::fromStdString(r.field));
  if (r.close) done(mrOk);
}

}  // namespace zovo
