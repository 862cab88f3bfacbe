// The actinic-light PAR table's files (*.par): the text of a grid, UTF-16LE
// with a byte-order mark, one entry a line (CR LF): "<columns>,<rows>"; per
// column "cw <column>,<width>"; per non-empty cell "<column>,<row>,<text>".
// Only the size line must come first; the other lines may stand in any
// order. Read as UTF-16 (with its mark), UTF-8 or Windows-1252.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/string_grid.h"

namespace zovo {

/// A PAR table file that cannot be read.
class EParFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The warning for an actinic-light table file that cannot be read or is no
/// table: "File contains no data or corrupt file " and its path (said by the
/// settings for the table they name, and by the table's reader).
std::string parFileWarning(const std::filesystem::path& file);

/// The grid as a PAR table file's bytes.
std::string parFileText(const StringGrid& grid);
/// Reads a PAR table file's bytes into the grid, whose size stays: cells the
/// file does not name are emptied, cells outside the grid (or outside the
/// size the file gives) are skipped. EParFileError naming `name` when the
/// first line gives no size; the grid is then unchanged.
void readParText(StringGrid& grid, std::string_view bytes, const std::string& name);
/// Reads a file (EParFileError also when it cannot be read).
void readParFile(StringGrid& grid, const std::filesystem::path& file);
/// Writes it crash-safe. Throws EFileWriteError.
void writeParFile(const StringGrid& grid, const std::filesystem::path& file);

}  // namespace zovo
