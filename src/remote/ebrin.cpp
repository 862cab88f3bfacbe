// The underscore commands.
#include "remote/ebrin.h"

#include <array>
#include <cctype>

#include "model/frames.h"
#include "platform/encoding.h"
#include "remote/image_writers.h"
#include "remote/remote_paths.h"

namespace zovo {

namespace {

/// The words in the order they are tried; the first that occurs anywhere in
/// the command (its parameter included) is the command.
enum class Word : uint8_t {
  switchML, setML, setMLfreq, switchAL, setAL, setALwidth, setSP, setSPno, setSPiv, measureFoFm, measureFt,
  getFo, getFm, getFvFm, clearPictures, showPicture, showLiveVideo, savePicture, saveVuv, loadScript, runScript,
  saveTiff, status, scriptError,
};

struct WordRow {
  const char* text;
  Word word;
};

constexpr std::array<WordRow, 24> kWords{{
    {"switchML", Word::switchML},        {"setML_", Word::setML},
    {"setMLfreq", Word::setMLfreq},      {"switchAL", Word::switchAL},
    {"setAL_", Word::setAL},             {"setALwidth", Word::setALwidth},
    {"setSP_", Word::setSP},             {"setSPno_", Word::setSPno},
    {"setSPiv_", Word::setSPiv},         {"measureFoFm", Word::measureFoFm},
    {"measureFt", Word::measureFt},      {"getFo", Word::getFo},
    {"getFm", Word::getFm},              {"getFvFm", Word::getFvFm},
    {"clearPictures", Word::clearPictures}, {"showPicture", Word::showPicture},
    {"showLiveVideo", Word::showLiveVideo}, {"savePicture", Word::savePicture},
    {"saveVuv", Word::saveVuv},          {"loadScript", Word::loadScript},
    {"runScript", Word::runScript},      {"saveTiff", Word::saveTiff},
    {"status", Word::status},            {"scriptError", Word::scriptError},
}};

/// File names of the image writers are cut to 255 characters.
std::string cut255(const std::string& p) { return p.substr(0, 255); }

/// The reply of "_scriptError": "busy" while a script runs, "none" when the
/// last run ran to its end (or none ran yet), else why it ended before its
/// end, as one line of Latin-1.
std::string scriptErrorText(VexmoHost& h) {
  if (h.scriptRunning()) return "busy";
  std::string why = h.scriptRunError();
  if (why.empty()) return "none";
  for (char& c : why)
    if (c == '\r' || c == '\n') c = ' ';
  return utf8ToCp1252(why);
}

}  // namespace

TEbrin::TEbrin(VexmoHost& host) : TVexmo(host), IV_Frame(newFrame()) {}

TEbrin::~TEbrin() = default;

void TEbrin::storeFrame(const Bildfeld* frame) { copyFrame(frame, IV_Frame.get()); }

void TEbrin::savePicture(const std::string& fname) {
  const std::filesystem::path file = resolveRemoteName(host().dataFolder(), fname);
  host().savePicture(*IV_Frame, file.string());
}

void TEbrin::saveAsTiff(const std::string& fname) {
  const std::filesystem::path file = resolveRemoteName(host().dataFolder(), fname);
  saveTiff(IV_Frame.get(), file.string(), displayShift());
}

void TEbrin::loadScript(const std::string& fname) {
  // The script loader looks for <file name>.prg in the script folder; the
  // peer may name the file with or without its extension. The name must
  // hold up to the policy first.
  std::string name = fname;
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".prg") name.resize(name.size() - 4);
  }
  resolveRemoteName(host().dataFolder(), name + ".prg");
  setFilename(name);
  nameFromRemote = true;
  // (A command that fails leaves the file name as it was.)
  if (!host().loadScript())
    throw RemoteCommandError("No script \"" + cp1252ToUtf8(name) + ".prg\" to load in the script folder");
}

void TEbrin::decodeCmd(const std::string& s, std::string& v) {
  if (s.empty() || s[0] != '_') {
    TVexmo::decodeCmd(s, v);
    return;
  }
  v = s;
  const std::string w = s.substr(1);
  const size_t sep = w.find('_');
  const std::string p = sep == std::string::npos ? w : w.substr(sep + 1);
  const WordRow* row = nullptr;
  for (const WordRow& r : kWords) {
    if (w.find(r.text) != std::string::npos) {
      row = &r;
      break;
    }
  }
  if (!row) return;  // echoed, nothing changes
  VexmoHost& h = host();
  switch (row->word) {
    case Word::switchML: h.switchML(p == "on"); break;
    case Word::setML: h.setMLIntens(toInt(p)); break;
    case Word::setMLfreq: {
      const int n = toInt(p);
      const int item = n == 1 ? 3 : n == 2 ? 2 : n == 4 ? 1 : n == 8 ? 0 : n;
      // The radio group has four items; another index would choose none.
      if (item < 0 || item > 3) throw RemoteCommandError("Measuring-light frequency " + p + " is not 1, 2, 4 or 8");
      h.setMLFrequencyItem(item);
      break;
    }
    case Word::switchAL: h.switchAL(p == "on"); break;
    case Word::setAL: h.setALIntens(toInt(p)); break;
    case Word::setALwidth: h.setALWidth(toInt(p)); break;
    case Word::setSP: h.setSPIntens(toInt(p)); break;
    case Word::setSPno: h.setSPCount(toInt(p)); break;
    case Word::setSPiv: h.setSPInterval(toInt(p)); break;
    case Word::measureFoFm: recordThenSave(&VexmoHost::satPulse, false); break;
    case Word::measureFt: recordThenSave(&VexmoHost::measureFt, false); break;
    case Word::getFo: fetchFrame(RemoteImage::F); break;
    case Word::getFm: fetchFrame(RemoteImage::FmStrich); break;
    case Word::getFvFm: fetchFrame(RemoteImage::FvFm); break;
    case Word::clearPictures: break;
    case Word::showPicture: h.showPicture(toInt(p)); break;
    case Word::showLiveVideo: showLiveVideo(); break;
    case Word::savePicture: savePicture(cut255(p)); break;
    case Word::saveVuv: {
      const std::filesystem::path file = resolveRemoteName(h.dataFolder(), p);
      setFilename(p);
      nameFromRemote = true;
      h.saveRecord(file.string());
      break;
    }
    case Word::loadScript: loadScript(p); break;
    case Word::runScript: runScript(); break;
    case Word::saveTiff: saveAsTiff(cut255(p)); break;
    case Word::status: v = isBusy() || h.scriptRunning() ? "busy" : "ready"; break;
    case Word::scriptError: v = scriptErrorText(h); break;
  }
}

void TTolmar::decodeCmd(const std::string& s, std::string& v) {
  if (!s.empty() && s[0] == '_' && s.find("shutdown", 1) != std::string::npos) {
    v = s;
    host().shutdown();
    return;
  }
  TEbrin::decodeCmd(s, v);
}

}  // namespace zovo
