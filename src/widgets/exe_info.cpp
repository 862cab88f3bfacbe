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

}  // namespace

void TEPInfoExe::Execute() {
  if (!ExeName.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ExeName, ec)) return;
  }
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
