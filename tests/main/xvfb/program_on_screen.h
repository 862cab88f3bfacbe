// What the whole-program tests on a display share: the simulated instrument
// the program finds, and the timed messages answered as a user would.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "instrument/device.h"
#include "main/program_env.h"
#include "main/ui/program_app.h"

#include "sim/bench.h"
#include "widgets/comment_dlg.h"
#include "widgets/timer_form.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"

namespace zovo::test {

/// A bench built from `config` (its network off), installed as the one the
/// program's camera and controller libraries find.
inline std::shared_ptr<sim::Bench> processBench(sim::BenchConfig config) {
  config.network.enabled = false;
  auto bench = std::make_shared<sim::Bench>(std::move(config));
  sim::setProcessBench(bench);
  return bench;
}

/// Every timed message is recorded in `into` and answered at once.
inline void answerTimedMessages(std::vector<QString>& into) {
  test::timedMessageShown() = [&into](QMessageBox& box) {
    into.push_back(box.text());
    QTimer::singleShot(0, &box, [&box] { box.done(0); });
  };
}

/// At the end of a test: the timed messages and the process's bench as
/// before answerTimedMessages and processBench.
struct OnScreenRestore {
  OnScreenRestore() = default;
  OnScreenRestore(const OnScreenRestore&) = delete;
  OnScreenRestore& operator=(const OnScreenRestore&) = delete;
  ~OnScreenRestore() {
    test::timedMessageShown() = nullptr;
    sim::setProcessBench(nullptr);
  }
};

/// The head's correction help, which comes up at the start, closed as a
/// user would close it, every 50 ms while `timer` runs.
inline void closeCorrectionHelp(QTimer& timer) {
  QObject::connect(&timer, &QTimer::timeout, [] {
    auto* d = qobject_cast<TCommentDlg*>(QApplication::activeModalWidget());
    if (d && d->isVisible()) d->reject();
  });
  timer.start(50);
}

/// The whole program made on the default simulated instrument in a home of
/// its own, with the ZUZE head in blue, the timed messages recorded in
/// `messages` and answered, and the correction help closed; `run` is not yet
/// started. Everything is put back as it was when it goes.
struct ProgramOnScreen {
  TempHome home;
  std::shared_ptr<sim::Bench> bench;
  std::vector<QString> messages;
  QTimer closer;
  OnScreenRestore restore;
  std::unique_ptr<ProgramApp> run;

  ProgramOnScreen() {
    writeActinicTables(home.path());
    bench = processBench(sim::BenchConfig{});
    answerTimedMessages(messages);
    closeCorrectionHelp(closer);
    ProgramEnv env;
    env.programFolder = home.path();
    env.chooseHead = [](TVovozuzi& device) { device.setHead(FENNblue); };
    run = std::make_unique<ProgramApp>(std::move(env));
  }
  ProgramOnScreen(const ProgramOnScreen&) = delete;
  ProgramOnScreen& operator=(const ProgramOnScreen&) = delete;
};

}  // namespace zovo::test
