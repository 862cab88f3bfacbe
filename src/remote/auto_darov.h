// The automation object a client of the automation service holds: the 21
// members of the automation interface over the program's remote-command
// object, its automation run object and its script commands. Each client
// object has its own Error, Head_ID and lastSout; the run object is shared.
// Qt-free; GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/device_types.h"
#include "remote/vexmo.h"

namespace zovo {

class Event;
class TEbrin;
class TUdrix;

/// What the automation objects reach in the program. GUI thread.
class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  /// The remote-command object (made at the window's first show); throws
  /// RemoteCommandError while there is none.
  virtual TEbrin& remoteObject() = 0;
  /// The automation run object.
  virtual TUdrix& runObject() = 0;
  /// The event that orders an automation run ("newOLE").
  virtual Event& newOLE() = 0;
  /// The device object exists.
  virtual bool hasDevice() = 0;
  /// The device's controller kind is not none.
  virtual bool controllerPresent() = 0;
  /// Sets the device's measuring head.
  virtual void setHead(TDarovHeadTyp head) = 0;
  /// A script runs.
  virtual bool scriptRunning() = 0;
  /// Whether the command table knows the keyword (or line).
  virtual bool knowsScriptCommand(const std::string& cmd) = 0;
  /// Runs one script command for a remote caller (only when it is
  /// remote-capable). Throws what the command throws.
  virtual void runScriptCommand(const std::string& cmd, const std::string& param) = 0;
  /// The remote-capable script commands, one line each.
  virtual std::string commandListText() = 0;
  /// Writes them to "Command List.txt" in the script folder (no box is shown).
  virtual void writeCommandList() = 0;
  /// `AutomationClient` (the caption, NoDialog) follows this.
  virtual void setAutomationClient(bool on) = 0;
  /// Closes the program as its window's close does (the unsaved record set
  /// settled, the closing writes), later, from the event loop; `closed`
  /// gets an empty text once the program is ending, else why it stays open.
  virtual void closeProgram(std::function<void(const std::string& refusal)> closed) = 0;

  /// The client objects that exist now.
  int clientObjects() const { return clients_; }

 private:
  friend class TAutoDarov;
  int clients_ = 0;
};

/// One client's automation object. Members that fail throw (the service
/// answers the client with an error reply and the message).
class TAutoDarov {
 public:
  /// `AutomationClient` is set while any object that `countsAsClient` exists.
  TAutoDarov(AutomationHost& host, bool countsAsClient);
  ~TAutoDarov();
  TAutoDarov(const TAutoDarov&) = delete;
  TAutoDarov& operator=(const TAutoDarov&) = delete;

  /// One remote command on the remote-command object; `answered` gets its
  /// reply (with the end mark where the protocol has one) or its failure,
  /// which lastSout keeps too. A record command is answered once its record
  /// is made.
  void sendCmd(const std::string& Sin, VexmoAnswered answered);
  /// The head must be chosen first (MEASURING_HEAD); the first INIT that
  /// succeeds starts the automation thread with one pass, which BUSY shows.
  void INIT(bool value);
  void CURRENT(int32_t value);
  void MEASURING_HEAD(int32_t value);
  /// The measuring-position code and the ID are single name parts, the
  /// destination folder an existing folder below the data folder: others
  /// are refused (RemotePathError) and the old value stays.
  void MTP_CODE(const std::string& value);
  void ID(const std::string& value);
  void DEST_DIR(const std::string& value);
  /// Orders a run; throws RemoteCommandError before a successful INIT. A RUN
  /// during a run is carried out after it.
  void RUN(bool value);
  /// True while a run is ordered or in progress, or a script runs.
  bool BUSY();
  /// Error: 0 ready, 1 INIT failed; 2 when the last automation run wrote
  /// no file, 3 when the last script run (started after the last INIT or
  /// RUN) ended before its end: an error, a stop at the window. For 2 and
  /// 3, sOut then tells why.
  int32_t ERROR_NO();
  void DO_F0(bool value);
  void DO_Fm(bool value);
  void DO_FvFm(bool value);
  void DO_NIR(bool value);
  /// true: the program closes as by its window and ends; `stopped` gets an
  /// empty text once it is ending, else why it stays open (the member fails
  /// with it, and lastSout keeps it). false: nothing (`stopped` at once).
  void STOP(bool value, std::function<void(const std::string& refusal)> stopped);
  void Cmdset();
  /// -1 for an unknown command (lastSout "unknown"), else 0 (lastSout "OK").
  int32_t scriptCmd(const std::string& cmd, const std::string& Param);
  void scriptPrc(const std::string& cmd, const std::string& Param);
  std::string sOut() const { return lastSout; }
  std::string CmdsetStr();
  bool VALID() const { return lastSout == "OK"; }

  int32_t Error = 0;
  int32_t Head_ID = -1;
  /// The last reply of sendCmd, "OK" / "unknown" of the script members, or
  /// the message of the last member that failed.
  std::string lastSout;

 private:
  AutomationHost& host_;
  const bool countsAsClient_;
  /// Lets an answer that comes after this object went do nothing to it.
  std::shared_ptr<bool> alive_;
};

}  // namespace zovo
