// What the tests on a display (run under Xvfb) share: waiting for the window
// system, taking back what the screen shows, looking for colours, and leaving
// the pictures in the build folder (ZOVO_TEST_OUT) for review.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>


#ifndef ZOVO_TEST_OUT
#error "screen shot tests leave their pictures in ZOVO_TEST_OUT"
#endif

namespace zovo::test {

/// Processes events until `done` holds; false after `limit` of real time.
inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

/// What the screen shows of a window.
inline QImage onScreen(QWidget& w) {
  QCoreApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

/// The picture saved as `name` in the build folder.
inline ::testing::AssertionResult saveShot(const QImage& shot, const std::string& name) {
  const std::filesystem::path out = std::filesystem::path(ZOVO_TEST_OUT) / name;
  if (shot.save(QString::fromStdString(out.string()))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cannot write " << out;
}

/// A pixel of exactly that colour within r pixels of `at`.
inline bool colourNear(const QImage& img, QPointF at, QRgb colour, int r = 3) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const QPoint q(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
      if (img.rect().contains(q) && (img.pixel(q) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
  return false;
}

}  // namespace zovo::test
