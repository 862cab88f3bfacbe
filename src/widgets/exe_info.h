// TEPInfoExe: the version texts of a program file. Linux executables carry no
// version block of their own: the program's texts are constants of the build,
// which only the running program's file has.
#pragma once

#include <string>

namespace zovo {

class TEPInfoExe {
 public:
  /// The language of the block's texts ("0409", the only one the build has).
  std::string LangId = "0409";
  /// The file whose texts are read; empty: the running program.
  std::string ExeName;

  /// Reads the ten texts of the running program's file (`ExeName` empty or
  /// that file under any name). Any other file has no block and changes
  /// nothing, nor does a file that does not exist; in a language the block
  /// does not have, every text is empty.
  void Execute();

  const std::string& CompanyName() const { return companyName_; }
  const std::string& FileDescription() const { return fileDescription_; }
  const std::string& FileVersion() const { return fileVersion_; }
  const std::string& InternalName() const { return internalName_; }
  const std::string& LegalCopyright() const { return legalCopyright_; }
  const std::string& LegalTradeMarks() const { return legalTradeMarks_; }
  const std::string& OriginalFilename() const { return originalFilename_; }
  const std::string& ProductName() const { return productName_; }
  const std::string& ProductVersion() const { return productVersion_; }
  const std::string& Comments() const { return comments_; }

 private:
  std::string companyName_, fileDescription_, fileVersion_, internalName_, legalCopyright_, legalTradeMarks_,
      originalFilename_, productName_, productVersion_, comments_;
};

}  // namespace zovo
