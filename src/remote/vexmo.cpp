// The remote-command decoder.
#include "remote/vexmo.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/encoding.h"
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

void TVexmo::handleVexocmd(const std::string& latin1Line) {
  std::string reply;
  if (busy > 0) {
    reply = "busy";
  } else {
    // A failed command changes neither the reply nor the file name: the
    // decoder works on copies that are taken over only when it succeeded.
    const std::string name1 = Name1, name2 = Name2;
    const bool fromRemote = nameFromRemote;
    host_.beginCommand();
    try {
      decodeCmd(latin1Line, reply);
      host_.endCommand();
    } catch (const RemoteCommandError&) {
      host_.endCommand();
      Name1 = name1;
      Name2 = name2;
      nameFromRemote = fromRemote;
      throw;
    } catch (const std::exception& e) {
      host_.endCommand();
      Name1 = name1;
      Name2 = name2;
      nameFromRemote = fromRemote;
      // The program's own messages may span lines; the reply is one.
      std::string message = e.what();
      std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
      throw RemoteCommandError(message);
    }
  }
  if (reply != kConnected && reply != kDisconnected) reply += kEndMark;
  sendAnswer(reply);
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

void TVexmo::recordThenSave(void (VexmoHost::*request)(std::function<void()>), bool saveAfter) {
  setBusy(true);
  auto ended = std::make_shared<bool>(false);
  std::weak_ptr<bool> alive = alive_;
  try {
    (host_.*request)([this, alive, ended, saveAfter] {
      if (*ended || alive.expired() || !*alive.lock()) return;
      *ended = true;
      setBusy(false);
      if (!saveAfter || Name1.empty()) return;
      try {
        host_.saveRecord(resolveRemoteName(host_.dataFolder(), getFilename()).string());
      } catch (...) {
        host_.reportError(std::current_exception());
      }
    });
  } catch (...) {
    // Refused before it was queued: the counter goes back.
    if (!*ended) {
      *ended = true;
      setBusy(false);
    }
    throw;
  }
}

void TVexmo::newRecord(bool keepFoFm) {
  NIRnr = 0;
  host_.newRecord(keepFoFm);
}

void TVexmo::saveNIR() {
  ++NIRnr;
  char number[16];
  std::snprintf(number, sizeof number, "%04d", int(NIRnr));
  const std::filesystem::path file = resolveRemoteName(host_.dataFolder(), getFilename() + number);
  saveTiff(host_.headerIRFrame(), file.string(), displayShift());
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
      if (flags & 2) {
        if (s.size() < 5) tooShort(s);
        const int par = parDigits(copyOf(s, 3, 3));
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
