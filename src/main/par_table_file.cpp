// The actinic-light PAR table's files.
#include "main/par_table_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

/// The file's text as UTF-8, whatever it was stored in.
std::string decodeText(std::string_view bytes) {
  // A file that opens with the bytes FF FE is read as UTF-16LE. The two mark bytes are skipped,
  // and each pair of bytes after them forms one code unit, low byte first.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string u;
    u.reserve(bytes.size() / 2);
    // When the length after the mark is odd, the last byte has no partner and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      u.push_back(char16_t(uint8_t(bytes[i]) | uint16_t(uint8_t(bytes[i + 1])) << 8));
    return utf16ToUtf8(u);
  }
  // A UTF-8 mark before bytes that are no UTF-8 is taken as Windows-1252
  // text too: the grid holds UTF-8 whatever the file claims.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // A text that is not valid UTF-8 is converted from Windows-1252, so the grid always holds UTF-8
  // whatever encoding the file used.
  return isValidUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

// Splits at CR, LF or CR LF. An empty line ended by CR or CR LF is kept as an empty entry, while
// one ended by LF alone is dropped, so "\r\n3,22" yields an empty first line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start || (i < text.size() && text[i] == '\r')) lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

/// "<a>,<b>" with both whole numbers; the rest after a second "," in `rest`.
bool twoNumbers(std::string_view s, int64_t& a, int64_t& b, std::string_view* rest) {
  const size_t c1 = s.find(',');
  if (c1 == std::string_view::npos) return false;
  const size_t c2 = rest ? s.find(',', c1 + 1) : std::string_view::npos;
  if (rest && c2 == std::string_view::npos) return false;
  const auto x = parseInteger(trimBlanks(s.substr(0, c1)));
  const auto y = parseInteger(trimBlanks(s.substr(c1 + 1, rest ? c2 - c1 - 1 : std::string_view::npos)));
  if (!x || !y) return false;
  a = *x;
  b = *y;
  if (rest) *rest = s.substr(c2 + 1);
  return true;
}

}  // namespace

std::string parFileWarning(const std::filesystem::path& file) {
  return "File contains no data or corrupt file " + file.string();
}

// For a 3 by 22 grid the text starts "3,22", then "cw 0,64" and the other width lines, then one
// line per filled cell, such as "2,5,120".
std::string parFileText(const StringGrid& grid) {
  std::string text = std::to_string(grid.colCount()) + "," + std::to_string(grid.rowCount()) + "\r\n";
  for (int c = 0; c < grid.colCount(); ++c)
    text += "cw " + std::to_string(c) + "," + std::to_string(grid.colWidth(c)) + "\r\n";
  // Empty cells are not written; the reader empties every cell the file does not name, so they
  // come back empty.
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.colCount(); ++c)
      if (!grid.cell(c, r).empty())
        text += std::to_string(c) + "," + std::to_string(r) + "," + grid.cell(c, r) + "\r\n";
  const std::u16string u = utf8ToUtf16(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * u.size());
  for (char16_t ch : u) {
    bytes += char(ch & 0xFF);
    bytes += char(ch >> 8);
  }
  return bytes;
}

// Only a bad size line throws, and it does so before the grid is touched.
void readParText(StringGrid& grid, std::string_view bytes, const std::string& name) {
  const std::string text = decodeText(bytes);
  const std::vector<std::string_view> lines = splitLines(text);
  int64_t cols = 0, rows = 0;
  if (lines.empty() || !twoNumbers(lines[0], cols, rows, nullptr) || cols <= 0 || rows <= 0)
    throw EParFileError(parFileWarning(name));
  struct Cell {
    int col, row;
    std::string text;
  };
  std::vector<Cell> cells;
  std::vector<std::pair<int, int>> widths;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    int64_t a = 0, b = 0;
    // A width counts only for a column inside both the file's size and the grid, and only when it
    // lies in 1 .. 9999.
    if (line.substr(0, 3) == "cw ") {
      if (twoNumbers(line.substr(3), a, b, nullptr) && a >= 0 && a < std::min<int64_t>(cols, grid.colCount()) &&
          b > 0 && b < 10000)
        widths.emplace_back(int(a), int(b));
      continue;
    }
    std::string_view cellText;
    // Lines that are neither are skipped, as are cells outside the grid.
    if (!twoNumbers(line, a, b, &cellText)) continue;
    if (a < 0 || b < 0 || a >= std::min<int64_t>(cols, grid.colCount()) ||
        b >= std::min<int64_t>(rows, grid.rowCount()))
      continue;
    cells.push_back({int(a), int(b), std::string(cellText)});
  }
  // The grid is cleared only after every line has been parsed. For a column or cell named twice,
  // the later line wins.
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.colCount(); ++c) grid.setCell(c, r, std::string());
  for (const auto& [c, w] : widths) grid.setColWidth(c, w);
  for (Cell& cell : cells) grid.setCell(cell.col, cell.row, std::move(cell.text));
}


void readParFile(StringGrid& grid, const std::filesystem::path& file) {
  std::string bytes;
  // A file that cannot be read throws before the grid changes.
  if (!readWholeFile(file, bytes)) throw EParFileError(parFileWarning(file));
  readParText(grid, bytes, file.string());
}

void writeParFile(const StringGrid& grid, const std::filesystem::path& file) {
  writeFileAtomic(file, parFileText(grid));
}

}  // namespace zovo
