// Leaf segmentation of 16-bit fluorescence images.
#include "leaf_segmentation.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <fstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "contour_fill.h"
#include "image_output.h"
#include "log.h"
#include "parallel.h"
#include "status.h"

namespace veravo {

static_assert(std::endian::native == std::endian::little,
              "height files are read as native little-endian floats");

uint8_t LeafSegmentation::loadImage(const std::string& folder, const std::string& name) {
  log("(load_image) called");
  log("loading image '", name, "'");
  const std::string path = folder + name;
  cv::Mat fluorescence, colour;
  try {
    fluorescence = cv::imread(path, cv::IMREAD_ANYDEPTH);
    colour = cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kReadFailed;
  }
  if (fluorescence.empty() || colour.empty()) {
    log("Error loading image: ", path);
    return kNothingToWorkOn;
  }
  if (fluorescence.type() != CV_16UC1 || colour.type() != CV_8UC3) {
    log("ABORT! incorrect image bit depth detected - please supply 16bit input image");
    return kNot16Bit;
  }
  log("creating one channel (grayscale) representation for faster computation");
  cv::Mat grey;
  try {
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kProcessingFailed;
  }
  // Only a complete load replaces the earlier image set; a new image has no
  // result until it is processed.
  result_.release();
  shrunkLeaves_.release();
  folder_ = folder;
  fileName_ = name;
  width_ = fluorescence.cols;
  height_ = fluorescence.rows;
  fluorescence_ = std::move(fluorescence);
  colour_ = std::move(colour);
  grey_ = std::move(grey);
  return kOk;
}

uint8_t LeafSegmentation::loadHeight(const std::string& folder, const std::string& name,
                                     uint32_t width, uint32_t height, uint32_t skip) {
  log("(load_height_image) called");
  const int w = static_cast<int>(width & 0xFFFFu);
  const int h = static_cast<int>(height & 0xFFFFu);
  const int64_t skipValues = static_cast<int64_t>(skip & 0xFFFFu);
  // First an all-zero height image of the requested size, which a load that
  // fails from here on leaves behind. Zeros yield no height edges, so it is
  // kept as its size and stands in for the image only where one is used.
  heightImage_.release();
  blankHeight_ = static_cast<int64_t>(w) * h > 0 ? cv::Size(w, h) : cv::Size();
  const std::string path = folder + name;
  try {
    log("opening file '", name, "'");
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
      log("Error loading image: ", path);
      return kCannotOpen;
    }
    file.exceptions(std::ios::failbit | std::ios::badbit);
    const int64_t fileSize = static_cast<int64_t>(file.tellg());
    log("filesize: ", fileSize);
    log("assuming: 4 bytes per pixel | width: '", w, "' | height: '", h, "'");
    // 64-bit sizes: 65535 x 65535 does not fit 32 bits.
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (pixels != fileSize / 4 - skipValues) {
      log("width * height != (file_size - bytes_skipped)");
      return kSizeMismatch;
    }
    log("read file from beginning, but skipping '", skipValues * 4, "' bytes");
    cv::Mat heights(h, w, CV_32F);
    file.seekg(skipValues * 4);
    if (pixels > 0) file.read(reinterpret_cast<char*>(heights.data), pixels * 4);
    file.close();

    log("converting buffer to opencv matrix (float values)");
    // The lowest value never exceeds 0; zeros are not heights and never raise the top.
    float lo = 0.0f, hi = -1000000.0f;
    for (int r = 0; r < h; ++r) {
      const float* row = heights.ptr<float>(r);
      for (int c = 0; c < w; ++c) {
        const float v = row[c];
        if (v < lo) lo = v;
        if (v > hi && v != 0.0f) hi = v;
      }
    }
    log("normalizing image [", lo, "...", hi, "] to [0...255] (8bit)");
    cv::Mat height8;
    const float span = hi - lo;
    if (span == 0.0f) {
      // A flat file has no relief: zeros rather than a division by zero.
      height8 = cv::Mat::zeros(h, w, CV_8U);
    } else {
      const double scale = 255.0 / span;
      heights.convertTo(height8, CV_8U, scale, -255.0 * lo / span);
    }
    heightImage_ = std::move(height8);
    blankHeight_ = cv::Size();
    return kOk;
  } catch (const std::ios_base::failure&) {
    log("STL exception! fstream failure");
    return kReadFailed;
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kReadFailed;
  }
}

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

// The plant's binary mask: the grey image stretched over 0..255 and cut at
// Otsu's threshold.
uint8_t plantMask(const cv::Mat& grey, const SegmentationParams& params, cv::Mat& binary) {
  log("preallocating memory for normalized and binary image");
  cv::Mat normalized = cv::Mat::zeros(grey.size(), CV_8U);
  binary = cv::Mat::zeros(grey.size(), CV_8U);

  log("normalize image");
  cv::normalize(grey, normalized, 255, 0, cv::NORM_MINMAX, -1);
  if (normalized.empty()) return kProcessingFailed;

  log("apply threshold to image in order to reduce noise and obtain binary mask");
  // Otsu's threshold replaces the parameter (THRESH_BINARY | THRESH_OTSU).
  cv::threshold(normalized, binary, params.threshold_binary_mask, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (binary.empty()) return kProcessingFailed;
  return kOk;
}

// The mask's bounding box widened by `expansion` pixels on every side, inside
// the image.
uint8_t plantRegion(const cv::Mat& binary, int expansion, cv::Rect& region) {
  log("calculate bounding box around binary mask in order to increase performance");
  // The point-set form: boundingRect of an 8-bit mask is not reliable here.
  std::vector<cv::Point> plantPixels;
  cv::findNonZero(binary, plantPixels);
  region = plantPixels.empty() ? cv::Rect() : cv::boundingRect(plantPixels);
  if (static_cast<int64_t>(region.width) * region.height == 0) return kProcessingFailed;

  log("expanding bounding rectangle by some pixels in every direction");
  region.x -= expansion;
  region.y -= expansion;
  region.width += 2 * expansion;
  region.height += 2 * expansion;
  region &= cv::Rect(0, 0, binary.cols, binary.rows);
  return kOk;
}

// The edges of the plant mask, joined by those of the height image where
// there is one; empty when the edge detection failed.
cv::Mat plantEdges(const cv::Mat& binaryRegion, const cv::Mat& heightRegion, const SegmentationParams& params) {
  log("apply edge detection filter (used in distance transformation)");
  log("detecting edges from fluorescence (binary mask) image");
  cv::Mat fluorescenceEdges = cv::Mat::zeros(binaryRegion.size(), CV_8U);
  const double tf = params.threshold_edge_fluorescence;
  cv::Canny(binaryRegion, fluorescenceEdges, tf, 3 * tf, 3, false);  // L1 gradient
  if (fluorescenceEdges.empty() || heightRegion.empty()) return fluorescenceEdges;

  log("detecting edges from height image");
  cv::Mat heightEdges = cv::Mat::zeros(binaryRegion.size(), CV_8U);
  const double th = params.threshold_edge_height;
  cv::Canny(heightRegion, heightEdges, th, 3 * th, 3, false);
  log("combining both edge images");
  cv::Mat combinedEdges;
  cv::bitwise_or(heightEdges, fluorescenceEdges, combinedEdges);
  return combinedEdges;
}

// The seeds of the leaves: the parts of the plant farthest from its edges
// (the distance to the nearest edge, normalised, above the threshold).
uint8_t leafSeeds(const cv::Mat& edges, const cv::Mat& binaryRegion, double thresholdDistance, Contours& seeds) {
  log("apply distance transformation on edge image");
  cv::Mat notEdges = 255 - edges;
  cv::Mat distance;
  cv::distanceTransform(notEdges, distance, cv::DIST_L2, 3, CV_32F);
  if (distance.empty()) return kProcessingFailed;

  log("apply binary image mask on distance transformed image");
  cv::Mat maskedDistance = cv::Mat::zeros(binaryRegion.size(), CV_32F);
  distance.copyTo(maskedDistance, binaryRegion);
  if (maskedDistance.empty()) return kProcessingFailed;

  log("normalize distance transformation image");
  cv::Mat normalizedDistance;
  cv::normalize(maskedDistance, normalizedDistance, 0, 1, cv::NORM_MINMAX);
  if (normalizedDistance.empty()) return kProcessingFailed;

  log("extract peaks in distance tranformed image (they represent points inside the leafes)");
  cv::threshold(normalizedDistance, normalizedDistance, thresholdDistance, 1.0, cv::THRESH_BINARY);

  log("convert image type in order to extract contours");
  cv::Mat peaks;
  normalizedDistance.convertTo(peaks, CV_8U, 1, 0);
  cv::findContours(peaks, seeds, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  return kOk;
}

// The watershed's labels of the region grown from the seeds over the colour
// image: seed i's leaf is i + 1, and `background` lies outside the plant mask.
cv::Mat leafLabels(const cv::Mat& colourRegion, const cv::Mat& binaryRegion, const Contours& seeds, int background) {
  const cv::Size rs = binaryRegion.size();
  cv::Mat markers = cv::Mat::zeros(rs, CV_32S);
  log("mark leaf parts for watershed algorithm");
  for (size_t i = 0; i < seeds.size(); ++i) fillContour(markers, seeds[i], static_cast<int>(i) + 1);

  log("mark background part of image (top left corner) for watershed algorithm");
  cv::circle(markers, cv::Point(1, 1), 1, cv::Scalar(background), cv::FILLED, cv::LINE_8);

  log("apply watershed algorithm");
  cv::watershed(colourRegion, markers);

  log("mask segmented image with binary mask in order to remove possible non leaf parts");
  const bool regionTeam = worthParallel(static_cast<int64_t>(rs.area()));
#pragma omp parallel for schedule(static) if (regionTeam)
  for (int r = 0; r < rs.height; ++r) {
    int* m = markers.ptr<int>(r);
    const uint8_t* b = binaryRegion.ptr<uint8_t>(r);
    for (int c = 0; c < rs.width; ++c)
      if (b[c] == 0) m[c] = background;
  }
  return markers;
}

// Each leaf's box, widened by the two pixels that erosion and dilation reach;
// outside it the leaf's mask is 0 anyway, so working inside it equals working
// on the whole region. Empty for a label no pixel carries.
std::vector<cv::Rect> leafBoxes(const cv::Mat& markers, int seedCount) {
  std::vector<cv::Rect> boxes(static_cast<size_t>(seedCount));
  std::vector<cv::Point> lo(seedCount, {INT_MAX, INT_MAX}), hi(seedCount, {-1, -1});
  for (int r = 0; r < markers.rows; ++r) {
    const int* m = markers.ptr<int>(r);
    for (int c = 0; c < markers.cols; ++c) {
      const int label = m[c];
      if (label < 1 || label > seedCount) continue;
      cv::Point& l = lo[label - 1];
      cv::Point& h = hi[label - 1];
      l.x = std::min(l.x, c);
      l.y = std::min(l.y, r);
      h.x = std::max(h.x, c);
      h.y = std::max(h.y, r);
    }
  }
  for (int i = 0; i < seedCount; ++i)
    if (hi[i].x >= 0)
      boxes[i] = cv::Rect(cv::Point(lo[i].x - 2, lo[i].y - 2), cv::Point(hi[i].x + 3, hi[i].y + 3)) &
                 cv::Rect(0, 0, markers.cols, markers.rows);
  return boxes;
}

// Every leaf shrunk by one pixel (eroded, then dilated) and their masks
// added up: 255 inside the shrunken leaves.
cv::Mat shrunkenLeaves(const cv::Mat& markers, const Contours& seeds) {
  const int seedCount = static_cast<int>(seeds.size());
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(1, 1));
  const std::vector<cv::Rect> boxes = leafBoxes(markers, seedCount);
  cv::Mat accumulated = cv::Mat::zeros(markers.size(), CV_8U);
  for (int i = 0; i < seedCount; ++i) {
    if constexpr (kLogging)
      log("extracting leaf contour ", i + 1, "/", seedCount, " (", cv::contourArea(seeds[i]), " px^2)");
    const int label = i + 1;
    const cv::Rect box = boxes[i];
    cv::Mat leaf = cv::Mat::zeros(box.size(), CV_8U);
    const bool boxTeam = worthParallel(static_cast<int64_t>(box.area()));
#pragma omp parallel for schedule(static) if (boxTeam)
    for (int r = 0; r < box.height; ++r) {
      const int* m = markers.ptr<int>(box.y + r) + box.x;
      uint8_t* l = leaf.ptr<uint8_t>(r);
      for (int c = 0; c < box.width; ++c) l[c] = m[c] == label ? 255 : 0;
    }
    log("shrinking currently selected leaf contour");
    if (!box.empty()) {
      cv::erode(leaf, leaf, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
      cv::dilate(leaf, leaf, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    }
    log("add result to new mask image");
    if (!box.empty()) {
      cv::Mat target = accumulated(box);
      cv::add(leaf, target, target);
    }
  }
  return accumulated;
}

// The 16-bit image inside the shrunken leaves, 0 elsewhere.
cv::Mat leafPixels(const cv::Mat& shrunkLeaves, const cv::Mat& fluorescence) {
  log("copy shrunken leaf contours to output image (16bit)");
  cv::Mat result = cv::Mat::zeros(fluorescence.size(), CV_16U);
  const int width = fluorescence.cols, height = fluorescence.rows;
  const bool imageTeam = worthParallel(static_cast<int64_t>(width) * height);
#pragma omp parallel for schedule(static) if (imageTeam)
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = shrunkLeaves.ptr<uint8_t>(r);
    const uint16_t* f = fluorescence.ptr<uint16_t>(r);
    uint16_t* out = result.ptr<uint16_t>(r);
    for (int c = 0; c < width; ++c)
      if (s[c] != 0) out[c] = f[c];
  }
  return result;
}

}  // namespace

uint8_t LeafSegmentation::heightInRegion(const cv::Rect& region, cv::Mat& heightRegion) {
  if (heightImage_.empty() && blankHeight_.empty()) {
    log("height image not present! processing continues without it");
    return kOk;
  }
  if (heightSize() != colour_.size()) {
    log("ABORT! discrepancy between fluorescence and height image dimensions detected");
    return kSizeMismatch;
  }
  if (heightImage_.empty()) {
    // The all-zero image left by a failed load: filtering keeps it zero.
    heightRegion = cv::Mat::zeros(region.size(), CV_8U);
    for (int n = 1; n <= 2; ++n) log("removing salt and pepper noise from height image (iteration: ", n, ")");
    return kOk;
  }
  heightRegion = heightImage_(region);
  for (int n = 1; n <= 2; ++n) {
    log("removing salt and pepper noise from height image (iteration: ", n, ")");
    // In place on the view: the stored height image keeps the filtering.
    cv::medianBlur(heightRegion, heightRegion, 3);
  }
  return kOk;
}

uint8_t LeafSegmentation::process(const SegmentationParams& params) {
  log("(process_image) called");
  if (fluorescence_.empty() || colour_.empty() || grey_.empty()) return kNothingToWorkOn;
  // A failed run leaves no result behind that a save could mistake for its own.
  result_.release();
  shrunkLeaves_.release();
  try {
    cv::Mat binary;
    if (const uint8_t s = plantMask(grey_, params, binary); s != kOk) return s;
    cv::Rect region;
    if (const uint8_t s = plantRegion(binary, params.bounding_rect_expansion_factor, region); s != kOk) return s;
    region_ = region;

    log("preallocate some memory for following processing steps");
    const cv::Mat binaryRegion = binary(region);
    cv::Mat heightRegion;
    if (const uint8_t s = heightInRegion(region, heightRegion); s != kOk) return s;

    const cv::Mat edges = plantEdges(binaryRegion, heightRegion, params);
    if (edges.empty()) return kProcessingFailed;
    Contours seeds;
    if (const uint8_t s = leafSeeds(edges, binaryRegion, params.threshold_distance, seeds); s != kOk) return s;
    const int seedCount = static_cast<int>(seeds.size());

    // Seeds are labelled 1..count; the background label stays out of their
    // range (255 as long as there are at most 254 seeds).
    const int background = std::max(255, seedCount + 1);
    const cv::Mat markers = leafLabels(colour_(region), binaryRegion, seeds, background);

    log("shrink all leaf contours (main objective of this algorithm)");
    if (seedCount == 0) {
      log("ABORT! no leaf contours found");
      return kProcessingFailed;
    }
    int tiny = 0;
    for (const auto& s : seeds)
      if (cv::contourArea(s) <= 1.0) ++tiny;
    if (tiny == seedCount) {
      log("ABORT! leave contours too small");
      return kNothingToWorkOn;
    }
    cv::Mat shrunkLeaves = cv::Mat::zeros(cv::Size(width_, height_), CV_8U);
    shrunkenLeaves(markers, seeds).copyTo(shrunkLeaves(region));
    result_ = leafPixels(shrunkLeaves, fluorescence_);
    shrunkLeaves_ = std::move(shrunkLeaves);
    return kOk;
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kProcessingFailed;
  }
}

uint8_t LeafSegmentation::save(const std::string& name) const {
  log("(save_image) called");
  if (fluorescence_.empty()) return kNothingToWorkOn;
  // Before the first processing of this image there is no result to write.
  return writeImage(result_, folder_, fileName_, name);
}

}  // namespace veravo
