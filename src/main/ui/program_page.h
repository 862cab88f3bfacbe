// A page of the main window's page control. Each page is its own class over
// the run context and the parts of the program it shows; the main window
// creates them in one place (pages.cpp), which hands each its parts.
#pragma once

#include <QWidget>

#include "main/main_controls.h"

namespace zovo {

class ProgramContext;

/// GUI thread.
class ProgramPage : public QWidget {
  Q_OBJECT

 public:
  ProgramPage(ProgramContext& run, ScreenPage id, QWidget* parent = nullptr);

  ScreenPage id() const { return id_; }
  /// The tab's caption.
  virtual QString title() const = 0;
  /// The page became the active page.
  virtual void activated() {}

 protected:
  /// The run the page belongs to.
  ProgramContext& run() const { return run_; }

 private:
  ProgramContext& run_;
  ScreenPage id_;
};

}  // namespace zovo
