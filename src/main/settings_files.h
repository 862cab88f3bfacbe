// The settings files of the program: the head's ".INI" (read at the first
// show, written at shut-down), user settings files "*.DEF" of the same
// layout, "Head.cfg" with the head's measuring-light compensation, and the
// reset to the default settings. The values live in the controls of the
// parts that own them: each part binds its keys here; a key nobody bound
// keeps the value the file gave it (or its default), so a file passes
// through unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/controls.h"
#include "main/file_dialogs.h"

namespace zovo {

class AbsMeasurement;
class AoiEditor;
class Corrections;
class IniFile;
class ProgramContext;
struct MeasureControls;

/// The values a numeric key of a settings file takes.
struct SettingsRange {
  double min = 0.0, max = 0.0;
};

/// A number of a settings or configuration file: `def` when the key is
/// missing or empty; also `def`, with one log line naming the key, its text
/// and the default taken, when the text is no number (`integer`: no
/// integer), not finite or outside `range`. Nothing that is not finite
/// comes out of it.
double readSettingsNumber(const IniFile& ini, std::string_view section, std::string_view key, bool integer,
                          std::optional<SettingsRange> range, double def);

/// A numeric key of the program's ".cfg": the values it takes (`choices`:
/// only those of the range) and its default.
struct ConfigNumber {
  const char* section;
  const char* key;
  int32_t min, max, def;
  std::span<const int32_t> choices{};
};
/// The GPS receiver's rates the Weed page's port can be set to.
inline constexpr int32_t kGpsBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
/// [Remote] IdleMinutes: the idle time of the command socket's connections.
inline constexpr ConfigNumber kIdleMinutesKey{"Remote", "IdleMinutes", 1, 24 * 60, 10};
/// [Unit] SioPort: the controller's serial port as the USB search found it
/// last (a COM port number).
inline constexpr ConfigNumber kSioPortKey{"Unit", "SioPort", 0, 255, 1};
/// [Unit] Head: the head index (TVovozuzi::getHeadIndex).
inline constexpr ConfigNumber kHeadIndexKey{"Unit", "Head", 0, 7, 1};
/// [GPS] Baud: the GPS receiver's rate.
inline constexpr ConfigNumber kGpsBaudKey{"GPS", "Baud", 4800, 115200, 4800, kGpsBaudRates};
/// Every numeric key of the program's ".cfg".
inline constexpr const ConfigNumber* kConfigNumbers[] = {&kIdleMinutesKey, &kSioPortKey, &kHeadIndexKey,
                                                         &kGpsBaudKey};
/// The key's value in the program's ".cfg", read as readSettingsNumber
/// reads it (a value not among `choices` gives the default too).
int32_t readConfigNumber(const IniFile& cfg, const ConfigNumber& key);

/// The values "Head.cfg" takes for the measuring-light compensation factors
/// (0: no compensation).
inline constexpr SettingsRange kCompensationRange{0.0, 10.0};

/// GUI thread. Registers the first show's reading and the shut-down's
/// writing on the run's events; the run and the parts it binds must outlive
/// it.
class SettingsFiles {
 public:
  enum class Kind : uint8_t { Int, Bool, Float, Text };
  /// A value of a key as a part holds it: a number (Booleans 0 / 1) or, for
  /// text keys, `text`.
  struct Value {
    double number = 0.0;
    std::string text;
  };
  using Getter = std::function<Value()>;
  using Setter = std::function<void(const Value&)>;
  /// The values a numeric key's control takes (its dialog's or spin edit's
  /// limits).
  using Range = SettingsRange;
  using RangeOf = std::function<Range()>;
  /// A numeric key of the table: what a file may give it, and its default.
  struct NumericKey {
    std::string section, key;
    Kind kind;
    std::optional<Range> range;  ///< none: any finite number (an integer for Int)
    double def;
  };

  /// The parts whose values it keeps: the measurement's controls, the
  /// correction factors, the AOI array, the absorptivity measurement's and the
  /// live video's intensities; the reset has the parts reset their own
  /// defaults (ProgramEvents::defaultSettings).
  SettingsFiles(ProgramContext& run, MeasureControls& measure, Corrections& corrections, AoiEditor& aoiEditor,
                AbsMeasurement& absMeasurement, FileDialogs& dialogs);
  ~SettingsFiles();
  SettingsFiles(const SettingsFiles&) = delete;
  SettingsFiles& operator=(const SettingsFiles&) = delete;

  /// Binds a key of the ".INI" to the part that holds it. The setter applies
  /// the value through the control's change handler.
  /// `range`: the values its control takes.
  void bind(std::string_view section, std::string_view key, Getter get, Setter set, RangeOf range = {});
  /// Binds a spin edit: reading runs its change handler even when the value
  /// stays; the file's value must lie within the spin's limits.
  void bindSpin(std::string_view section, std::string_view key, SpinValue& spin);
  /// The numeric keys (Int and Float) with their ranges as they are now. A
  /// file's value that is no number, not finite or outside the range gives
  /// the default and one log line naming the key.
  std::vector<NumericKey> numericKeys() const;
  void bindToggle(std::string_view section, std::string_view key, Toggle& box);
  /// The current value of a key (bound: the part's; else as last read or
  /// defaulted).
  Value value(std::string_view section, std::string_view key) const;

  /// Writes every key (in the file's order; a new file gets that order).
  void saveSettingsIni(const std::filesystem::path& file);
  /// Reads every key and applies it.
  void loadSettingsIni(const std::filesystem::path& file);
  /// Reads "Head.cfg" of the data folder into the device's compensation
  /// tables when it exists; a factor that is no number, not finite or
  /// outside kCompensationRange gives 1.0 and one log line.
  void readHeadFile();

  Action openUserSettings;   ///< "Open User Settings"
  Action saveUserSettings;   ///< "Save User Settings"
  Action resetSettings;      ///< "Default Settings" (and "Default Parameters")
  void OpenUserSettingsButtonClick();
  void SaveUserSettingsButtonClick();
  void ResetSettingsButtonClick();

  /// The Measure caption refresh after a user file was read.
  std::function<void()> refreshMeasureCaption;

  static constexpr const char* kNotStored = "The Fm' correction factors could not be stored in the EEPROM!";

 private:
  struct Key {
    std::string section, key;
    Kind kind;
    std::function<Value()> def;
    Getter get;
    Setter set;
    RangeOf range;
    bool read = false;  ///< `stored` holds what a file gave
    Value stored;
  };
  Key& key(std::string_view section, std::string_view name);
  const Key* find(std::string_view section, std::string_view name) const;
  void addKey(std::string_view section, std::string_view name, Kind kind, std::function<Value()> def,
              RangeOf range = {});
  /// A numeric key's value in the file: `def` when it is missing or empty,
  /// and when it is no number, not finite or outside the key's range (then
  /// with one log line).
  Value readNumber(const IniFile& ini, const Key& k, const Value& def) const;
  void defineKeys();
  /// The keys of the controls the program holds.
  void bindControls();
  void writeKey(IniFile& ini, std::string_view section, std::string_view name);
  void readKey(const IniFile& ini, std::string_view section, std::string_view name);
  void apply(Key& k, const Value& v);
  void readFmFactors(const IniFile& ini);
  bool highSensitivityHead() const;
  int32_t deviceDefault(int setting, int32_t fallback) const;
  /// The AOI array's reference point: from the first AOI while there is one,
  /// else the one read.
  std::pair<int32_t, int32_t> aoiReference() const;

  ProgramContext& run_;
  MeasureControls& measure_;
  Corrections& corrections_;
  AoiEditor& aoiEditor_;
  AbsMeasurement& absMeasurement_;
  FileDialogs& dialogs_;
  std::vector<Key> keys_;
  /// "[Battery] calibrate" as read.
  bool calibrate_ = false;
  int32_t refX_ = 30, refY_ = 30;
  int defaultsListener_ = 0;
};

}  // namespace zovo
