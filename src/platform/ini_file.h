// INI files with the semantics of the Windows profile functions: sections
// and keys compare case-insensitively, file order is kept, new sections and
// keys are appended, lines end in CR LF, booleans are "1"/"0".
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zovo {

/// A write of the file failed ("Unable to write to <file>: <reason>").
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One INI file. Texts are UTF-8 in memory; the file is Windows-1252 (UTF-8
/// with a byte-order mark only when a text cannot be held in Windows-1252).
/// Reads accept both. By default each write is saved at once, crash-safe;
/// with auto-save off, `updateFile` saves. Not thread-safe: one owner.
class IniFile {
 public:
  /// Loads the file when it exists; a missing file reads as empty.
  explicit IniFile(std::filesystem::path path, bool autoSave = true);

  const std::filesystem::path& fileName() const { return path_; }
  void setAutoSave(bool on) { autoSave_ = on; }

  /// The value with surrounding blanks removed (and one pair of surrounding
  /// double quotes), or `def` when the key is missing.
  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  /// The value read as a decimal integer ("0x" or "$" for hex); `def` when
  /// missing or not a number in 32 bits.
  int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;
  /// The profile-integer reading: the leading digits ("12x" gives 12, no
  /// digits gives 0); `def` only when the key is missing.
  int32_t readProfileInt(std::string_view section, std::string_view key, int32_t def) const;
  /// readInteger(..., def ? 1 : 0) != 0.
  bool readBool(std::string_view section, std::string_view key, bool def) const;
  /// The value read as a real ("." or ","); `def` when missing or not a number.
  double readFloat(std::string_view section, std::string_view key, double def) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int32_t value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void writeFloat(std::string_view section, std::string_view key, double value);

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;
  /// Section names in file order.
  std::vector<std::string> readSections() const;
  /// Key names of a section in file order.
  std::vector<std::string> readSection(std::string_view section) const;
  /// Key-value pairs of a section in file order.
  std::vector<std::pair<std::string, std::string>> readSectionValues(std::string_view section) const;
  void eraseSection(std::string_view section);
  void deleteKey(std::string_view section, std::string_view key);

  /// Saves the file now (crash-safe). Throws EIniFileException.
  void updateFile();
  /// Reloads from disk, dropping unsaved changes.
  void reload();

  /// The file's text as it would be saved (UTF-8, CR LF).
  std::string text() const;
  /// Replaces the contents with a parsed text (either encoding).
  void setText(std::string_view bytes);

 private:
  struct Line {
    std::string key;    // empty for a comment or blank line
    std::string keyRaw; // the text before '=' as the file had it
    std::string value;  // the raw text after '=' (or the whole line when key is empty)
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);
  const Line* findLine(std::string_view section, std::string_view key) const;
  void changed();

  std::filesystem::path path_;
  bool autoSave_;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
};

}  // namespace zovo
