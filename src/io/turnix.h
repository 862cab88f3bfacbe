// Binding of the rotary-table library Turnix, loaded at run time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/dyn_library.h"

namespace zovo {

/// The rotary table's library file name in the program's folder.
inline constexpr const char* kTurnixLibraryName = "libTurnix.so";

/// Wraps the calls the program makes into the rotary-table library. The
/// library is outside the system; every call answers a 32-bit status, 0 for
/// success. Main thread.
class TTurnix {
 public:
  /// Loads the library from `folder` / kTurnixLibraryName (a full path, never
  /// a search) and binds the entry points by name; a missing library or entry
  /// point leaves the object not connected. With `withLogfile` the library
  /// logs to "Rotary.log" in the program's log folder. Then opens table 1.
  explicit TTurnix(bool withLogfile, const std::filesystem::path& folder);
  /// Closes the table when the library offers rt_close.
  ~TTurnix();
  TTurnix(const TTurnix&) = delete;
  TTurnix& operator=(const TTurnix&) = delete;

  /// The library loaded and rt_open(1) answered 0.
  bool connected() const { return Fconnected; }
  /// Moves to an angle in degrees; the status (also kept in RT_OK). A status
  /// of kNotBound when the entry point is missing.
  uint32_t moveTo(double deg);
  /// Sets the current position as home; the status.
  uint32_t set_Homeposition();
  /// The library was found and loaded.
  bool loaded() const { return lib_.isOpen(); }

  uint32_t RT_OK = 0;  ///< status of the last library call
  static constexpr uint32_t kNotBound = 0xFFFFFFFFu;

 private:
  using UseLogFileFn = uint32_t (*)(const char*, const char*);
  using OpenFn = uint32_t (*)(int32_t);
  using VoidFn = uint32_t (*)();
  using SetDegFn = uint32_t (*)(float, int32_t);

  DynamicLibrary lib_;
  bool Fconnected = false;
  UseLogFileFn rt_use_log_file = nullptr;
  OpenFn rt_open = nullptr;
  VoidFn rt_close = nullptr;
  VoidFn rt_set_home_position = nullptr;
  SetDegFn rt_set_position_deg = nullptr;
};

}  // namespace zovo
