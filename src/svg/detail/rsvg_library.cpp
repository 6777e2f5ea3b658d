#include "svg/detail/rsvg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace qv::svg::detail {

namespace {

// The function `symbol` of the opened library into `fn`; false, with the
// reason in `why`, when it is not there.
template <typename Fn>
bool resolve(void* library, const char* name, const char* symbol, Fn& fn, std::string& why) {
  ::dlerror();
  void* found = ::dlsym(library, symbol);
  if (found == nullptr) {
    const char* error = ::dlerror();
    why = std::string(name) + " has no function " + symbol + (error != nullptr ? std::string(" (") + error + ")" : "");
    return false;
  }
  fn = reinterpret_cast<Fn>(found);
  return true;
}

}  // namespace

std::optional<RsvgLibrary> open_rsvg_library(const char* name, std::string& why) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    why = std::string(name) + " could not be loaded" + (error != nullptr ? std::string(" (") + error + ")" : "");
    return std::nullopt;
  }
  RsvgLibrary lib;
  const bool all = resolve(library, name, "rsvg_handle_new_from_data", lib.handle_new_from_data, why) &&
                   resolve(library, name, "rsvg_handle_get_intrinsic_size_in_pixels",
                           lib.handle_get_intrinsic_size_in_pixels, why) &&
                   resolve(library, name, "rsvg_handle_get_intrinsic_dimensions", lib.handle_get_intrinsic_dimensions,
                           why) &&
                   resolve(library, name, "rsvg_handle_render_document", lib.handle_render_document, why) &&
                   resolve(library, name, "g_object_unref", lib.object_unref, why) &&
                   resolve(library, name, "g_error_free", lib.error_free, why);
  // Left open either way: what it loaded may have started threads or
  // registered types that closing would leave dangling.
  if (!all) return std::nullopt;
  return lib;
}

const RsvgLibrary* rsvg_library(std::string& why) {
  static std::mutex mutex;
  static std::optional<RsvgLibrary> library;  // under `mutex`; never reset once set
  const std::lock_guard<std::mutex> lock(mutex);
  if (!library) library = open_rsvg_library(kRsvgLibraryName, why);
  return library ? &*library : nullptr;
}

}  // namespace qv::svg::detail
