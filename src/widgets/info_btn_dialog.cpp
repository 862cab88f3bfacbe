// TInfoBtnDialog.
#include "widgets/info_btn_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "widgets/modal_result.h"

namespace zovo {

// Builds a stay-on-top box with a centred label and one OK button; without a parent it sizes
// itself and centres on the primary screen. A click first calls the message callback if one is
// set. It then closes the box with mrCancel only when ButtonModalResult equals mrCancel, so with
// the default result the box stays open.
TInfoBtnDialog::TInfoBtnDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Info");
  setObjectName("InfoBtnDialog");
  auto* layout = new QVBoxLayout(this);
  Info = new QLabel(this);
  Info->setObjectName("Info");
  Info->setAlignment(Qt::AlignCenter);
  Info->setMinimumWidth(260);
  Button = new QPushButton("OK", this);
  Button->setObjectName("Button");
  layout->addWidget(Info);
  layout->addWidget(Button, 0, Qt::AlignHCenter);
  connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(); });
  if (!parent)
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      adjustSize();
      move(s->availableGeometry().center() - rect().center());
    }
}

void TInfoBtnDialog::ButtonClick() {
  if (message_) message_();
  if (ButtonModalResult == mrCancel) done(mrCancel);
}

}  // namespace zovo
