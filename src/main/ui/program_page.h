// A page of the main window's page control. Each page is its own class over
// the program; the main window creates them in one place (pages.cpp).
#pragma once

#include <QWidget>

#include "main/main_controls.h"

namespace zovo {

class Program;

/// GUI thread.
class ProgramPage : public QWidget {
  Q_OBJECT

 public:
  ProgramPage(Program& program, ScreenPage id, QWidget* parent = nullptr);

  Program& program() const { return program_; }
  ScreenPage id() const { return id_; }
  /// The tab's caption.
  virtual QString title() const = 0;
  /// The page became the active page.
  virtual void activated() {}

 private:
  Program& program_;
  ScreenPage id_;
};

}  // namespace zovo
