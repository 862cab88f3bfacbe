// The pulse-intensity calibration of the instrument: the relative light
// output of each of the controller's 63 pulse-intensity steps, read from
// "I1_PAR.txt" in the program folder, where the instrument's files live.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace zovo {

class TVovozuzi;

/// The program-wide calibration table, kept in the program state. Main thread.
class I1ParTable {
 public:
  static constexpr int kSteps = 63;
  static constexpr const char* kFileName = "I1_PAR.txt";

  /// The folder that holds the file (the program folder until set).
  static void setFolder(const std::filesystem::path& folder);
  /// Shows a warning text to the user (an info box in the program); while
  /// none is set nothing is shown.
  static void setWarning(std::function<void(const std::string&)> warn);

  /// Reads 63 numbers, one a line ("." or "," as decimal point). A missing
  /// file, fewer than 63 numbers, a line that is no number or a reference
  /// (step 63) of 0 set every entry to -1.0 (every step then counts as full
  /// output) and warn once, until a good file is read again. True when the
  /// file was good.
  static bool load();
  /// Entry of step 1..63; 0 for any other step.
  static double at(int step);

  /// PAR of a pulse of that step: (P20 x 1023 / C20) x I1[step] / I1[63],
  /// with P20 the actinic PAR of step 20 (colour 1) of the global PAR sensor
  /// and C20 the device's controller value of actinic step 20; 0 when C20 or
  /// I1[63] is 0 (no table read yet).
  static double Intstep2PAR(int step, const TVovozuzi& device);
};

}  // namespace zovo
