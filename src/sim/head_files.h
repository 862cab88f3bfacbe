// The files the simulated instrument comes with. A real instrument's
// measuring heads come with the files the program needs for them; so does
// the simulated one: in each head's data folder below the program folder its
// correction image (the flat field of the bench's illumination, measured as
// the program measures one) and its actinic-light table (the LED current and
// the PAR the bench gives at each actinic step), and in the program folder
// the calibration of the pulse-intensity steps. The process's bench delivers
// them when it is built from the environment; a folder that has a file keeps
// it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/config.h"

namespace zovo::sim {

/// The data folders of the heads, below the program folder.
const std::vector<std::string>& headDataFolders();

/// The correction image of the first camera's 640 x 480 working image (a
/// centred window of the sensor, binned as far as the sensor allows), row by
/// row: 64 x (brightest / here) - 64 of the illumination, rounded, so that
/// the correction factor 1 + value / 64 makes a homogeneous sample flat.
std::vector<uint16_t> correctionImage(const BenchConfig& config);

/// The actinic-light table file's text: "AL", "Current", "PAR" over the steps
/// 0 .. 20; the current of each step on the controller's ramp, the PAR the
/// bench gives for it.
std::string actinicTableText(const BenchConfig& config);

/// The instrument's calibration of its 63 pulse-intensity steps, in the
/// program folder.
inline constexpr const char* kPulseStepTableName = "I1_PAR.txt";

/// Its text: the light output of each step relative to step 63, one a
/// line, as the controller drives the pulse curve's steps.
std::string pulseStepTableText();

/// An uncompressed 16-bit grey TIFF image of `pixels` (row by row).
std::string grey16Tiff(const std::vector<uint16_t>& pixels, uint32_t width, uint32_t height);

/// Writes the files into `programFolder` and its head data folders where
/// they are missing (folders are made as needed). A file that cannot be written
/// is left out with a message on the standard error.
void deliverHeadFiles(const std::filesystem::path& programFolder, const BenchConfig& config);

}  // namespace zovo::sim
