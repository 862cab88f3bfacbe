// Binding of the rotary-table library Turnix.
#include "io/turnix.h"

#include "platform/paths.h"

namespace zovo {

TTurnix::TTurnix(bool withLogfile, const std::filesystem::path& folder) {
  try {
    lib_ = DynamicLibrary(folder / kTurnixLibraryName);
  } catch (const ELibraryError&) {
    return;  // no library: stays not connected
  }
  rt_use_log_file = reinterpret_cast<UseLogFileFn>(lib_.find("rt_use_log_file"));
  rt_open = reinterpret_cast<OpenFn>(lib_.find("rt_open"));
  rt_close = reinterpret_cast<VoidFn>(lib_.find("rt_close"));
  rt_set_home_position = reinterpret_cast<VoidFn>(lib_.find("rt_set_home_position"));
  rt_set_position_deg = reinterpret_cast<SetDegFn>(lib_.find("rt_set_position_deg"));
  if (!rt_open) return;
  if (withLogfile && rt_use_log_file) {
    // The fixed log name goes to the program's log folder, not the current one.
    std::string dir = logFolder().string() + "/";
    rt_use_log_file(dir.c_str(), "Rotary.log");
  }
  RT_OK = rt_open(1);
  Fconnected = RT_OK == 0;
}

TTurnix::~TTurnix() {
  if (rt_close) RT_OK = rt_close();
}

uint32_t TTurnix::moveTo(double deg) {
  RT_OK = rt_set_position_deg ? rt_set_position_deg(static_cast<float>(deg), 1) : kNotBound;
  return RT_OK;
}

uint32_t TTurnix::set_Homeposition() {
  RT_OK = rt_set_home_position ? rt_set_home_position() : kNotBound;
  return RT_OK;
}

}  // namespace zovo
