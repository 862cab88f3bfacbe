// The window "Histo".
#include "main/ui/histo_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "main/histo_form.h"
#include "main/ui/control_binding.h"

namespace zovo {

// The image label is fixed to the form's picture size. Mw and s follow the form's text fields. The
// picture is drawn once here so that the label holds a pixmap before the first show.
HistoWindow::HistoWindow(THistoFrm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName("HistoFrm");
  setWindowTitle("Histo");
  auto* h = new QHBoxLayout(this);
  image_ = new QLabel(this);
  image_->setObjectName("Image1");
  image_->setFixedSize(THistoFrm::kWidth, THistoFrm::kHeight);
  h->addWidget(image_);
  auto* fields = new QFormLayout;
  auto* mw = new QLabel(this);
  mw->setObjectName("Mw");
  bindText(mw, form.mw);
  fields->addRow("Mw:", mw);
  auto* s = new QLabel(this);
  s->setObjectName("s");
  bindText(s, form.s);
  fields->addRow("s:", s);
  h->addLayout(fields);
  showPicture();
}

// Reads back the label's pixmap, so it shows the state of the last showPicture.
QImage HistoWindow::picture() const { return image_->pixmap().toImage(); }

void HistoWindow::showEvent(QShowEvent* event) {
  // FormShow runs first and the picture is redrawn after it, so the window shows the image as
  // FormShow left it.
  form_.FormShow();
  showPicture();
  QDialog::showEvent(event);
}

void HistoWindow::showPicture() {
  const Dib8& dib = form_.image();
  // The DIB's bits are wrapped without a copy, at one byte per pixel, so a row is `width` bytes.
  QImage img(dib.bits(), dib.width(), dib.height(), dib.width(), QImage::Format_Indexed8);
  QList<QRgb> colours;
  for (const RgbQuad& q : dib.palette()) colours.push_back(qRgb(q.red, q.green, q.blue));
  img.setColorTable(colours);
  // copy() gives the pixmap its own pixels, independent of the DIB's buffer after this call.
  image_->setPixmap(QPixmap::fromImage(img.copy()));
}

}  // namespace zovo
