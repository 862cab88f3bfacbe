// The image box widget: what it paints and repaints asked for from other threads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <thread>

#include "support/qt_app.h"
#include "instrument/ui/paint_box.h"

namespace zovo {
namespace {

// Counts paint events while still painting through the base widget, so tests can tell whether a
// repaint actually ran.
class CountingBox : public TMyDXPaintBox {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    TMyDXPaintBox::paintEvent(e);
  }
};

TEST(PaintBox, ImageShowsTheLevelsThroughThePalette) {
  test::qtApp();
  TMyDXPaintBox box;
  // Level 1023 is drawn with palette entry 255, so recolouring that entry to red shows where the
  // pixel lands. getPixel still returns the level, not the colour.
  box.setPixel(1, 2, 1023);
  box.sink().withBitmap([](Dib8& dib) { dib.palette()[255] = RgbQuad{0, 0, 255, 0}; });  // red
  const QImage img = box.image();
  ASSERT_EQ(img.size(), QSize(640, 480));
  EXPECT_EQ(img.pixel(1, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(box.getPixel(1, 2), 1023);
}

TEST(PaintBox, RepaintAskedOnAWorkerThreadRunsOnTheGuiThread) {
  test::qtApp();
  CountingBox box;
  box.resize(64, 48);
  box.show();
  // Lets the initial paint from show() finish, so only repaints caused by the worker are counted.
  QCoreApplication::processEvents();
  const int before = box.paints;
  std::thread worker([&] {
    // setPixel and invalidate are called on a non-GUI thread; the check is that the resulting
    // paint arrives on the GUI thread's event loop.
    box.sink().setPixel(3, 3, 500);
    box.sink().invalidate();
  });
  worker.join();
  QElapsedTimer t;
  t.start();
  while (box.paints == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GT(box.paints, before) << "no repaint within 10 s";
}

TEST(PaintBox, RequestAfterTheWidgetIsGoneDoesNothing) {
  test::qtApp();
  auto box = std::make_unique<TMyDXPaintBox>();
  FrameBox& sink = box->sink();
  // Queues a repaint request, then destroys the widget before the event loop runs it. The test
  // passes if processing the stale request does not crash.
  sink.invalidate();  // queued while alive
  box.reset();
  QCoreApplication::processEvents();  // the queued call finds no widget
  SUCCEED();
}

}  // namespace
}  // namespace zovo
