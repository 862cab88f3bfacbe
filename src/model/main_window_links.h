// What the measurement model needs of the main window and of the plant
// segmentation library: the AOI curve list, the gain measurement handler and
// the plant-detection functions. The program binds them; tests give fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zovo {

/// The AOI curve list of the curve chooser: one item per AOI. Main thread.
class AoiCurveList {
 public:
  virtual ~AoiCurveList() = default;
  virtual void clear() = 0;
  virtual void addItem(const std::string& text) = 0;
  /// Deletes item i (0-based).
  virtual void deleteItem(int i) = 0;
  virtual int itemCount() const = 0;
  virtual bool selected(int i) const = 0;
  virtual void setSelected(int i, bool on) = 0;
  /// Fires the list's click handler (no sender): the main window learns that
  /// the AOI list changed and redraws its charts and grid.
  virtual void click() = 0;
};

/// The main window's measurement behind the gain dialog's "Measure" button;
/// on return the dialog's red and blue factors hold the new values.
using MeasureRGBGainHandler = std::function<void()>;

/// The plant segmentation library's functions, bound by the main window
/// when it loads the library (3-D features on); unset otherwise.
struct PlantDetectionFunctions {
  /// (folder with a trailing "/", file name): 0 opened, 1 not, 2 no logging.
  std::function<uint8_t(const char* folder, const char* fileName)> use_log_file;
  std::function<uint8_t()> close_log_file;
  /// Replaces the 8-bit image in buffer by the plant mask; *threshold 0 asks
  /// for an automatic threshold. 0 on success.
  std::function<uint8_t(uint8_t* buffer, int32_t width, int32_t height, uint8_t mode,
                        uint8_t* threshold)>
      plant_detect_process_from_buffer;

  bool bound() const { return use_log_file && close_log_file && plant_detect_process_from_buffer; }
};

}  // namespace zovo
