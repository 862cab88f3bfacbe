// TMyDXPaintBox.
#include "instrument/ui/paint_box.h"

#include <QPainter>
#include <QPointer>

#include "widgets/gui_post.h"

namespace zovo {

TMyDXPaintBox::TMyDXPaintBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPointer<TMyDXPaintBox> self(this);
  makeAppGuiPost();
  box_.setRepaintRequest([self] {
    // Writers run on acquisition threads, while the GUI thread may be freeing
    // the widget: the request goes to the application's queue, and the GUI
    // thread alone looks whether the widget is still there.
    postToGuiThread([self] {
      if (self) self->update();
    });
  });
}

TMyDXPaintBox::~TMyDXPaintBox() { box_.setRepaintRequest({}); }

QImage TMyDXPaintBox::image() const {
  QImage img;
  box_.withBitmap([&img](const Dib8& dib) {
    img = QImage(dib.width(), dib.height(), QImage::Format_Indexed8);
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
      const RgbQuad& q = dib.palette()[size_t(i)];
      colours[i] = qRgb(q.red, q.green, q.blue);
    }
    img.setColorTable(colours);
    for (int y = 0; y < dib.height(); ++y)
      std::copy_n(dib.scanLine(y), dib.width(), img.scanLine(y));
  });
  return img;
}

void TMyDXPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage img = image();
  if (img.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(rect(), img);
}

}  // namespace zovo
