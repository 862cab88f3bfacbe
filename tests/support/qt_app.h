// The one QApplication of a test executable, made on first use (tests run
// with QT_QPA_PLATFORM=offscreen).
#pragma once

#include <QApplication>

#include <cstdlib>

namespace zovo::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "zovo-test";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: widgets of static lifetime may outlive any scope.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace zovo::test
