// The program's remote channels: the command server on the user's local
// socket and the automation service on the session bus, both over the
// program's remote-command object, and the automation run object with its
// thread. Made by the program's main before the start-up, so that clients
// reach the program while it still starts: remote commands are answered
// "busy" then, the automation run object is busy, and the automation members
// that need the started instrument fail with a message; a head the client
// names answers the start-up's head question. GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instrument/device_types.h"

namespace zovo {

class AutomationBus;
class CommandSocketServer;
class MainWindow;
class MeasurementControl;
class MyVexmoHandler;
class ProgramContext;
class TEbrin;
class TUdrix;
class WindowSignals;

class RemoteChannels : public QObject {
  Q_OBJECT

 public:
  /// `remote`: the remote handler whose command object the channels
  /// address. `measurement`: its Measure caption follows an automation
  /// client. `window`: the script language, and the close a client asks
  /// for. `setHeadByClient`: a head the automation client names (the
  /// start-up's, Program::setHeadByClient).
  RemoteChannels(ProgramContext& run, MyVexmoHandler& remote, MeasurementControl& measurement, MainWindow& window,
                 std::function<void(TDarovHeadTyp)> setHeadByClient, QObject* parent = nullptr);
  ~RemoteChannels() override;

  /// Serves the socket at `socketPath` and takes the service name on the
  /// session bus, with the window's requests (window_signals.h) beside the
  /// automation objects. A channel that cannot start is left out with a warning on
  /// the standard error; the program runs on without it.
  void start(const QString& socketPath);
  /// The start-up is over (started or not): the run object is no longer
  /// held busy for it, and a close a client asked for meanwhile goes ahead.
  void startupEnded();
  /// The start-up failed and the program ends (before startupEnded): every
  /// peer of the socket is answered "-The program cannot start: " and
  /// `reason` (each line it sent, or once where it sent none yet) and its
  /// connection closed; the automation members fail with the same words.
  void startFailed(const std::string& reason);
  /// A client's close of the window ("EXIT", the automation "STOP"), as by
  /// the user: the unsaved record set settled, the closing work, the end.
  /// Runs from the event loop once the program has started, and once the
  /// record set being written to a file (a save that lets the window's
  /// events in) is written: the close never runs inside a save. `closed`
  /// gets an empty text once the program is ending, else why it stays
  /// open. Requests that come while a close runs get its outcome.
  void closeWindow(std::function<void(const std::string& refusal)> closed);

  CommandSocketServer& socket() { return *socket_; }
  AutomationBus& bus() { return *bus_; }
  TUdrix& runObject() { return *udrix_; }
  WindowSignals& windowSignals() { return *signals_; }

 private:
  class Host;
  ProgramContext& run_;
  MainWindow& window_;
  std::unique_ptr<TUdrix> udrix_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<CommandSocketServer> socket_;
  std::unique_ptr<AutomationBus> bus_;
  std::unique_ptr<WindowSignals> signals_;
  /// Answers every command "busy" while the program starts.
  std::unique_ptr<TEbrin> startingRemote_;
  /// The clients' close requests not yet answered; one close runs for them.
  std::vector<std::function<void(const std::string&)>> closeWaiting_;
  bool closeScheduled_ = false;
  bool closing_ = false;
  /// The saves writing the record set to a file (they let events in).
  int writing_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  /// A close is asked for and nothing holds it: it runs from the event loop.
  void scheduleClose();
  /// Why the start-up failed (empty while it has not).
  std::string startFailure_;
  /// Closes the window for the waiting requests and answers them.
  void closeNow();

  /// The object remote commands go to: the program's, or while it starts
  /// the busy one. Throws RemoteCommandError when there is neither.
  TEbrin& remoteObject();
  /// A socket line that answers the start-up's head question
  /// ("_selectUnit_<head>", refused when nothing asks), or comes while the
  /// start-up waits for that answer with nobody at a screen (an "EXIT" ends
  /// the start, any other line is told what the start waits for): answered
  /// here, true. False for the lines the remote object answers.
  bool answerStartQuestion(const std::string& line, const std::function<void(bool, const std::string&)>& answer);
};

}  // namespace zovo
