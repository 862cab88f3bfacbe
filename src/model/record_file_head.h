// The head of a record file (signature, version text, instrument texts), the
// rules the version sets for the rest of the file, and the load messages.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/byte_stream.h"

namespace zovo {

inline constexpr std::string_view kRecordFileSignature = "Vovozuzi";
/// The version text the writer puts in every file.
inline constexpr std::string_view kRecordFileVersion = "2.56va";
/// The newest version number a reader accepts.
inline constexpr int kNewestRecordFileVersion = 256;
/// Files from this version on carry the serial-number and running-time texts
/// and records in the current layout.
inline constexpr int kCurrentLayoutVersion = 253;

inline constexpr const char* kNoRecordFileMessage = "No Vovozuzi file.";
inline constexpr const char* kVersionUnknownMessage = "File version unknown.";
inline constexpr const char* kFileDamagedMessage = "Vuv file damaged";

/// A file that is not a record file, or of a version the reader does not know.
class EwrongFileTyp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The number formed by the 1st, 3rd and 4th characters of a version text:
/// "2.56va" gives 256, "2.29" gives 229. Throws ERangeError for a text
/// shorter than 4 characters, EConvertError when one of them is no digit.
int VersionNumber(std::string_view versionText);

/// What a file's version text and its extension say about the rest of it.
struct RecordFileLayout {
  std::string versionText;
  int versionNumber = 0;
  /// Serial-number and running-time texts follow the version (253 and up).
  bool deviceTexts = false;
  /// Records in the oldest layout, always with 8-bit frames (below 253).
  bool oldRecords = false;
  /// Header frames and current-layout records are 16-bit (".xzvk"), else 8-bit.
  bool frames16 = true;
  /// Series blocks end after the last index with one word (version "2.29...").
  bool shortSeries = false;
};

/// The layout of a version text in a file of the given form. Throws what
/// VersionNumber throws, and EwrongFileTyp("File version unknown.") above 256.
RecordFileLayout recordFileLayout(std::string_view versionText, bool frames16);

/// True when the file name's extension is ".xzvk" in any case: such files
/// hold 16-bit frames, every other one 8-bit frames.
bool hasXzvkExtension(const std::filesystem::path& file);

/// The texts of a file head.
struct RecordFileHead {
  std::string version;
  std::string serialNumber;  ///< empty in files before 253
  std::string runningTime;   ///< empty in files before 253
};

/// Writes the head: signature, version "2.56va", the serial-number text and
/// the running-time text.
void writeRecordFileHead(ByteSink& out, std::string_view serialNumber, std::string_view runningTime);

/// Reads the signature text; EwrongFileTyp("No Vovozuzi file.") when the
/// data do not begin with it (data that are no zlib stream included).
void readRecordFileSignature(ByteSource& in);

/// Reads and checks the head and answers the file's layout. Throws
/// EwrongFileTyp("No Vovozuzi file.") when the data do not begin with the
/// signature (data that are no zlib stream included), what
/// recordFileLayout throws for the version, and EReadError when the texts
/// after the signature are damaged. `head`, when given, receives the texts.
RecordFileLayout readRecordFileHead(ByteSource& in, bool frames16, RecordFileHead* head = nullptr);

}  // namespace zovo
