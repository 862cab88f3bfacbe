// Helpers of the plant segmentation tests: temporary folders as the library
// wants them, the log captured in a file, thread counts, generated images.
#pragma once

#include <omp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "parallel.h"
#include "support/temp_dir.h"
#include "veravo.h"

namespace veravo::test {

/// A temporary folder whose name ends in "/", since the library joins folder
/// and file name without a separator.
class Folder {
 public:
  std::string str() const { return dir_.path().string() + "/"; }
  std::string operator/(const std::string& name) const { return str() + name; }

 private:
  zovo::test::TempDir dir_;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The names in a folder.
inline std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

/// The library's log opened in a fresh folder for the fixture's lifetime.
class LogCapture {
 public:
  LogCapture() { opened_ = use_log_file(folder_.str().c_str(), "log.txt"); }
  ~LogCapture() { close_log_file(); }
  uint8_t opened() const { return opened_; }
  std::string text() const { return readText(folder_ / "log.txt"); }
  /// The lines after the banner.
  std::vector<std::string> lines() const {
    auto l = splitLines(text());
    if (!l.empty()) l.erase(l.begin());
    return l;
  }
  bool contains(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }

 private:
  Folder folder_;
  uint8_t opened_ = 0;
};

/// An OpenMP team of `n` threads for every parallel loop, however light,
/// for the fixture's lifetime (this copy of the library's internals only).
class Threads {
 public:
  explicit Threads(int n) : old_(omp_get_max_threads()), oldMin_(parallelMinWork.load()) {
    omp_set_num_threads(n);
    parallelMinWork = 0;
  }
  ~Threads() {
    omp_set_num_threads(old_);
    parallelMinWork = oldMin_;
  }

 private:
  int old_;
  int64_t oldMin_;
};

/// Makes writing into `folder` fail while it lives: a read-only folder, and
/// for a user whom permissions do not stop, a file-size limit of `limit` bytes.
class WritesFail {
 public:
  WritesFail(const std::string& folder, rlim_t limit) : folder_(folder) {
    ::chmod(folder_.c_str(), 0555);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~WritesFail() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
    ::chmod(folder_.c_str(), 0755);
  }

 private:
  std::string folder_;
  rlimit old_{};
  sighandler_t old_handler_;
};

/// The number of separate non-zero regions of an image. Watershed lines part
/// leaves 4-connected: neighbouring leaves may still meet corner to corner.
inline int regionCount(const cv::Mat& image) {
  cv::Mat nonZero = image != 0;
  cv::Mat labels;
  return cv::connectedComponents(nonZero, labels, 4) - 1;
}

}  // namespace veravo::test
