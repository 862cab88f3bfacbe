// The RGB companion of a record file: the RGB flag of every record and the
// red, green and blue frames of the RGB measuring head, one zlib stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zovo {

/// What an RGB file holds.
struct RgbFileData {
  /// One flag per record, in record order; 3 for files without flags.
  std::vector<int32_t> flags;
  /// 1,228,801 pixels each (1280 x 960 and one word).
  std::vector<uint16_t> red, green, blue;
  /// False when the data ended or were damaged before all three frames
  /// were in; the frame parts not read are 0.
  bool complete = true;
};

/// The RGB file that belongs to a record file: the same folder and name with
/// the extension ".rgb".
std::filesystem::path rgbCompanionPath(const std::filesystem::path& recordFile);

/// Writes an RGB file (signature, version, the flags, the three frames of
/// 1,228,801 pixels each) through a temporary file beside it. Throws
/// EFileWriteError; the target is then unchanged.
void saveRgbFile(const std::filesystem::path& file, const std::vector<int32_t>& flags, const uint16_t* red,
                 const uint16_t* green, const uint16_t* blue);

/// Reads an RGB file for a set of `recordCount` records: nullopt when there
/// is no such file; EwrongFileTyp("No Vovozuzi file.") when it does not
/// begin with the signature. The flags follow only when the first four
/// characters of the version, as a number, exceed 2.1 (EConvertError when they
/// are no number). Damage after the version gives `complete` false.
std::optional<RgbFileData> loadRgbFile(const std::filesystem::path& file, int32_t recordCount);

}  // namespace zovo
