// The head of a record file and the rules of its version.
#include "model/record_file_head.h"

#include "model/filer.h"
#include "model/date_hex.h"
#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

int VersionNumber(std::string_view v) {
  if (v.size() < 4) throw ERangeError("Version text '" + std::string(v) + "' is too short");
  int n = 0;
  // Only the characters at positions 0, 2 and 3 are read and the dot at 1 is skipped, so "2.56va"
  // gives 2, 5, 6 and becomes 256.
  for (const size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
    // The message quotes all three characters even when only one of them is no digit.
    if (v[i] < '0' || v[i] > '9')
      throw EConvertError("'" + std::string{v[0], v[2], v[3]} + "' is not a valid integer value");
    n = n * 10 + (v[i] - '0');
  }
  return n;
}

RecordFileLayout recordFileLayout(std::string_view versionText, bool frames16) {
  RecordFileLayout l;
  l.versionText = versionText;
  l.versionNumber = VersionNumber(versionText);
  // The check runs on the number, so "2.57" gives 257 and is refused.
  if (l.versionNumber > kNewestRecordFileVersion) throw EwrongFileTyp(kVersionUnknownMessage);
  // Version 253 and up reads device texts; 252 and below reads old records.
  l.deviceTexts = l.versionNumber >= kCurrentLayoutVersion;
  l.oldRecords = !l.deviceTexts;
  l.frames16 = frames16;
  // Only the text prefix matters here: "2.29x" sets it even though its number is 229.
  l.shortSeries = versionText.starts_with("2.29");
  return l;
}

bool hasXzvkExtension(const std::filesystem::path& file) {
  return asciiLower(file.extension().string()) == ".xzvk";
}

void writeRecordFileHead(ByteSink& out, std::string_view serialNumber, std::string_view runningTime) {
  FilerWriter w(out);
  w.writeString(kRecordFileSignature);
  w.writeString(kRecordFileVersion);
  w.writeString(serialNumber);
  w.writeString(runningTime);
}

void readRecordFileSignature(ByteSource& in) {
  std::string signature;
  try {
    // A read failure on the first text means the data are no record file, so it is reported as a
    // wrong file type rather than as damage.
    signature = FilerReader(in).readString();
  } catch (const EReadError&) {
    throw EwrongFileTyp(kNoRecordFileMessage);
  }
  if (signature != kRecordFileSignature) throw EwrongFileTyp(kNoRecordFileMessage);
}

RecordFileLayout readRecordFileHead(ByteSource& in, bool frames16, RecordFileHead* head) {
  readRecordFileSignature(in);
  FilerReader r(in);
  RecordFileHead h;
  h.version = r.readString();
  RecordFileLayout layout = recordFileLayout(h.version, frames16);
  // Below 253 the texts are not read, so the head's serial number and running time stay empty.
  if (layout.deviceTexts) {
    h.serialNumber = r.readString();
    h.runningTime = r.readString();
  }
  // The head is filled only after every read succeeded, so a throw leaves *head as it was.
  if (head) *head = std::move(h);
  return layout;
}

}  // namespace zovo
