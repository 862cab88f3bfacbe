// TEPInfoExe.
#include "widgets/exe_info.h"

#include <filesystem>

#ifndef ZOVO_VERSION_TEXT
#define ZOVO_VERSION_TEXT "2.56"
#endif

namespace zovo {

namespace {

// The version block of the build, language "0409" (US English), code page
// "04E4" (Windows-1252). Entries it has not are empty.
struct VersionBlock {
  const char* CompanyName = "";
  const char* FileDescription = "Chlorophyll fluorescence imaging";
  const char* FileVersion = ZOVO_VERSION_TEXT;
  const char* InternalName = "Zovozarad";
  const char* LegalCopyright = "";
  const char* LegalTradeMarks = "";
  const char* OriginalFilename = "zovozarad";
  const char* ProductName = "Zovozarad";
  const char* ProductVersion = ZOVO_VERSION_TEXT;
  const char* Comments = "";
};

// The file of the running program, whatever name or link it is reached by.
bool isOwnProgram(const std::string& name) {
  if (name.empty()) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec) && std::filesystem::equivalent(name, "/proc/self/exe", ec);
}

}  // namespace

void TEPInfoExe::Execute() {
  // Only the program's own file has the block; any other file changes nothing.
  if (!isOwnProgram(ExeName)) return;
  if (LangId != "0409") {
    // The block has no texts in that language: each text is empty.
    companyName_ = fileDescription_ = fileVersion_ = internalName_ = legalCopyright_ = legalTradeMarks_ =
        originalFilename_ = productName_ = productVersion_ = comments_ = "";
    return;
  }
  const VersionBlock b;
  companyName_ = b.CompanyName;
  fileDescription_ = b.FileDescription;
  fileVersion_ = b.FileVersion;
  internalName_ = b.InternalName;
  legalCopyright_ = b.LegalCopyright;
  legalTradeMarks_ = b.LegalTradeMarks;
  originalFilename_ = b.OriginalFilename;
  productName_ = b.ProductName;
  productVersion_ = b.ProductVersion;
  comments_ = b.Comments;
}

}  // namespace zovo
