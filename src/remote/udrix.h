// The automation run object: a measurement (Fo, Fm, Fv/Fm or NIR) followed
// by a TIFF named from a measuring-position code, an ID and a destination
// folder, ordered by an automation client. The runs are carried out on the
// GUI thread; the automation thread (`TOleThread`) only waits for the event
// "newOLE" and hands each run over. Qt-free.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/named_sync.h"
#include "remote/ebrin.h"

namespace zovo {

enum class TUdrixAction : uint8_t { doNothing, doFo, doFm, doFvFm, doNIR };

/// What the run object needs of the program beside the remote commands' host.
struct UdrixEnv {
  /// Times the second a run without action lasts.
  Clock* clock = &defaultClock();
  /// Runs a function on the GUI thread later. Any thread.
  std::function<void(std::function<void()>)> post;
  /// The event that orders a run ("newOLE", manual reset).
  std::shared_ptr<Event> newOLE;
  /// The record-set header's Fm frame (null when there is none). GUI thread.
  std::function<const Bildfeld*()> headerFmFrame;
};

class TUdrix : public TEbrin {
 public:
  /// The automation thread starts suspended.
  TUdrix(VexmoHost& host, UdrixEnv env);
  /// Ends the automation thread (also in the middle of a run) and joins it.
  ~TUdrix() override;

  /// One automation run on the GUI thread: the measurement of `RunAction`,
  /// then its image file. `finished` runs on the GUI thread when the run
  /// ended (with `idle` true for a run without action, whose second the
  /// thread waits); the busy count of RUN is taken back before it, except
  /// for the idle run, where the thread does it after the second.
  void execute(std::function<void(bool idle)> finished);
  /// Resumes (true) or suspends (false) the automation thread. GUI thread.
  void handleOLE(bool enable);
  /// The automation thread has been resumed (a successful INIT).
  bool resumed();
  /// The header's IR image as <Path>/<MTP_Code>_<ID>_NIR.tif.
  void saveNIR() override;

  /// <Path>/<MTP_Code>_<ID><suffix> below the data folder, without ".tif".
  /// Throws RemotePathError when a part is refused or the folder is gone.
  std::filesystem::path runFile(const std::string& suffix);

  /// Automation passes the thread has finished (tests).
  int passes() const { return passes_.load(); }

  std::string ID = "ID";
  std::string MTP_Code = "MTP";
  /// The destination folder as the client gave it, below the data folder.
  std::string Path;
  TUdrixAction RunAction = TUdrixAction::doNothing;
  /// The error of the last run, empty when it wrote its file (or had none).
  std::string lastRunError;
  /// The host's script runs started when the last INIT or RUN came: a
  /// script run's error counts as the last run's only after that.
  int scriptRunsAtOrder = 0;

 private:
  void threadMain(std::stop_token stop);
  /// Runs `work` on the GUI thread and waits until it calls its `done`.
  /// Answers false when the thread is to end.
  bool onGui(std::stop_token stop, std::function<void(std::function<void()> done)> work);
  void writeRunImage(const Bildfeld* frame, const std::string& suffix);
  /// The end of a pass on the GUI thread: the busy count of its order taken
  /// back, and the event reset unless another order came meanwhile.
  void endPass();

  UdrixEnv env_;
  /// Lets work handed to the GUI thread see that the run object has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::atomic<int> passes_{0};
  std::mutex mu_;  // guards resumed_
  std::condition_variable_any cv_;
  bool resumed_ = false;
  std::jthread thread_;  // last: it uses everything above
};

}  // namespace zovo
