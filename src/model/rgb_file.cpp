// The RGB companion of a record file.
#include "model/rgb_file.h"

#include <algorithm>

#include "model/filer.h"
#include "model/frame_block.h"
#include "model/record_file_head.h"
#include "model/zlib_stream.h"
#include "model/date_hex.h"
#include "platform/text_format.h"

namespace zovo {

namespace {
// The flag each record gets when the file carries no flags.
constexpr int32_t kFlagWithoutFile = 3;
// At most this many flags are kept and read.
constexpr int32_t kMaxRecords = 650;
}  // namespace

std::filesystem::path rgbCompanionPath(const std::filesystem::path& recordFile) {
  std::filesystem::path p = recordFile;
  // Keeps the folder and stem: "a/x.xzvk" gives "a/x.rgb".
  p.replace_extension(".rgb");
  return p;
}

void saveRgbFile(const std::filesystem::path& file, const std::vector<int32_t>& flags, const uint16_t* red,
                 const uint16_t* green, const uint16_t* blue) {
  writeCompressedFile(file, [&](ByteSink& out) {
    FilerWriter w(out);
    w.writeString(kRecordFileSignature);
    w.writeString(kRecordFileVersion);
    // No count is written. The reader takes the number of flags from the set's record count, so
    // both must agree.
    for (const int32_t f : flags) w.writeInteger(f);
    for (const uint16_t* frame : {red, green, blue}) writeFrameBlock16(out, frame, kRgbFramePixels);
  });
}

std::optional<RgbFileData> loadRgbFile(const std::filesystem::path& file, int32_t recordCount) {
  std::error_code ec;
  // The error_code keeps a failing status check from throwing; it also gives nullopt.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  FileSource raw(file);
  InflateSource in(raw);
  readRecordFileSignature(in);
  FilerReader r(in);

  RgbFileData d;
  // A negative count reads no flags; a count above 650 reads 650.
  const int32_t count = std::clamp(recordCount, 0, kMaxRecords);
  d.flags.assign(static_cast<size_t>(count), kFlagWithoutFile);
  for (auto* frame : {&d.red, &d.green, &d.blue}) frame->assign(kRgbFramePixels, 0);
  try {
    const std::string version = r.readString();
    const auto number = parseReal(std::string_view(version).substr(0, 4));
    if (!number) throw EConvertError("'" + version.substr(0, 4) + "' is not a valid floating point value");
    // A version text reading 2.1 or less carries no flags. The small margin keeps a 2.1 read with
    // rounding error from counting as above it.
    if (*number > 2.10000001)
      for (auto& f : d.flags) f = r.readInteger();
    for (auto* frame : {&d.red, &d.green, &d.blue}) readFrameBlock16(in, frame->data(), kRgbFramePixels);
  } catch (const EReadError&) {
    d.complete = false;
  }
  return d;
}

}  // namespace zovo
