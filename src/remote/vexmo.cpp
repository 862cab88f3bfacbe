// The remote-command decoder.
#include "remote/vexmo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <utility>

#include "platform/encoding.h"
#include "platform/message_log.h"
#include "platform/text_format.h"
#include "remote/image_writers.h"
#include "remote/remote_paths.h"

namespace zovo {

namespace {

/// Characters `from` (1-based) on, at most `count` of them: the decoder's
/// copy, which answers what there is.
std::string copyOf(const std::string& s, size_t from, size_t count = std::string::npos) {
  return from - 1 < s.size() ? s.substr(from - 1, count) : std::string();
}

/// A command's text as an error message quotes it: UTF-8, control
/// characters as "?", at most 100 characters.
std::string printable(std::string_view s) {
  std::string t(s.substr(0, 100));
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return cp1252ToUtf8(t);
}

/// The command is shorter than its layout.
[[noreturn]] void tooShort(const std::string& s) {
  throw RemoteCommandError("Command \"" + printable(s) + "\" is too short");
}

}  // namespace

TVexmo::TVexmo(VexmoHost& host) : host_(host), alive_(std::make_shared<bool>(true)) {}

TVexmo::~TVexmo() { *alive_ = false; }

void TVexmo::setBusy(bool isBusy) {
  if (isBusy)
    ++busy;
  else if (--busy < 0)
    busy = 0;
}

void TVexmo::setFilename(const std::string& s) {
  Name1 = s;
  Name2.clear();
  nameFromRemote = false;
}

namespace {

/// The message of an error a command raised: one line.
// Called where `e` is caught: memory and threads the system refused are
// named as such.
std::string messageOf(const std::exception& e) {
  std::string message = exceptionText(std::current_exception(), e.what());
  std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return message;
}

}  // namespace

void TVexmo::handleVexocmd(const std::string& latin1Line, VexmoAnswered answered) {
  if (busy > 0) {
    const std::string reply = std::string("busy") + kEndMark;
    sendAnswer(reply);
    answered({true, reply});
    return;
  }
  // A failed command changes neither the reply nor the file name: the
  // decoder works on copies that are taken over only when it succeeded.
  const std::string name1 = Name1, name2 = Name2;
  const bool fromRemote = nameFromRemote;
  auto pending = std::make_shared<Pending>();
  pending->answered = std::move(answered);
  host_.beginCommand();
  // A command that waits lets a nested one in: each knows its own.
  const std::shared_ptr<Pending> outer = std::exchange(decoding_, pending);
  std::string reply;
  std::string error;
  bool failed = false;
  try {
    decodeCmd(latin1Line, reply);
  } catch (const std::exception& e) {
    failed = true;
    error = messageOf(e);
  } catch (...) {
    failed = true;
    error = "unknown error";
  }
  decoding_ = outer;
  if (failed) {
    Name1 = name1;
    Name2 = name2;
    nameFromRemote = fromRemote;
    host_.endCommand();
    pending->answered({false, error});
    return;
  }
  pending->reply = reply;
  pending->decoded = true;
  // A record command is answered when its record ended (which may have
  // happened already, when the request was refused at once).
  if (pending->awaitsRecord && !pending->recordEnded) return;
  complete(*pending);
}

void TVexmo::complete(Pending& p) {
  host_.endCommand();
  const VexmoAnswered answered = std::move(p.answered);
  p.answered = nullptr;
  if (p.failed) {
    if (answered) answered({false, p.failure});
    return;
  }
  // A record the road had no room for: answered as a busy program answers.
  std::string reply = p.busyReply ? std::string("busy") : p.reply;
  if (reply != kConnected && reply != kDisconnected) reply += kEndMark;
  sendAnswer(reply);
  if (answered) answered({true, reply});
}

void TVexmo::handleVexocmd(const std::string& latin1Line) {
  struct State {
    bool returned = false;
    bool answered = false;
    VexmoAnswer answer;
  };
  auto state = std::make_shared<State>();
  std::weak_ptr<bool> alive = alive_;
  handleVexocmd(latin1Line, [this, state, alive](const VexmoAnswer& a) {
    state->answered = true;
    state->answer = a;
    // A failure after the caller went has no one to tell but the program.
    const std::shared_ptr<bool> live = alive.lock();
    if (state->returned && !a.ok && live && *live)
      host_.reportError(std::make_exception_ptr(RemoteCommandError(a.text)));
  });
  state->returned = true;
  if (state->answered && !state->answer.ok) throw RemoteCommandError(state->answer.text);
}

void TVexmo::sendAnswer(const std::string& s) {
  Antwort = s;
  host_.answerSent(s, connected);
}

int TVexmo::toInt(std::string_view text) {
  const std::optional<int64_t> v = parseInteger(text);
  if (!v || *v < INT_MIN || *v > INT_MAX) throw RemoteCommandError("'" + printable(text) + "' is not a valid integer value");
  return int(*v);
}

int TVexmo::parDigits(std::string_view text) {
  if (text.size() != 3) throw RemoteCommandError("PAR \"" + printable(text) + "\" needs three hexadecimal digits");
  int value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      throw RemoteCommandError("PAR \"" + printable(text) + "\" is not hexadecimal");
    value = value * 16 + d;
  }
  return value;
}

std::string TVexmo::saveAfterFile() { return resolveRemoteName(host_.dataFolder(), getFilename()).string(); }

void TVexmo::recordThenSave(void (VexmoHost::*request)(RecordEnded), bool saveAfter) {
  const std::shared_ptr<Pending> pending = decoding_;
  if (!pending) throw RemoteCommandError("A record is asked for outside a command");
  // A name the policy refuses fails the command before the record is made.
  if (saveAfter && !Name1.empty()) saveAfterFile();
  setBusy(true);
  pending->awaitsRecord = true;
  std::weak_ptr<bool> alive = alive_;
  try {
    (host_.*request)([this, alive, pending, saveAfter](const RecordEnd& end) {
      const std::shared_ptr<bool> live = alive.lock();
      if (pending->recordEnded || !live || !*live) return;
      pending->recordEnded = true;
      if (end.status == RecordEnd::Made) {
        if (saveAfter && !Name1.empty()) {
          try {
            host_.saveRecord(saveAfterFile());
          } catch (const std::exception& e) {
            pending->failed = true;
            pending->failure = messageOf(e);
          } catch (...) {
            pending->failed = true;
            pending->failure = "unknown error";
          }
        }
      } else if (end.status == RecordEnd::Busy) {
        pending->busyReply = true;
      } else {
        pending->failed = true;
        pending->failure = end.why.empty() ? std::string("No record was made") : end.why;
      }
      // Free for the next command before the answer goes out.
      setBusy(false);
      if (pending->decoded) complete(*pending);
    });
  } catch (...) {
    // Refused before it was queued: the counter goes back.
    if (!pending->recordEnded) {
      pending->recordEnded = true;
      setBusy(false);
    }
    throw;
  }
}

void TVexmo::newRecord(bool keepFoFm) {
  NIRnr = 0;
  host_.newRecord(keepFoFm);
}

std::filesystem::path TVexmo::nirFile(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return resolveRemoteName(host_.dataFolder(), getFilename() + digits);
}

void TVexmo::saveNIR() {
  ++NIRnr;
  saveTiff(host_.headerIRFrame(), nirFile(NIRnr).string(), displayShift());
}

void TVexmo::decodeCmd(const std::string& s, std::string& v) {
  v = s;
  if (s == kConnected || s == "HiVode") {
    v = kConnected;
    connected = true;
    host_.disableDialog(true);
  }
  if (!connected) return;
  bool saveAfter = false;
  if (s == kDisconnected || s == "ByVode") {
    v = kDisconnected;
    connected = false;
    host_.disableDialog(false);
    host_.enablePARsensor(false);
    return;  // no save follows
  }
  if (s.empty()) return;
  switch (s[0]) {
    case 'A':
      nameFromRemote = true;
      Name1 = copyOf(s, 2, 4);
      v = Name1;
      return;
    case 'B':
      nameFromRemote = true;
      Name2 = copyOf(s, 2, 4);
      v = Name2;
      return;
    case 'C': {
      if (s.size() < 2) tooShort(s);
      const bool keep = s[1] == '1';
      Name1 = copyOf(s, 3);
      Name2.clear();
      nameFromRemote = true;
      newRecord(keep);
      v = Name1;
      return;
    }
    case 'a': {
      if (s.size() < 2) tooShort(s);
      const auto flags = static_cast<unsigned char>(s[1]);
      saveAfter = flags & 1;
      if (flags & 2 && s.size() < 5) tooShort(s);
      const int par = flags & 2 ? parDigits(copyOf(s, 3, 3)) : 0;
      // A save name the policy refuses fails the command before anything changes.
      if (saveAfter && !Name1.empty()) saveAfterFile();
      if (flags & 2) {
        host_.enablePARsensor(true);
        host_.setPAR(par);
      } else {
        host_.enablePARsensor(false);
      }
      recordThenSave(&VexmoHost::satPulse, saveAfter);
      return;
    }
    case 'f':
      if (s.size() < 2) tooShort(s);
      saveAfter = s[1] == '1';
      recordThenSave(&VexmoHost::measureFoFm, saveAfter);
      return;
    case 'b':
      host_.setActinicLight(toInt(copyOf(s, 4, 2)));
      return;
    case 'c':
      if (s == "c0001") {
        host_.measureAbs();
      } else if (s.size() >= 2 && s[1] == '1') {
        if (s.size() < 5) tooShort(s);
        nirFile(NIRnr + 1);  // a refused name fails before the measurement
        host_.measureNIR(static_cast<unsigned char>(s[4]));
        saveNIR();
      }
      return;
    case 'g': {
      if (s.size() < 5) tooShort(s);
      const int par = parDigits(copyOf(s, 3, 3));
      host_.enablePARsensor(true);
      host_.setPAR(par);
      v = host_.getLiveResult();
      return;
    }
    default:
      break;
  }
  if (s == "r")
    v = host_.getRecordResult();
  else if (s == "i")
    v = kVersion;
  else if (s == "u")
    v = getTimeString();
  else if (s == "d")
    v = getFilename();
}

}  // namespace zovo
