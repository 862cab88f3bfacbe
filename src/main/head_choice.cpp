// The measuring-head choice.
#include "main/head_choice.h"

#include <stdexcept>

#include "instrument/device.h"
#include "platform/text_format.h"
#include "main/settings_files.h"
#include "platform/ini_file.h"

namespace zovo {

HeadChoice prepareHeadChoice(TVovozuzi& device, const std::filesystem::path& cfgFile) {
  HeadChoice c;
  // noDarov means no controller is attached. With a real one, RUVIK starts disabled and only the
  // RGB branch re-enables it.
  const bool real = device.Typ() != noDarov;
  if (real) c.enabled[kHeadRuvik] = false;
  // An Orbix controller loses Standard. An RGB-capable one loses Standard and regains RUVIK. Any
  // other real controller loses RODUD and ZUZE. Without a controller all five items stay enabled.
  if (device.Typ() == Darov_Orbix) {
    c.enabled[kHeadStandard] = false;
  } else if (device.canRGB()) {
    c.enabled[kHeadStandard] = false;
    c.enabled[kHeadRuvik] = true;
  } else if (real) {
    c.enabled[kHeadRodud] = false;
    c.enabled[kHeadZuze] = false;
  }
  const IniFile cfg(cfgFile);
  // The stored index is handed to the device and then read back, so the preselection follows the
  // index the device holds.
  device.setHeadIndex(readConfigNumber(cfg, kHeadIndexKey));
  // Index 0 is RODUD, 1 Standard, 3 VEDA, and 4 or 7 RUVIK. Every other index, such as 2, 5 or 6,
  // selects ZUZE.
  switch (device.getHeadIndex()) {
    case 0: c.selected = kHeadRodud; break;
    case 1: c.selected = kHeadStandard; break;
    case 3: c.selected = kHeadVeda; break;
    case 4:
    case 7: c.selected = kHeadRuvik; break;
    default: c.selected = kHeadZuze; break;
  }
  return c;
}

void applyHeadChoice(TVovozuzi& device, int item, const HeadQuestions& ask, const std::filesystem::path& cfgFile) {
  switch (item) {
    case kHeadRodud: device.setHead(RODUD); break;
    case kHeadStandard: device.setHead(TRILB); break;
    case kHeadZuze: {
      // Without a colour hook, Blue (0) is taken. A negative answer returns before anything is set
      // or written. An answer of 1 sets FENNred, 2 sets FENNkuehl, and anything else sets
      // FENNblue.
      const int colour = ask.zuzeColour ? ask.zuzeColour(0) : 0;
      if (colour < 0) return;
      device.setHead(colour == 1 ? FENNred : colour == 2 ? FENNkuehl : FENNblue);
      break;
    }
    case kHeadVeda: device.setHead(VEDA); break;
    case kHeadRuvik: {
      // RGB (1) is preselected when the current index is 4, otherwise the first kind.
      const int kind = ask.ruvikKind ? ask.ruvikKind(device.getHeadIndex() == 4 ? 1 : 0) : 0;
      if (kind < 0) return;
      device.setHead(kind == 1 ? RGBhead : Ruvik);
      break;
    }
    // An unknown item sets no head but still writes the current index below.
    default: break;
  }
  IniFile cfg(cfgFile);
  // What gets written is the device's index after setHead, not the item number.
  cfg.writeInteger("Unit", "Head", device.getHeadIndex());
}

std::string headAnswers(const HeadChoice& choice) {
  std::string list;
  // Joins the answers with ", " and adds no leading separator.
  auto add = [&list](const std::string& answer) { list += (list.empty() ? "" : ", ") + answer; };
  for (size_t i = 0; i < kHeadItems.size(); ++i) {
    if (!choice.enabled[i]) continue;
    const std::string item = kHeadItems[i];
    // ZUZE and RUVIK expand to one answer per further choice.
    if (int(i) == kHeadZuze)
      for (const char* colour : kZuzeColours) add(item + " " + colour);
    else if (int(i) == kHeadRuvik)
      for (const char* kind : kRuvikKinds) add(item + " " + kind);
    else
      add(item);
  }
  return list;
}

namespace {

// The index of `text` among `names` (letter case aside), or -1.
template <size_t N>
int indexOf(const std::array<const char*, N>& names, const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (equalsIgnoreCase(names[i], text)) return int(i);
  return -1;
}

}  // namespace

void applyHeadAnswer(TVovozuzi& device, const HeadChoice& choice, const std::string& answer,
                     const std::filesystem::path& cfgFile) {
  // The first word names the item and the trimmed rest is the further answer. For example, "zuze
  // red" gives item 2 and colour 1; the match ignores letter case.
  const std::string text(trimBlanks(answer));
  const size_t blank = text.find(' ');
  const std::string first = text.substr(0, blank);
  const std::string further = blank == std::string::npos ? std::string() : std::string(trimBlanks(text.substr(blank)));
  const int item = indexOf(kHeadItems, first);
  int furtherIndex = -1;
  if (item == kHeadZuze && !further.empty()) furtherIndex = indexOf(kZuzeColours, further);
  if (item == kHeadRuvik && !further.empty()) furtherIndex = indexOf(kRuvikKinds, further);
  // A further answer that matches nothing is rejected. So is any further text after an item that
  // has no further question, since its index stays -1.
  const bool furtherOk = further.empty() || furtherIndex >= 0;
  if (item < 0 || !choice.enabled[size_t(item)] || !furtherOk) {
    // The message distinguishes an item disabled for this controller from text that is no answer
    // at all.
    const std::string why = item >= 0 && !choice.enabled[size_t(item)]
                                ? "\"" + first + "\" is not offered for this controller"
                                : "\"" + text + "\" is no answer of \"Select Unit\"";
    throw std::invalid_argument(why + ": it takes " + headAnswers(choice));
  }
  HeadQuestions ask;
  // Each hook returns the parsed answer, or passes through the preselection when none was given,
  // so applyHeadChoice proceeds exactly as the dialog would.
  ask.zuzeColour = [furtherIndex](int preselected) { return furtherIndex >= 0 ? furtherIndex : preselected; };
  ask.ruvikKind = [furtherIndex](int preselected) { return furtherIndex >= 0 ? furtherIndex : preselected; };
  applyHeadChoice(device, item, ask, cfgFile);
}

}  // namespace zovo
