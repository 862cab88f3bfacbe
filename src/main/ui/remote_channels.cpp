// The program's remote channels.
#include "main/ui/remote_channels.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "instrument/device.h"
#include "main/measurement_control.h"
#include "main/program_scripts.h"
#include "main/remote_handler.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/ui/script_ui.h"
#include "main/ui/window_signals.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/named_sync.h"
#include "remote/auto_darov.h"
#include "remote/udrix.h"
#include "remote/ui/automation_bus.h"
#include "remote/ui/command_socket.h"
#include "script/cmd_list.h"
#include "script/dispatcher.h"
#include "script/run_context.h"
#include "script/script_system.h"

namespace zovo {

// What the automation objects reach in the program.
class RemoteChannels::Host : public AutomationHost {
 public:
  Host(ProgramApp& run, TUdrix& udrix) : run_(run), udrix_(udrix), newOLE_(namedEvent("newOLE", true, true)) {}

  TEbrin& remoteObject() override {
    TEbrin* remote = program().remote();
    if (!remote) throw RemoteCommandError("The program is not ready for remote commands");
    return *remote;
  }
  TUdrix& runObject() override { return udrix_; }
  Event& newOLE() override { return *newOLE_; }
  bool hasDevice() override { return program().device() != nullptr; }
  bool controllerPresent() override { return program().device() && program().device()->Typ() != noDarov; }
  void setHead(TDarovHeadTyp head) override {
    if (TVovozuzi* dev = program().device()) dev->setHead(head);
  }
  bool scriptRunning() override { return scripts().system().ScriptRunning.load(); }
  bool knowsScriptCommand(const std::string& cmd) override {
    return !TCmdList::isUnknown(scripts().system().CommandTable().findCmd(cmd));
  }
  void runScriptCommand(const std::string& cmd, const std::string& param) override {
    program().remoteHandler().runScriptCommand(cmd, param);
  }
  std::string commandListText() override { return scripts().system().CommandTable().ExportToString(true); }
  void writeCommandList() override {
    // As the script editor's export, without its information box: a remote
    // command opens no dialog.
    ScriptSystem& sys = scripts().system();
    if (sys.CommandTable().Count() == 0) return;
    writeFileAtomic(sys.ScriptFolder / kCommandListFile, sys.CommandTable().ExportToString(true));
  }
  void setAutomationClient(bool on) override {
    program().AutomationClient = on;
    program().measurement().refreshMeasureCaption();
  }
  void terminate() override {
    // After the reply of the member went out.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  }

 private:
  Program& program() { return run_.program(); }
  ProgramScripts& scripts() { return run_.window().scripts().scripts(); }

  ProgramApp& run_;
  TUdrix& udrix_;
  std::shared_ptr<Event> newOLE_;
};

RemoteChannels::RemoteChannels(ProgramApp& run, QObject* parent) : QObject(parent), run_(run) {
  Program& program = run.program();
  UdrixEnv env;
  env.clock = &program.clock();
  env.post = program.env().post;
  env.newOLE = namedEvent("newOLE", true, true);
  env.headerFmFrame = [&program]() -> const Bildfeld* { return program.recordHeader().FmFrame.get(); };
  udrix_ = std::make_unique<TUdrix>(program.remoteHandler(), std::move(env));
  host_ = std::make_unique<Host>(run, *udrix_);
  socket_ = std::make_unique<CommandSocketServer>(
      [&program](const std::string& line, CommandSocketServer::Answer answer) {
        TEbrin* remote = program.remote();
        if (!remote) throw RemoteCommandError("The program is not ready for remote commands");
        remote->handleVexocmd(line, [answer](const VexmoAnswer& a) { answer(a.ok, a.text); });
      },
      // Closed as by the user (the save prompt, the closing work, the end).
      [&run] { run.window().close(); });
  bus_ = std::make_unique<AutomationBus>(*host_);
  signals_ = std::make_unique<WindowSignals>(program);
}

RemoteChannels::~RemoteChannels() {
  signals_.reset();
  bus_.reset();
  socket_.reset();
  host_.reset();
  udrix_.reset();
}

void RemoteChannels::start(const QString& socketPath) {
  // The idle time of the socket's connections: the program's ".cfg",
  // [Remote] IdleMinutes (1 to 1440).
  const int minutes = IniFile(run_.program().cfgName())
                          .readInteger("Remote", "IdleMinutes", int(CommandSocketServer::kDefaultIdleTime.count()));
  socket_->setIdleTime(std::chrono::minutes(std::clamp(minutes, 1, 24 * 60)));
  QString error;
  if (!socket_->listen(socketPath, &error))
    std::fprintf(stderr, "Zovozarad: no command socket: %s\n", qPrintable(error));
  if (!bus_->start(&error)) {
    std::fprintf(stderr, "Zovozarad: no automation service: %s\n", qPrintable(error));
    return;
  }
  if (!signals_->serve(QDBusConnection::sessionBus()))
    std::fprintf(stderr, "Zovozarad: no window requests on the session bus\n");
}

}  // namespace zovo
