// Fuzz target: INI files as the settings class reads them (every section and
// value read back, one value written, the text made again), and the same text
// as the simulated instrument's configuration.
#include <string>

#include "platform/ini_file.h"
#include "sim/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zovo::IniFile ini("/nonexistent/fuzz.ini", false);
  ini.setText(text);
  for (const std::string& section : ini.readSections()) {
    for (const auto& [key, value] : ini.readSectionValues(section)) {
      ini.readString(section, key, "");
      ini.readInteger(section, key, 0);
      ini.readProfileInt(section, key, 0);
      ini.readBool(section, key, false);
      ini.readFloat(section, key, 0.0);
      ini.valueExists(section, key);
    }
    ini.readSection(section);
  }
  ini.writeString("Fuzz", "Key", "Wert ä");
  ini.setText(ini.text());
  try {
    zovo::sim::parseConfig(text);
  } catch (const zovo::sim::ConfigError&) {
  }
  return 0;
}
