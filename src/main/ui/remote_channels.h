// The program's remote channels: the command server on the user's local
// socket and the automation service on the session bus, both over the
// program's remote-command object, and the automation run object with its
// thread. Made by the program's main after the first show. GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace zovo {

class AutomationBus;
class CommandSocketServer;
class ProgramApp;
class TUdrix;
class WindowSignals;

class RemoteChannels : public QObject {
  Q_OBJECT

 public:
  explicit RemoteChannels(ProgramApp& run, QObject* parent = nullptr);
  ~RemoteChannels() override;

  /// Serves the socket at `socketPath` and takes the service name on the
  /// session bus, with the window's requests (window_signals.h) beside the
  /// automation objects. A channel that cannot start is left out with a warning on
  /// the standard error; the program runs on without it.
  void start(const QString& socketPath);

  CommandSocketServer& socket() { return *socket_; }
  AutomationBus& bus() { return *bus_; }
  TUdrix& runObject() { return *udrix_; }
  WindowSignals& windowSignals() { return *signals_; }

 private:
  class Host;
  ProgramApp& run_;
  std::unique_ptr<TUdrix> udrix_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<CommandSocketServer> socket_;
  std::unique_ptr<AutomationBus> bus_;
  std::unique_ptr<WindowSignals> signals_;
};

}  // namespace zovo
