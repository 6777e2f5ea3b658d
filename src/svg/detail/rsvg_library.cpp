/*
 * Opens librsvg at run time and fills a table of function pointers that the raster fallback calls
 * through. The table is handed out only when complete, so callers need not test single pointers.
 */
#include "svg/detail/rsvg_library.h"

#include <mutex>

#include "util/shared_library.h"

namespace qv::svg::detail {

std::optional<RsvgLibrary> open_rsvg_library(const char* name, std::string& why) {
  void* library = util::open_shared_library(name, why);
  if (library == nullptr) return std::nullopt;
  const auto find = [&](const char* symbol, auto& fn) {
    return util::find_shared_function(library, name, symbol, fn, why);
  };
  RsvgLibrary lib;
  // The chain stops at the first function not found, so `why` is not overwritten by later lookups.
  const bool all = find("rsvg_handle_new_from_data", lib.handle_new_from_data) &&
                   find("rsvg_handle_get_intrinsic_size_in_pixels", lib.handle_get_intrinsic_size_in_pixels) &&
                   find("rsvg_handle_get_intrinsic_dimensions", lib.handle_get_intrinsic_dimensions) &&
                   find("rsvg_handle_render_document", lib.handle_render_document) &&
                   find("g_object_unref", lib.object_unref) && find("g_error_free", lib.error_free);
  if (!all) return std::nullopt;
  return lib;
}

const RsvgLibrary* rsvg_library(std::string& why) {
  static std::mutex mutex;
  static std::optional<RsvgLibrary> library;  // under `mutex`; never reset once set
  const std::lock_guard<std::mutex> lock(mutex);
  if (!library) library = open_rsvg_library(kRsvgLibraryName, why);
  // The pointer stays valid after the lock is released, because the stored value is not replaced
  // once set.
  return library ? &*library : nullptr;
}

}  // namespace qv::svg::detail
