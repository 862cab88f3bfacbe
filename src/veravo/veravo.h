/* Veravo: plant segmentation library (leaf segmentation, plant and leaf
 * detection, PLY point-cloud recolouring) with a flat C interface.
 *
 * The library keeps its images, parameters and contour lists in module state:
 * there is no handle, one set per process. Every function answers an unsigned
 * 8-bit status (0 = success) unless said otherwise and never lets an error
 * reach the caller.
 *
 * Thread context: one calling thread at a time. Concurrent calls would share
 * the module images and parameters; nothing is locked except the log, whose
 * lines always arrive whole.
 *
 * Status codes:
 *   0   success
 *   1   a file cannot be opened or (point clouds) rewritten: the log file, the
 *       height file, the PLY file
 *   2   use_log_file, close_log_file in the build without logging
 *   248 ply_change_colors: the new palette is shorter than the old one
 *   249 the PLY file's header or types are not accepted
 *   250 load_image: the image is not 16-bit
 *   251 image sizes do not agree
 *   252 nothing to work on: no image loaded, no processed image, a null
 *       pointer, width or height above 10000, all leaf contours too small
 *   253 an image cannot be written
 *   254 processing failed: an intermediate image came out empty, no plant or
 *       no leaf contour was found, or an error was caught while processing
 *   255 an error or stream failure was caught while reading input
 *
 * Paths are formed by plain concatenation folder + file name; no separator is
 * added. Texts are zero-terminated 8-bit strings; a null text counts as empty.
 */
#ifndef VERAVO_VERAVO_H
#define VERAVO_VERAVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(VERAVO_BUILDING)
#define VERAVO_API __attribute__((visibility("default")))
#else
#define VERAVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters of leaf segmentation; 16 bytes, little-endian, binding layout. */
typedef struct SegmentationParams {
  double threshold_distance;              /* 0.22: seed level of the normalised distance */
  uint8_t threshold_binary_mask;          /* 50 (the plant mask uses Otsu's threshold) */
  uint8_t threshold_edge_fluorescence;    /* 50: Canny low threshold on the plant mask */
  uint8_t threshold_edge_height;          /* 50: Canny low threshold on the height image */
  uint8_t reserved1;                      /* kept as given */
  uint16_t bounding_rect_expansion_factor; /* 10: pixels added around the plant */
  uint16_t reserved2;                     /* kept as given */
} SegmentationParams;

#ifdef __cplusplus
static_assert(sizeof(SegmentationParams) == 16, "SegmentationParams is 16 bytes");
static_assert(offsetof(SegmentationParams, threshold_binary_mask) == 8, "layout");
static_assert(offsetof(SegmentationParams, threshold_edge_fluorescence) == 9, "layout");
static_assert(offsetof(SegmentationParams, threshold_edge_height) == 10, "layout");
static_assert(offsetof(SegmentationParams, reserved1) == 11, "layout");
static_assert(offsetof(SegmentationParams, bounding_rect_expansion_factor) == 12, "layout");
static_assert(offsetof(SegmentationParams, reserved2) == 14, "layout");
#else
_Static_assert(sizeof(SegmentationParams) == 16, "SegmentationParams is 16 bytes");
_Static_assert(offsetof(SegmentationParams, bounding_rect_expansion_factor) == 12, "layout");
#endif

/* ---- Log ------------------------------------------------------------------ */

/* Closes the current log, then opens folder + file_name for appending and
 * writes the session banner. Every later line goes to standard output and to
 * the file. Answers 0; 1 when a text is empty or the file cannot be opened
 * (logging is then off); 2 in the build without logging. */
VERAVO_API uint8_t use_log_file(const char* folder, const char* file_name);

/* Flushes and closes the log; harmless without one. Answers 0 (2 in the build
 * without logging). */
VERAVO_API uint8_t close_log_file(void);

/* ---- Parameters ----------------------------------------------------------- */

/* Copies the 16 bytes (reserved bytes included); no range checks.
 * Answers 0; 252 for a null pointer. */
VERAVO_API uint8_t set_param(const SegmentationParams* params);

/* The current parameters, as set (defaults at load). */
VERAVO_API SegmentationParams get_param(void);

/* ---- Leaf segmentation ---------------------------------------------------- */

/* Reads the 16-bit fluorescence image folder + file_name. A failed load leaves
 * the earlier image set untouched. Answers 0; 250 not 16-bit; 252 no data;
 * 254 grey conversion failed; 255 read error. */
VERAVO_API uint8_t load_image(const char* folder, const char* file_name);

/* Reads a raw file of little-endian 32-bit floats as the height image; only
 * the low 16 bits of width, height and skip count; skip counts 4-byte values
 * at the file start. A failed load leaves no height image. Answers 0; 1 file
 * cannot be opened; 251 the file size does not fit; 255 read error. */
VERAVO_API uint8_t load_image_height(const char* folder, const char* file_name,
                                     uint32_t width, uint32_t height, uint32_t skip);

/* Segments the loaded image into shrunken leaves. Answers 0; 251 height and
 * fluorescence sizes differ; 252 nothing loaded or all seeds too small;
 * 254 no plant, no seed or an error while processing. */
VERAVO_API uint8_t process_image(void);

/* Writes the result (16-bit, fluorescence inside the shrunken leaves, 0
 * elsewhere) to image folder + file_name, format by extension; an empty name
 * overwrites the loaded file. Answers 0; 252 nothing loaded; 253 not written. */
VERAVO_API uint8_t save_image(const char* file_name);

/* ---- Plant detection ------------------------------------------------------ */

/* Reads the grey image folder + file_name (other depths are scaled to 8 bits).
 * Answers 0; 252 no data; 254 conversion failed; 255 read error. */
VERAVO_API uint8_t plant_detect_load_image(const char* folder, const char* file_name);

/* Detects plants in the loaded image with Otsu's threshold; mode 0 selects the
 * blackgrass features, any other mode detects nothing. Answers 0; 252 nothing
 * loaded; 254 an error while processing. */
VERAVO_API uint8_t plant_detect_process(uint8_t mode);

/* Detects plants in buffer (width x height bytes, rows without gaps) and
 * writes the 0/255 mask back into it. *threshold 0 or 255 asks for Otsu's
 * threshold and receives it; any other value is used as it stands. Answers 0;
 * 252 null pointer or size outside 1..10000 (buffer untouched); 254 an error
 * while processing (buffer untouched). */
VERAVO_API uint8_t plant_detect_process_from_buffer(uint8_t* buffer, int32_t width, int32_t height,
                                                    uint8_t mode, uint8_t* threshold);

/* Writes the last detection mask to folder + file_name of the last file load;
 * an empty name overwrites the loaded file. Answers 0; 252 no mask; 253 not
 * written. */
VERAVO_API uint8_t plant_detect_save_processed_image(const char* file_name);

/* ---- Leaf detection ------------------------------------------------------- */

/* Finds leaf outlines in buffer (read only): threshold, erosion by
 * contour_shrinkage pixels, outer contours of at least 10 points simplified to
 * at most 100 points. The stored list changes only on success. Answers 0;
 * 252 null buffer, width or height above 10000; 254 an empty image or an
 * error while processing. */
VERAVO_API uint8_t leaf_detect_process_from_buffer(const uint8_t* buffer, uint32_t width,
                                                   uint32_t height, uint32_t threshold,
                                                   uint32_t contour_shrinkage);

/* Writes the first stored outline that strictly contains (x, y): *count
 * points into xs and ys, which must hold 100 values each; *count = 0 when none
 * does. Answers 0 (found or not); 254 null pointer or an error. */
VERAVO_API uint8_t leaf_detect_get_contour(int32_t x, int32_t y, uint32_t* count, int32_t* xs,
                                           int32_t* ys);

/* ---- PLY point clouds (binary little-endian, float x y z, uchar red green
 * blue; every other byte of the file is kept). The file is rewritten through a
 * temporary file and a rename; on any failure the original stays. ---------- */

/* Exchanges colours: a vertex of colour old_colors[i] (RGB triples) gets
 * new_colors[i], testing i in order. Answers 0; 1 file cannot be opened or
 * rewritten; 248 new_count < old_count; 249 header not accepted; 252 null
 * palette with a non-zero count; 255 read error. */
VERAVO_API uint8_t ply_change_colors(const char* folder, const char* file_name,
                                     const uint8_t* old_colors, uint8_t old_count,
                                     const uint8_t* new_colors, uint8_t new_count);

/* Gives the leaf segments (colours other than black) the fixed leaf palette
 * in the order of their angle around reference_point (three floats x, y, z).
 * Answers 0; 1 file cannot be opened or rewritten; 249 header not accepted;
 * 252 null reference point; 255 read error. */
VERAVO_API uint8_t ply_change_colors_auto(const char* folder, const char* file_name,
                                          const float* reference_point);

#ifdef __cplusplus
}
#endif

#endif /* VERAVO_VERAVO_H */
