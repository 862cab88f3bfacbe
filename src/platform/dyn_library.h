// Loading shared libraries at run time.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zovo {

class ELibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// An open shared library, closed by the destructor. Loaded by full path
/// (never a search) with RTLD_NOW | RTLD_LOCAL, plus RTLD_NODELETE when asked.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  /// Throws ELibraryError naming the file and the loader's reason.
  explicit DynamicLibrary(const std::filesystem::path& path, bool noDelete = false);
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& o) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& o) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  void close();
  /// The address of a symbol, or nullptr.
  void* find(const char* name) const;
  /// The symbol as a function pointer; throws ELibraryError naming the symbol.
  template <typename Fn>
  Fn resolve(const char* name) const {
    void* p = find(name);
    if (!p) throw ELibraryError(std::string("Symbol missing in library: ") + name);
    return reinterpret_cast<Fn>(p);
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace zovo
