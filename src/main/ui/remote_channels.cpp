// The program's remote channels.
#include "main/ui/remote_channels.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "instrument/device.h"
#include "main/measurement_control.h"
#include "main/program.h"
#include "main/program_context.h"
#include "main/program_scripts.h"
#include "main/remote_handler.h"
#include "main/settings_files.h"
#include "main/ui/main_window.h"
#include "main/ui/script_ui.h"
#include "main/ui/window_signals.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message_log.h"
#include "platform/named_sync.h"
#include "platform/text_format.h"
#include "remote/auto_darov.h"
#include "remote/ebrin.h"
#include "remote/udrix.h"
#include "remote/vexmo.h"
#include "remote/ui/automation_bus.h"
#include "remote/ui/command_socket.h"
#include "script/cmd_list.h"
#include "script/dispatcher.h"
#include "script/run_context.h"
#include "script/script_system.h"

namespace zovo {

namespace {

// The answer of what needs the started instrument while it starts.
constexpr const char* kStarting = "The program is still starting: try again when it has started";
constexpr const char* kLoadParFile = "Load Par File = ";
// A peer's answer to the start-up's "Select Unit".
constexpr std::string_view kSelectUnit = "_selectUnit_";

}  // namespace

// What the automation objects reach in the program.
class RemoteChannels::Host : public AutomationHost {
 public:
  Host(RemoteChannels& channels, ProgramContext& run, MyVexmoHandler& remote, MeasurementControl& measurement,
       MainWindow& window, std::function<void(TDarovHeadTyp)> setHeadByClient, TUdrix& udrix)
      : channels_(channels),
        run_(run),
        remote_(remote),
        measurement_(measurement),
        window_(window),
        setHeadByClient_(std::move(setHeadByClient)),
        udrix_(udrix),
        newOLE_(namedEvent("newOLE", true, true)) {}

  TEbrin& remoteObject() override { return channels_.remoteObject(); }
  TUdrix& runObject() override { return udrix_; }
  Event& newOLE() override { return *newOLE_; }
  // While the instrument starts, a head named by the client answers the
  // start-up's head question (or waits for it).
  bool hasDevice() override { return run_.device() != nullptr || run_.starting(); }
  bool controllerPresent() override {
    requireStarted();
    return run_.device() && run_.device()->Typ() != noDarov;
  }
  void setHead(TDarovHeadTyp head) override { setHeadByClient_(head); }
  bool scriptRunning() override { return remote_.scriptRunning(); }
  bool knowsScriptCommand(const std::string& cmd) override {
    if (answersParTableQuestion(cmd)) return true;
    requireStarted();
    return !TCmdList::isUnknown(scripts().system().CommandTable().findCmd(cmd));
  }
  void runScriptCommand(const std::string& cmd, const std::string& param) override {
    // While the start-up asks for the actinic-light table, the client's
    // table answers it.
    if (answersParTableQuestion(cmd)) {
      window_.program().setParTableByClient(param);
      return;
    }
    requireStarted();
    remote_.runScriptCommand(cmd, param);
  }
  std::string commandListText() override {
    requireStarted();
    return scripts().system().CommandTable().ExportToString(true);
  }
  void writeCommandList() override {
    requireStarted();
    // As the script editor's export, without its information box: a remote
    // command opens no dialog.
    ScriptSystem& sys = scripts().system();
    if (sys.CommandTable().Count() == 0) return;
    writeFileAtomic(sys.ScriptFolder / kCommandListFile, sys.CommandTable().ExportToString(true));
  }
  void setAutomationClient(bool on) override {
    run_.AutomationClient = on;
    measurement_.refreshMeasureCaption();
  }
  void closeProgram(std::function<void(const std::string&)> closed) override {
    channels_.closeWindow(std::move(closed));
  }

 private:
  ProgramScripts& scripts() { return window_.scripts().scripts(); }
  // What needs the started instrument (and the command table of the first
  // show) fails with a clear message until it stands, naming the question
  // the start-up waits for the client to answer.
  void requireStarted() {
    if (!run_.starting()) return;
    const std::string& question = run_.state().startQuestion;
    throw RemoteCommandError(question.empty() ? std::string(kStarting)
                                              : "The program is still starting: " + question);
  }
  bool answersParTableQuestion(const std::string& cmd) {
    return run_.starting() && cmd == kLoadParFile && window_.program().parTableAsked();
  }

  RemoteChannels& channels_;
  ProgramContext& run_;
  MyVexmoHandler& remote_;
  MeasurementControl& measurement_;
  MainWindow& window_;
  std::function<void(TDarovHeadTyp)> setHeadByClient_;
  TUdrix& udrix_;
  std::shared_ptr<Event> newOLE_;
};

RemoteChannels::RemoteChannels(ProgramContext& run, MyVexmoHandler& remote, MeasurementControl& measurement,
                               MainWindow& window, std::function<void(TDarovHeadTyp)> setHeadByClient, QObject* parent)
    : QObject(parent), run_(run), window_(window) {
  UdrixEnv env;
  env.clock = &run.clock();
  env.post = run.env().post;
  env.newOLE = namedEvent("newOLE", true, true);
  env.headerFmFrame = [&run]() -> const Bildfeld* { return run.recordHeader().FmFrame.get(); };
  udrix_ = std::make_unique<TUdrix>(remote, std::move(env));
  host_ = std::make_unique<Host>(*this, run, remote, measurement, window, std::move(setHeadByClient), *udrix_);
  socket_ = std::make_unique<CommandSocketServer>(
      [this](const std::string& line, CommandSocketServer::Answer answer) {
        if (answerStartQuestion(line, answer)) return;
        remoteObject().handleVexocmd(line, [answer](const VexmoAnswer& a) { answer(a.ok, a.text); });
      },
      [this](CommandSocketServer::Closed closed) { closeWindow(std::move(closed)); });
  bus_ = std::make_unique<AutomationBus>(*host_);
  signals_ = std::make_unique<WindowSignals>(run);
  // A close asked for while the record set is written waits for the end
  // of the save: closing would write the unsaved set once more beside it.
  run.events().recordSetWriting.add([this, alive = std::weak_ptr<bool>(alive_)](bool writing) {
    if (!alive.lock()) return;
    writing_ = std::max(0, writing_ + (writing ? 1 : -1));
    if (!writing) scheduleClose();
  });
  // While the instrument starts, the run object is busy and every remote
  // command is answered "busy".
  if (run.starting()) {
    udrix_->setBusy(true);
    startingRemote_ = std::make_unique<TEbrin>(remote);
    startingRemote_->setBusy(true);
  }
}

TEbrin& RemoteChannels::remoteObject() {
  // A failed start-up answers with its reason, whatever it made before.
  if (!startFailure_.empty()) throw RemoteCommandError(startFailure_);
  if (TEbrin* remote = run_.remote()) return *remote;
  if (startingRemote_) return *startingRemote_;
  throw RemoteCommandError("The program takes no remote commands: its start-up failed");
}

bool RemoteChannels::answerStartQuestion(const std::string& line,
                                         const std::function<void(bool, const std::string&)>& answer) {
  if (!startFailure_.empty()) return false;
  Program& program = window_.program();
  if (line.rfind(kSelectUnit, 0) == 0) {
    try {
      program.selectUnitByPeer(line.substr(kSelectUnit.size()));
    } catch (const std::exception& e) {
      answer(false, e.what());
      return true;
    }
    answer(true, line + TVexmo::kEndMark);
    return true;
  }
  if (!run_.starting() || !program.headAskedOfPeers()) return false;
  // The server closes the window for an "EXIT" answered so: the close ends
  // the wait, and the program ends.
  if (equalsIgnoreCase(line, "EXIT")) {
    answer(true, line + TVexmo::kEndMark);
    return true;
  }
  answer(false, "The program is still starting: " + run_.state().startQuestion);
  return true;
}

void RemoteChannels::startFailed(const std::string& reason) {
  startFailure_ = "The program cannot start: " + reason;
  socket_->refuseAll(startFailure_);
}

void RemoteChannels::startupEnded() {
  if (startingRemote_) {
    startingRemote_.reset();
    udrix_->setBusy(false);
  }
  if (closeWaiting_.empty() || closeScheduled_ || writing_ > 0) return;
  if (!window_.isVisible()) {
    // The start-up did not end in the window (it failed, or the window was
    // closed while it asked): the program ends now.
    auto waiting = std::move(closeWaiting_);
    closeWaiting_.clear();
    for (auto& closed : waiting) closed(std::string());
    return;
  }
  closeScheduled_ = true;
  QTimer::singleShot(0, this, [this] { closeNow(); });
}

void RemoteChannels::closeWindow(std::function<void(const std::string& refusal)> closed) {
  // A start that waits for a peer's answer ends: the close follows its end.
  window_.program().endStartWaitingForPeer();
  closeWaiting_.push_back(std::move(closed));
  scheduleClose();
}

void RemoteChannels::scheduleClose() {
  // Asked while the program starts: once it has started. While a close
  // runs (its question open): its outcome answers this request too. While
  // the record set is written: once it is.
  if (closeWaiting_.empty() || run_.starting() || closing_ || closeScheduled_ || writing_ > 0) return;
  closeScheduled_ = true;
  QTimer::singleShot(0, this, [this] { closeNow(); });
}

void RemoteChannels::closeNow() {
  closeScheduled_ = false;
  // A save that began meanwhile lets this in from its progress: the close
  // follows its end.
  if (closeWaiting_.empty() || writing_ > 0) return;
  std::string refusal;
  if (window_.closing()) {
    // The user's own close has its question open: its answer decides.
    refusal = "The window is closing at the program already: ask again once its question is answered";
  } else {
    closing_ = true;
    // As by the user: the window's close runs Program::formClose.
    const bool closed = window_.close();
    closing_ = false;
    if (!closed) {
      refusal = window_.program().closeRefusal();
      if (refusal.empty()) refusal = "The program stays open";
    }
  }
  auto waiting = std::move(closeWaiting_);
  closeWaiting_.clear();
  for (auto& answer : waiting) answer(refusal);
  // The clients were told the program ends: it does, also when a window of
  // its own (a modal one of the user's) would keep the event loop going.
  if (refusal.empty()) QCoreApplication::quit();
}

RemoteChannels::~RemoteChannels() {
  signals_.reset();
  bus_.reset();
  socket_.reset();
  host_.reset();
  startingRemote_.reset();
  udrix_.reset();
}

void RemoteChannels::start(const QString& socketPath) {
  // The idle time of the socket's connections: the program's ".cfg",
  // [Remote] IdleMinutes (1 to 1440).
  static_assert(kIdleMinutesKey.def == CommandSocketServer::kDefaultIdleTime.count());
  socket_->setIdleTime(std::chrono::minutes(readConfigNumber(IniFile(run_.cfgName()), kIdleMinutesKey)));
  QString error;
  if (!socket_->listen(socketPath, &error))
    logNotice(LogCategory::Remote, "no command socket: " + error.toStdString());
  if (!bus_->start(&error)) {
    logNotice(LogCategory::Remote, "no automation service: " + error.toStdString());
    return;
  }
  if (!signals_->serve(QDBusConnection::sessionBus()))
    logNotice(LogCategory::Remote, "no window requests on the session bus");
}

}  // namespace zovo
