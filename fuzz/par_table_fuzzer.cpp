// Fuzz target: a PAR table file (the actinic light's LED currents and PARs)
// as the "Actinic Light" window reads it, into the window's grid and into a
// grid of another size; what was read is written as a file again, and that
// file must read back to the same cells and widths. Input: the file's bytes.
#include <cstdlib>
#include <string>

#include "main/par_table_file.h"

namespace {

void readAndWriteBack(zovo::StringGrid& grid, std::string_view bytes) {
  try {
    zovo::readParText(grid, bytes, "fuzz.par");
  } catch (const zovo::EParFileError&) {
    return;
  }
  const std::string text = zovo::parFileText(grid);
  zovo::StringGrid again(grid.colCount(), grid.rowCount());
  zovo::readParText(again, text, "again.par");
  for (int c = 0; c < grid.colCount(); ++c) {
    if (again.colWidth(c) != grid.colWidth(c)) std::abort();
    for (int r = 0; r < grid.rowCount(); ++r)
      if (again.cell(c, r) != grid.cell(c, r)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zovo::StringGrid form(3, 22);  // the window's: "AL", "Current", "PAR" over the steps 0 .. 20
  readAndWriteBack(form, bytes);
  zovo::StringGrid other(7, 3);
  readAndWriteBack(other, bytes);
  return 0;
}
