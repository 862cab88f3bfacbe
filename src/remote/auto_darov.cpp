// The automation object of one client.
#include "remote/auto_darov.h"

#include "remote/ebrin.h"
#include "remote/remote_paths.h"
#include "remote/udrix.h"

namespace zovo {

namespace {

// Keeps lastSout honest: a member that fails leaves its message there, so
// VALID is false after it.
template <class F>
auto keepingError(std::string& lastSout, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    lastSout = e.what();
    throw;
  }
}

}  // namespace

TAutoDarov::TAutoDarov(AutomationHost& host, bool countsAsClient)
    : host_(host), countsAsClient_(countsAsClient), alive_(std::make_shared<bool>(true)) {
  if (countsAsClient_ && host_.clients_++ == 0) host_.setAutomationClient(true);
}

TAutoDarov::~TAutoDarov() {
  if (countsAsClient_ && --host_.clients_ == 0) host_.setAutomationClient(false);
}

void TAutoDarov::sendCmd(const std::string& Sin, VexmoAnswered answered) {
  TEbrin* remote = nullptr;
  try {
    remote = &host_.remoteObject();
  } catch (const std::exception& e) {
    lastSout = e.what();
    answered({false, lastSout});
    return;
  }
  remote->handleVexocmd(Sin, [this, alive = std::weak_ptr<bool>(alive_), answered](const VexmoAnswer& a) {
    // The client may have let go of its object while a record was made.
    if (alive.lock()) lastSout = a.text;
    answered(a);
  });
}

void TAutoDarov::INIT(bool value) {
  if (!value) return;
  TUdrix& run = host_.runObject();
  run.MTP_Code = "MTP";
  run.ID = "ID";
  run.Path = ".";
  run.lastRunError.clear();
  run.scriptRunsAtOrder = run.host().scriptRunsStarted();
  run.host().disableDialog(true);
  Error = (Head_ID != -1 && host_.controllerPresent()) ? 0 : 1;
  // BUSY says that a run is in progress: only the first INIT that succeeds
  // starts one (the thread's first pass, which the standing order of the
  // event makes). A failed INIT and a later one start nothing.
  if (Error != 0 || run.resumed()) return;
  if (host_.newOLE().isSet()) run.setBusy(true);
  run.handleOLE(true);
}

void TAutoDarov::CURRENT(int32_t) {}

void TAutoDarov::MEASURING_HEAD(int32_t value) {
  if (!host_.hasDevice()) return;
  Head_ID = value;
  switch (value) {
    case 1: host_.setHead(RODUD); break;
    case 2: host_.setHead(TRILB); break;
    case 3: host_.setHead(FENNred); break;
    case 4: host_.setHead(VEDA); break;
    case 5: host_.setHead(Ruvik); break;
    default: break;  // only kept
  }
}

void TAutoDarov::MTP_CODE(const std::string& value) {
  checkRemoteNamePart(value, "MTP_CODE");
  host_.runObject().MTP_Code = value;
}

void TAutoDarov::ID(const std::string& value) {
  checkRemoteNamePart(value, "ID");
  host_.runObject().ID = value;
}

void TAutoDarov::DEST_DIR(const std::string& value) {
  TUdrix& run = host_.runObject();
  resolveRemoteFolder(run.host().dataFolder(), value);
  run.Path = value;
}

void TAutoDarov::RUN(bool value) {
  if (!value) return;
  TUdrix& run = host_.runObject();
  // Without a successful INIT no run can start: BUSY would never fall.
  if (!run.resumed()) throw RemoteCommandError("No run without a successful INIT");
  run.lastRunError.clear();
  run.scriptRunsAtOrder = run.host().scriptRunsStarted();
  run.setBusy(true);
  host_.newOLE().set();
}

bool TAutoDarov::BUSY() { return host_.runObject().isBusy() || host_.scriptRunning(); }

int32_t TAutoDarov::ERROR_NO() {
  if (Error != 0) return Error;
  // The error of the last run, which sOut tells from now on.
  TUdrix& run = host_.runObject();
  if (!run.lastRunError.empty()) {
    lastSout = run.lastRunError;
    return 2;
  }
  // A script run's error, unless an automation run was ordered after it.
  VexmoHost& h = run.host();
  if (std::string why = h.scriptRunError(); !why.empty() && h.scriptRunsStarted() != run.scriptRunsAtOrder) {
    lastSout = why;
    return 3;
  }
  return 0;
}

void TAutoDarov::DO_F0(bool) { host_.runObject().RunAction = TUdrixAction::doFo; }
void TAutoDarov::DO_Fm(bool) { host_.runObject().RunAction = TUdrixAction::doFm; }
void TAutoDarov::DO_FvFm(bool) { host_.runObject().RunAction = TUdrixAction::doFvFm; }
void TAutoDarov::DO_NIR(bool) { host_.runObject().RunAction = TUdrixAction::doNIR; }

void TAutoDarov::STOP(bool value, std::function<void(const std::string& refusal)> stopped) {
  if (!value) {
    stopped(std::string());
    return;
  }
  host_.closeProgram([this, alive = std::weak_ptr<bool>(alive_), stopped](const std::string& refusal) {
    // The client may have let go of its object meanwhile.
    if (!refusal.empty() && alive.lock()) lastSout = refusal;
    stopped(refusal);
  });
}

void TAutoDarov::Cmdset() { host_.writeCommandList(); }

int32_t TAutoDarov::scriptCmd(const std::string& cmd, const std::string& Param) {
  return keepingError(lastSout, [&] {
    if (!host_.knowsScriptCommand(cmd)) {
      lastSout = "unknown";
      return -1;
    }
    host_.runScriptCommand(cmd, Param);
    lastSout = "OK";
    return 0;
  });
}

void TAutoDarov::scriptPrc(const std::string& cmd, const std::string& Param) { scriptCmd(cmd, Param); }

std::string TAutoDarov::CmdsetStr() { return host_.commandListText(); }

}  // namespace zovo
