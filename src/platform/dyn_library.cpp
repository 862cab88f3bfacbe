// Loading shared libraries at run time.
#include "platform/dyn_library.h"

#include <dlfcn.h>

namespace zovo {

// Relative paths are refused before dlopen, so the loader never searches for the file. RTLD_NOW
// binds every symbol at load, so an unresolved one fails here rather than at a later call.
DynamicLibrary::DynamicLibrary(const std::filesystem::path& path, bool noDelete) {
  if (!path.is_absolute()) throw ELibraryError("Library path is not absolute: " + path.string());
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (noDelete ? RTLD_NODELETE : 0));
  if (!handle_) {
    const char* why = ::dlerror();
    // dlerror can return null, so the message falls back to a fixed text.
    throw ELibraryError("Cannot load " + path.string() + ": " + (why ? why : "unknown error"));
  }
}

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }

// The self-move check matters because close() would drop the very handle about to be taken.
DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

// Resetting the handle makes a second close, or the destructor of a moved-from object, do nothing.
void DynamicLibrary::close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* DynamicLibrary::find(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace zovo
