// Binding of the plant segmentation library.
#include "main/veravo_binding.h"

namespace zovo {

// The library is loaded with noDelete set. bind resolves each name into the member's own
// function-pointer type, deduced from the member, so a member and its export cannot disagree in
// type. A failed lookup throws out of the constructor.
VeravoBinding::VeravoBinding(const std::filesystem::path& folder)
    : lib_(folder / kVeravoLibraryName, /*noDelete=*/true) {
  // Every export is bound at once: a library that lacks one is not ours.
  auto bind = [this](auto& fn, const char* name) { fn = lib_.resolve<std::remove_reference_t<decltype(fn)>>(name); };
  bind(use_log_file, "use_log_file");
  bind(close_log_file, "close_log_file");
  bind(set_param, "set_param");
  bind(get_param, "get_param");
  bind(load_image, "load_image");
  bind(load_image_height, "load_image_height");
  bind(process_image, "process_image");
  bind(save_image, "save_image");
  bind(plant_detect_load_image, "plant_detect_load_image");
  bind(plant_detect_process, "plant_detect_process");
  bind(plant_detect_process_from_buffer, "plant_detect_process_from_buffer");
  bind(plant_detect_save_processed_image, "plant_detect_save_processed_image");
  bind(leaf_detect_process_from_buffer, "leaf_detect_process_from_buffer");
  bind(leaf_detect_get_contour, "leaf_detect_get_contour");
  bind(ply_change_colors, "ply_change_colors");
  bind(ply_change_colors_auto, "ply_change_colors_auto");
}

// Copies only the three pointers the plant-detection mask needs. All three are set, since
// construction succeeded.
PlantDetectionFunctions VeravoBinding::plantDetection() const {
  PlantDetectionFunctions f;
  f.use_log_file = use_log_file;
  f.close_log_file = close_log_file;
  f.plant_detect_process_from_buffer = plant_detect_process_from_buffer;
  return f;
}

}  // namespace zovo
