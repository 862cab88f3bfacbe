// A bare process for the tests that need one: it links neither OpenCV nor
// the OpenMP runtime, reaches the libraries only through dlopen, and answers
// by its exit status (0 = as expected).
//
//   library_probe unload <libVeravo.so> <folder> <image>
//     processes the image (a job large enough for an OpenMP team), unloads the
//     library, lets the idle worker threads run, loads it again and calls it.
//   library_probe logs <libVeravo.so> <libVedozed.so> <folder> veravo|vedozed
//     loads both libraries into the global scope, the named one first, and
//     has each write its own log: "veravo.log" and "vedozed.log" in folder.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Params {  // the 16 bytes of SegmentationParams
  double threshold_distance;
  uint8_t bytes[8];
};

int fail(const std::string& why) {
  std::fprintf(stderr, "library_probe: %s\n", why.c_str());
  return 2;
}

template <typename Fn>
Fn fn(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

int unload(const char* library, const char* folder, const char* image) {
  // Idle worker threads keep spinning in the OpenMP runtime instead of going
  // to sleep after a while: they are surely running when the library goes.
  setenv("OMP_WAIT_POLICY", "active", 1);
  void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!h) return fail(dlerror());
  auto load = fn<uint8_t (*)(const char*, const char*)>(h, "load_image");
  auto process = fn<uint8_t (*)()>(h, "process_image");
  if (!load || !process) return fail("names missing");
  if (load(folder, image) != 0) return fail("load_image failed");
  if (process() != 0) return fail("process_image failed");
  dlclose(h);
  // The OpenMP team's threads now idle in the runtime: give them time to run.
  usleep(300 * 1000);
  h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!h) return fail(dlerror());
  auto get = fn<Params (*)()>(h, "get_param");
  if (!get || get().threshold_distance != 0.22) return fail("get_param after reloading");
  dlclose(h);
  usleep(100 * 1000);
  return 0;
}

int logs(const char* veravo, const char* vedozed, const std::string& folder, const std::string& first) {
  const char* order[2] = {veravo, vedozed};
  if (first == "vedozed") std::swap(order[0], order[1]);
  void* handles[2];
  for (int i = 0; i < 2; ++i) {
    handles[i] = dlopen(order[i], RTLD_NOW | RTLD_GLOBAL);
    if (!handles[i]) return fail(dlerror());
  }
  void* hVeravo = first == "vedozed" ? handles[1] : handles[0];
  void* hVedozed = first == "vedozed" ? handles[0] : handles[1];
  auto veravoLog = fn<uint8_t (*)(const char*, const char*)>(hVeravo, "use_log_file");
  auto veravoClose = fn<uint8_t (*)()>(hVeravo, "close_log_file");
  auto setParam = fn<uint8_t (*)(const Params*)>(hVeravo, "set_param");
  auto vedozedLog = fn<uint64_t (*)(const char*, const char*)>(hVedozed, "use_log_file");
  auto vedozedLine = fn<uint64_t (*)(const char*, uint32_t)>(hVedozed, "writeToLogFileCStr");
  if (!veravoLog || !veravoClose || !setParam || !vedozedLog || !vedozedLine)
    return fail("names missing");
  if (veravoLog(folder.c_str(), "veravo.log") != 0) return fail("Veravo's use_log_file failed");
  if (vedozedLog(folder.c_str(), "vedozed.log") != 0) return fail("Vedozed's use_log_file failed");
  const Params p{0.5, {60, 50, 30, 0, 10, 0, 0, 0}};
  if (setParam(&p) != 0) return fail("set_param failed");
  const char line[] = "a line of the camera library";
  if (vedozedLine(line, sizeof line - 1) != 0) return fail("writeToLogFileCStr failed");
  veravoClose();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "unload" && argc == 5) return unload(argv[2], argv[3], argv[4]);
  if (mode == "logs" && argc == 6) return logs(argv[2], argv[3], argv[4], argv[5]);
  return fail("usage: library_probe unload|logs ...");
}
