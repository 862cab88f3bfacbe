// The grid of text cells and its text file form.
#include "model/string_grid.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

constexpr std::string_view kSignature = "ZovoGrid";
// The first word of the head line; fromText rejects any text whose head does not start with it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Escapes the backslash as well as the separators so that a tab or line end inside a cell is never
// read back as a cell or row break; splitCells undoes exactly these four. For example, a cell
// holding a, a tab and b becomes the four characters a\tb.
std::string escapeCell(const std::string& s) {
  std::string out;
  // Only a lower bound, because each escape adds a character.
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

[[noreturn]] void fail(size_t line, const std::string& what) {
  throw EGridFileError("Grid file, line " + std::to_string(line) + ": " + what);
}

/// The cells of one line, unescaped.
std::vector<std::string> splitCells(std::string_view line, size_t lineNo) {
  // Starts with one cell, so a line without tabs (even an empty one) gives one cell, and n tabs
  // give n + 1 cells.
  std::vector<std::string> cells(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      cells.emplace_back();
    } else if (c == '\\') {
      // A backslash as the last character has nothing to escape.
      if (++i == line.size()) fail(lineNo, "escape at the end of the line");
      switch (line[i]) {
        case '\\': cells.back() += '\\'; break;
        case 't': cells.back() += '\t'; break;
        case 'r': cells.back() += '\r'; break;
        case 'n': cells.back() += '\n'; break;
        // Only the four escapes that escapeCell writes are accepted.
        default: fail(lineNo, std::string("unknown escape \\") + line[i]);
      }
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

/// The text's lines without their CR LF (or LF) ends.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Stops on empty text, so a final CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b", and
  // an empty text gives no lines at all. Only one trailing CR is removed per line.
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

// Columns come first because emptyRow sizes the new rows by cols_; the listener is still empty
// here, so changed() does nothing.
StringGrid::StringGrid(int colCount, int rowCount) {
  setColCount(colCount);
  setRowCount(rowCount);
}

StringGrid::Row StringGrid::emptyRow() const {
  Row r;
  r.cells.resize(size_t(cols_));
  r.colours.resize(size_t(cols_), kBlack);
  return r;
}

void StringGrid::checkCol(int col) const {
  if (col < 0 || col >= cols_) throw ERangeError("Grid column " + std::to_string(col) + " out of range");
}

const StringGrid::Row& StringGrid::rowAt(int row) const {
  if (row < 0 || row >= rowCount()) throw ERangeError("Grid row " + std::to_string(row) + " out of range");
  return rows_[size_t(row)];
}

StringGrid::Row& StringGrid::rowAt(int row) {
  // Delegates to the const overload so the range check lives in one place; the cast is sound
  // because this object is non-const here.
  return const_cast<Row&>(static_cast<const StringGrid*>(this)->rowAt(row));
}

void StringGrid::setColCount(int n) {
  rangeChecked(n, 0, kMaxCols);
  cols_ = n;
  // Existing widths stay; new columns get the default width.
  widths_.resize(size_t(n), kDefaultColWidth);
  for (Row& r : rows_) {
    r.cells.resize(size_t(n));
    r.colours.resize(size_t(n), kBlack);
    // A merge (first, span) covers columns first .. first + span - 1 and is dropped once it
    // reaches column n. For example, with n = 4 the merge (2, 3) goes, while (1, 3) stays.
    std::erase_if(r.merges, [n](const auto& m) { return m.first + m.second > n; });
  }
  changed();
}

void StringGrid::setRowCount(int n) {
  rangeChecked(n, 0, kMaxRows);
  // Every new row is a copy of one emptyRow, so each row's cells and colours stay cols_ long.
  rows_.resize(size_t(n), emptyRow());
  changed();
}

const std::string& StringGrid::cell(int col, int row) const {
  const Row& r = rowAt(row);
  checkCol(col);
  return r.cells[size_t(col)];
}

void StringGrid::setCell(int col, int row, std::string text) {
  Row& r = rowAt(row);
  checkCol(col);
  r.cells[size_t(col)] = std::move(text);
  changed();
}

int StringGrid::colWidth(int col) const {
  checkCol(col);
  return widths_[size_t(col)];
}

void StringGrid::setColWidth(int col, int width) {
  checkCol(col);
  widths_[size_t(col)] = width;
  changed();
}

int StringGrid::rowHeight(int row) const { return rowAt(row).height; }

void StringGrid::setRowHeight(int row, int height) {
  rowAt(row).height = height;
  changed();
}

uint32_t StringGrid::fontColor(int col, int row) const {
  const Row& r = rowAt(row);
  checkCol(col);
  return r.colours[size_t(col)];
}

void StringGrid::setFontColor(int col, int row, uint32_t rgb) {
  Row& r = rowAt(row);
  checkCol(col);
  r.colours[size_t(col)] = rgb;
  changed();
}

void StringGrid::mergeCells(int col, int row, int span) {
  Row& r = rowAt(row);
  checkCol(col);
  // With 5 columns, col 3 with span 2 fits (columns 3 and 4), but col 4 with span 2 does not.
  if (span < 1 || col + span > cols_) throw ERangeError("Grid merge beyond the row");
  // A new merge replaces those it overlaps.
  std::erase_if(r.merges, [&](const auto& m) { return m.first < col + span && col < m.first + m.second; });
  if (span > 1) {
    r.merges.emplace_back(col, span);
    // Merges stay ordered by their first column.
    std::sort(r.merges.begin(), r.merges.end());
  }
  changed();
}

int StringGrid::colSpan(int col, int row) const {
  // Only a merge that starts at col counts, so a column inside a merge still gets 1.
  for (const auto& m : rowAt(row).merges)
    if (m.first == col) return m.second;
  return 1;
}

void StringGrid::clear() {
  // Each row is rebuilt, so heights, colours and merges go back to their defaults; widths_ and
  // fixed counts are untouched.
  for (Row& r : rows_) r = emptyRow();
  changed();
}

void StringGrid::sortRows(int col) {
  checkCol(col);
  // Clamped so that a fixed-row count that is negative or larger than the grid never moves the
  // start out of range; for example, 1 fixed row on 0 rows gives 0.
  const size_t first = size_t(std::clamp(fixedRows_, 0, rowCount()));
  std::stable_sort(rows_.begin() + long(first), rows_.end(),
                   [col](const Row& a, const Row& b) { return a.cells[size_t(col)] < b.cells[size_t(col)]; });
  changed();
}

std::string StringGrid::toText() const {
  std::string out = std::string(kSignature) + " 1 " + std::to_string(cols_) + " " + std::to_string(rowCount()) + "\r\n";
  for (const Row& r : rows_) {
    for (int c = 0; c < cols_; ++c) {
      // A row of n cells has n - 1 tabs; with zero columns every row is an empty line.
      if (c) out += '\t';
      out += escapeCell(r.cells[size_t(c)]);
    }
    out += "\r\n";
  }
  return out;
}

void StringGrid::fromText(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty()) fail(1, "empty file");
  // The head is blank-separated: signature, version, columns, rows.
  std::vector<std::string> words;
  // Splits on blanks, and a run of blanks yields no empty words.
  for (size_t p = 0; p < lines[0].size();) {
    const size_t q = std::min(lines[0].find(' ', p), lines[0].size());
    if (q > p) words.emplace_back(lines[0].substr(p, q - p));
    p = q + 1;
  }
  if (words.size() != 4 || words[0] != kSignature) fail(1, "not a grid file");
  if (words[1] != "1") fail(1, "unknown version " + words[1]);
  auto count = [&](const std::string& w, int max) {
    // Allowing only digits rejects signs and blanks, and a limit of 7 digits keeps stoi within int
    // range.
    if (w.empty() || w.size() > 7 || w.find_first_not_of("0123456789") != std::string::npos) fail(1, "bad size " + w);
    const int n = std::stoi(w);
    if (n > max) fail(1, "size " + w + " too large");
    return n;
  };
  const int cols = count(words[2], kMaxCols);
  const int rows = count(words[3], kMaxRows);
  // The head plus one line per row are needed; the error names the first missing line.
  if (size_t(rows) + 1 > lines.size()) fail(lines.size() + 1, "missing rows");
  // Trailing empty lines are allowed.
  for (size_t i = size_t(rows) + 1; i < lines.size(); ++i)
    if (!lines[i].empty()) fail(i + 1, "text after the last row");

  // Built in a separate grid so that any fail leaves this one untouched; g has no listener.
  StringGrid g(cols, rows);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> cells = splitCells(lines[size_t(r) + 1], size_t(r) + 2);
    // With zero columns, an empty line splits into one empty cell that would otherwise count as
    // one too many.
    if (cols == 0 && cells.size() == 1 && cells[0].empty()) continue;
    // Fewer cells than columns is allowed; the missing cells stay empty.
    if (cells.size() > size_t(cols)) fail(size_t(r) + 2, "more cells than columns");
    for (size_t c = 0; c < cells.size(); ++c) g.rows_[size_t(r)].cells[c] = std::move(cells[c]);
  }
  // Commits the new grid: widths of surviving columns and the fixed counts stay, while colours,
  // heights and merges come fresh from g.
  cols_ = g.cols_;
  widths_.resize(size_t(cols_), kDefaultColWidth);
  rows_ = std::move(g.rows_);
  changed();
}

void StringGrid::saveToFile(const std::filesystem::path& file) const {
  const std::string text = toText();
  const std::string cp = utf8ToCp1252(text);
  // Writes Windows-1252 only when converting back gives exactly the same text; otherwise it writes
  // the UTF-8 text behind a byte-order mark.
  writeFileAtomic(file, cp1252ToUtf8(cp) == text ? cp : std::string(kUtf8Bom) + text);
}

void StringGrid::loadFromFile(const std::filesystem::path& file) {
  std::string bytes;
  if (!readWholeFile(file, bytes)) throw EGridFileError("Cannot read grid file " + file.string());
  // A file without the mark is read as Windows-1252.
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.erase(0, kUtf8Bom.size());
    if (!isValidUtf8(bytes)) throw EGridFileError("Grid file " + file.string() + ": broken UTF-8");
    fromText(bytes);
  } else {
    fromText(cp1252ToUtf8(bytes));
  }
}

}  // namespace zovo
