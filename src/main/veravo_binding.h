// The plant segmentation library Veravo, bound at run time: loaded by full
// path from the program's own folder and its exports found by name.
#pragma once

#include <cstdint>
#include <filesystem>

#include "model/main_window_links.h"
#include "platform/dyn_library.h"
#include "veravo/veravo.h"

namespace zovo {

/// The library's file name in the folder of the executable.
inline constexpr const char* kVeravoLibraryName = "libVeravo.so";
/// The warning when the library cannot be bound; the main window then closes.
inline constexpr const char* kVeravoMissing = "Veravo.dll missing!";

/// The bound library. Freeing the object frees the library (it is loaded
/// with RTLD_NODELETE, so its code stays mapped for anything still running).
/// One calling thread at a time, as the library asks.
class VeravoBinding {
 public:
  /// Loads folder / kVeravoLibraryName and binds every export. Throws
  /// ELibraryError naming the file or the export that is missing.
  explicit VeravoBinding(const std::filesystem::path& folder);

  /// The three functions the record set's plant-detection mask calls.
  PlantDetectionFunctions plantDetection() const;

  uint8_t (*use_log_file)(const char* folder, const char* file_name) = nullptr;
  uint8_t (*close_log_file)() = nullptr;
  uint8_t (*set_param)(const SegmentationParams* params) = nullptr;
  SegmentationParams (*get_param)() = nullptr;
  uint8_t (*load_image)(const char* folder, const char* file_name) = nullptr;
  uint8_t (*load_image_height)(const char* folder, const char* file_name, uint32_t width, uint32_t height,
                               uint32_t skip) = nullptr;
  uint8_t (*process_image)() = nullptr;
  uint8_t (*save_image)(const char* file_name) = nullptr;
  uint8_t (*plant_detect_load_image)(const char* folder, const char* file_name) = nullptr;
  uint8_t (*plant_detect_process)(uint8_t mode) = nullptr;
  uint8_t (*plant_detect_process_from_buffer)(uint8_t* buffer, int32_t width, int32_t height, uint8_t mode,
                                              uint8_t* threshold) = nullptr;
  uint8_t (*plant_detect_save_processed_image)(const char* file_name) = nullptr;
  uint8_t (*leaf_detect_process_from_buffer)(const uint8_t* buffer, uint32_t width, uint32_t height,
                                             uint32_t threshold, uint32_t contour_shrinkage) = nullptr;
  uint8_t (*leaf_detect_get_contour)(int32_t x, int32_t y, uint32_t* count, int32_t* xs, int32_t* ys) = nullptr;
  uint8_t (*ply_change_colors)(const char* folder, const char* file_name, const uint8_t* old_colors,
                               uint8_t old_count, const uint8_t* new_colors, uint8_t new_count) = nullptr;
  uint8_t (*ply_change_colors_auto)(const char* folder, const char* file_name,
                                    const float* reference_point) = nullptr;

 private:
  DynamicLibrary lib_;
};

}  // namespace zovo
