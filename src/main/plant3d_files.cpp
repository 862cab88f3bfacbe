// The files and tables of the 3-D page.
#include "main/plant3d_files.h"

#include <algorithm>
#include <cmath>

#include "instrument/tiff_files.h"
#include "model/byte_stream.h"
#include "model/filer.h"
#include "model/zlib_stream.h"
#include "platform/atomic_file.h"
#include "platform/text_format.h"

namespace zovo {

// Reads and writes the 3-D page's files: the semicolon CSV of the leaves table, the compressed
// plant summary, the colour raw image and the fluorescence TIFFs. The leaves table keeps its rows
// as texts; sorting parses them only when it compares. The colour and fluorescence images are
// drawn at twice the source resolution, with each source pixel filling a 2 x 2 block.
const std::array<uint32_t, 19> kLeafPalette = {
    0xF1BA1D, 0x61656E, 0x383C6F, 0xC65C39, 0x484341, 0xDCBE9A, 0x92969D, 0x78A7CF, 0x74393A, 0xDBAF80,
    0x3F55A2, 0x423D3B, 0x83868E, 0x3D9175, 0xB7A036, 0x3D3B3C, 0x744438, 0xDCA2B2, 0xAD4136,
};

const std::array<const char*, LeavesTable::kColumns> LeavesTable::kHeader = {
    "Parts", "Position", "Area", "Angle", "Normal X", "Normal Y", "Normal Z", "Center X", "Center Y", "Center Z"};

// Blanks are trimmed first, so " 3.5 " still counts as a number.
std::optional<double> LeavesTable::number(const std::string& cell) { return parseReal(trimBlanks(cell)); }

void LeavesTable::sortByNumber(int col) {
  // A column outside 0..9 leaves the order unchanged.
  if (col < 0 || col >= kColumns) return;
  std::stable_sort(rows_.begin(), rows_.end(), [col](const Row& a, const Row& b) {
    const std::optional<double> x = number(a.cells[size_t(col)]), y = number(b.cells[size_t(col)]);
    // A non-number or NaN is never less, and any number is less than it, so such cells sink to the
    // end; stable_sort keeps their order. For example, "2", "x", "1" becomes "1", "2", "x".
    if (!x || std::isnan(*x)) return false;
    if (!y || std::isnan(*y)) return true;
    return *x < *y;
  });
}

void LeavesTable::colourRows() {
  // With 21 rows, rows 0 to 18 get palette colours and rows 19 and 20 get kNoColour.
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i].colour = i < kLeafPalette.size() ? kLeafPalette[i] : kNoColour;
}

void LeavesTable::saveCsv(const std::filesystem::path& file) const {
  std::string text;
  // Every cell, the last one too, ends with ';', so a saved row is 10 cells and 10 separators,
  // then CR LF.
  auto line = [&text](const auto& cells) {
    for (const auto& c : cells) {
      // A separator or a line break inside a cell cannot break the row.
      std::string cell(c);
      std::replace_if(cell.begin(), cell.end(), [](char ch) { return ch == ';' || ch == '\r' || ch == '\n'; }, ' ');
      text += cell;
      text += ';';
    }
    text += "\r\n";
  };
  line(kHeader);
  for (const Row& r : rows_) line(r.cells);
  writeFileAtomic(file, text);
}

bool LeavesTable::loadCsv(const std::filesystem::path& file) {
  rows_.clear();
  std::string text;
  if (!readWholeFile(file, text)) return false;
  size_t at = 0;
  bool header = true;
  // Lines after kMaxRows rows are ignored.
  while (at < text.size() && rows_.size() < kMaxRows) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // When there is no final '\n', end is size(), so at passes the end and the loop stops.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;
    Row r;
    size_t col = 0, from = 0;
    // Cells past a short line's last separator stay empty; a trailing ';' gives one empty cell.
    while (col < size_t(kColumns) && from <= line.size()) {
      size_t sep = line.find(';', from);
      if (sep == std::string_view::npos) sep = line.size();
      r.cells[col++] = std::string(line.substr(from, sep - from));
      from = sep + 1;
    }
    rows_.push_back(std::move(r));
  }
  return true;
}

// The fields are read in the order savePlantSummary writes them, so any change must go to both.
PlantSummary loadPlantSummary(const std::filesystem::path& file) {
  FileSource raw(file);
  InflateSource in(raw);
  FilerReader r(in);
  PlantSummary s;
  s.title = r.readString();
  s.plantArea = r.readFloat();
  s.numberOfLeaves = r.readInteger();
  s.numberOfResults = r.readInteger();
  s.sphereRadius = r.readFloat();
  s.sphereCenterX = r.readFloat();
  s.sphereCenterY = r.readFloat();
  s.sphereCenterZ = r.readFloat();
  return s;
}

void savePlantSummary(const std::filesystem::path& file, const PlantSummary& s) {
  writeCompressedFile(
      file,
      [&](ByteSink& out) {
        FilerWriter w(out);
        w.writeString(s.title);
        w.writeFloat(s.plantArea);
        w.writeInteger(s.numberOfLeaves);
        w.writeInteger(s.numberOfResults);
        w.writeFloat(s.sphereRadius);
        w.writeFloat(s.sphereCenterX);
        w.writeFloat(s.sphereCenterY);
        w.writeFloat(s.sphereCenterZ);
      },
      0);
}

void saveColorRac(const std::filesystem::path& file, const std::vector<uint32_t>& rgb, int width, int height) {
  // The buffer starts zeroed, so every skipped pixel is black.
  std::string bytes(size_t(kRacWidth) * kRacHeight * 3, '\0');
  for (int y = 0; y < kRacHeight; ++y) {
    for (int x = 0; x < kRacWidth; ++x) {
      const size_t index = size_t(x) + size_t(y) * kRacWidth;
      // The first and the last pixel stay black.
      if (index == 0 || index > 1228798) continue;
      // For example, target pixel (5, 3) takes source pixel (2, 1).
      const int sx = x / 2, sy = y / 2;
      if (sx >= width || sy >= height) continue;
      const size_t si = size_t(sx) + size_t(sy) * size_t(width);
      // This guards against an rgb vector shorter than width x height.
      if (si >= rgb.size()) continue;
      const uint32_t c = rgb[si];
      bytes[index * 3] = char(c >> 16);
      bytes[index * 3 + 1] = char(c >> 8);
      bytes[index * 3 + 2] = char(c);
    }
  }
  writeFileAtomic(file, bytes);
}

std::vector<uint16_t> fluorescenceImage(const Bildfeld& fm, bool noMask) {
  std::vector<uint16_t> image(size_t(kRacWidth) * kRacHeight, 3000);
  if (noMask) return image;
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      // For example, a value of 100 gives 1600, while 5000 gives 80000, which is clamped to 65535.
      const uint32_t v = std::min<uint32_t>(uint32_t(fm[size_t(x) + size_t(y) * kImageWidth]) * 16u, 65535u);
      const size_t at = size_t(2 * x) + size_t(2 * y) * kRacWidth;
      image[at] = image[at + 1] = image[at + kRacWidth] = image[at + kRacWidth + 1] = uint16_t(v);
    }
  }
  return image;
}

void writeFluorescenceImages(const std::vector<uint16_t>& image, const std::filesystem::path& folder) {
  // The same image is written under both names.
  for (const char* name : {"fluorescence.tif", "mask.tif"})
    saveGreyTiff16(image.data(), kRacWidth, kRacHeight, folder / name);
}

}  // namespace zovo
