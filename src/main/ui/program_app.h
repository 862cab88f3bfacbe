// The program as an application: the application object that hands every
// exception of the event loop to the program, and the start of a run
// (program, window, start-up, first show) that main() and the whole-program
// tests share.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "main/program.h"
#include "widgets/gui_post.h"

namespace zovo {

class MainWindow;
class QtDialogs;

/// An exception thrown by an event handler reaches `exceptionHandler`
/// instead of ending the process.
class ZovoApplication : public QApplication {
 public:
  ZovoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  std::function<void(std::exception_ptr)> exceptionHandler;
};

/// The look of the program (style and colours). Once, after the application
/// object exists.
void applyProgramStyle(QApplication& app);

/// One run: the program with its Qt dialogs and window. The application
/// object must exist. GUI thread.
class ProgramApp {
 public:
  /// `env` as the caller has it; the dialogs, the way to the GUI thread, the
  /// event pump and `terminate` are filled in when they are empty.
  explicit ProgramApp(ProgramEnv env);
  ~ProgramApp();
  ProgramApp(const ProgramApp&) = delete;
  ProgramApp& operator=(const ProgramApp&) = delete;

  /// programInit, then (unless the start-up ended in termination) shows the
  /// window and runs formShow. Answers false when the program terminates.
  /// An exception in programInit ends the start-up (false, `failed`): its
  /// text goes to the standard error output, and then to the program's
  /// exception handler unless nobody can answer a box (`setNobodyAtScreen`).
  /// One in formShow goes to the exception handler, and the program runs on.
  bool start();
  /// Nobody at a screen can answer a box of the start-up (the program shows
  /// its windows on no screen): the error of a failed start-up is only
  /// written, and the start ends at once; the start-up's notices are only
  /// written, and a question nobody can answer is not asked.
  void setNobodyAtScreen(bool nobody);
  /// The start-up ended in an error.
  bool failed() const { return failed_; }
  /// Why it failed, as the standard error output has it after "The program
  /// cannot start: " (empty unless failed()).
  const std::string& failure() const { return failure_; }

  Program& program() { return *program_; }
  MainWindow& window() { return *window_; }
  QtDialogs& dialogs() { return *dialogs_; }

 private:
  /// The start-up cannot go on: why, on the standard error output.
  void fail(const std::string& reason);

  std::unique_ptr<QtDialogs> dialogs_;
  std::unique_ptr<GuiPost> post_;  // outlives the program, whose threads post
  std::unique_ptr<Program> program_;
  std::unique_ptr<MainWindow> window_;
  QMetaObject::Connection idle_;
  bool failed_ = false;
  std::string failure_;
  bool nobodyAtScreen_ = false;
};

/// The program's main: the guard, one run, the event loop. The caller holds
/// the program state (a ProgramStateScope) around it.
int runZovozarad(int argc, char** argv);

}  // namespace zovo
