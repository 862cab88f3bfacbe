// The measuring-head choice.
#include "main/head_choice.h"

#include "instrument/device.h"
#include "main/settings_files.h"
#include "platform/ini_file.h"

namespace zovo {

HeadChoice prepareHeadChoice(TVovozuzi& device, const std::filesystem::path& cfgFile) {
  HeadChoice c;
  const bool real = device.Typ() != noDarov;
  if (real) c.enabled[kHeadRuvik] = false;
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
  device.setHeadIndex(readConfigNumber(cfg, kHeadIndexKey));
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
      const int colour = ask.zuzeColour ? ask.zuzeColour(0) : 0;
      if (colour < 0) return;
      device.setHead(colour == 1 ? FENNred : colour == 2 ? FENNkuehl : FENNblue);
      break;
    }
    case kHeadVeda: device.setHead(VEDA); break;
    case kHeadRuvik: {
      const int kind = ask.ruvikKind ? ask.ruvikKind(device.getHeadIndex() == 4 ? 1 : 0) : 0;
      if (kind < 0) return;
      device.setHead(kind == 1 ? RGBhead : Ruvik);
      break;
    }
    default: break;
  }
  IniFile cfg(cfgFile);
  cfg.writeInteger("Unit", "Head", device.getHeadIndex());
}

}  // namespace zovo
