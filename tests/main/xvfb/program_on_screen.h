// What the whole-program tests on a display share: the simulated instrument
// the program finds, and the timed messages answered as a user would.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "sim/bench.h"
#include "widgets/timer_form.h"
#include "support/shown_dialogs.h"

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

}  // namespace zovo::test
