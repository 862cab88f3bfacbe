// The editable help base of the context help dialog: one record per object
// name with its hint and its help text, kept in a file of the program folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zovo {

/// A damaged help file; the text names the byte position.
class EHelpBaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HelpRecord {
  std::string ObjectName;  ///< at most 100 characters
  std::string Hint;        ///< at most 100 characters
  std::string Help;        ///< the help text, lines separated by "\n"
};

/// The records in the order they were added. The file format is our own:
/// the line "ZovozaradHelp 1", then for each record three fields, each a
/// letter (O, T, H), a blank, its byte length, a line break and the bytes
/// followed by a line break. GUI thread.
class HelpBase {
 public:
  static constexpr size_t kNameLength = 100;
  static constexpr size_t kMaxFieldBytes = 1 << 20;
  static constexpr size_t kMaxRecords = 100000;

  /// Opens the base in the file; a missing file gives an empty open base.
  /// A damaged file leaves the base closed and throws EHelpBaseError.
  void open(const std::filesystem::path& file);
  /// Writes the base back (crash-safe) and closes it; nothing when closed.
  void close();
  bool isOpen() const { return open_; }
  const std::filesystem::path& fileName() const { return file_; }

  /// The record of that object name (exact comparison), or none.
  std::optional<size_t> locate(const std::string& objectName) const;
  /// Locates the record of the object and sets its hint, or appends a new
  /// one with name and hint; answers its index. Names and hints are cut to
  /// 100 characters.
  size_t showFor(const std::string& objectName, const std::string& hintText);
  std::vector<HelpRecord>& records() { return records_; }
  const std::vector<HelpRecord>& records() const { return records_; }
  /// The text of all records, first to last: the hint, a line of dashes,
  /// the help lines and an empty line each.
  std::vector<std::string> allText() const;
  /// Writes lines (CR LF) to a file (crash-safe); throws EFileWriteError.
  static void exportLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

  /// The file's bytes for the records / the records of the bytes.
  static std::string serialize(const std::vector<HelpRecord>& records);
  static std::vector<HelpRecord> parse(const std::string& bytes);

 private:
  std::filesystem::path file_;
  std::vector<HelpRecord> records_;
  bool open_ = false;
};

}  // namespace zovo
