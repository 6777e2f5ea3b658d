#pragma once
// librsvg for the raster fallback, opened on the fallback's first use
// rather than with the module: it and the libraries only it pulls in cost
// about as much to load as the rest of the import. Compiled against its
// headers; its functions are resolved by name in the opened library.

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <optional>
#include <string>

namespace qv::svg::detail {

// The library the fallback opens, by the name warnings give it.
static_assert(LIBRSVG_MAJOR_VERSION == 2, "the library opened must match the headers compiled against");
inline constexpr const char* kRsvgLibraryName = "librsvg-2.so.2";

// The functions the rasteriser calls. Cairo's come from the module's own
// link (the page rasteriser uses it too); the GLib ones from the library's.
struct RsvgLibrary {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
};

// Opens the library `name` (never closed) and resolves the functions in it
// and the libraries it loads. None when it does not open or lacks one of
// them; then `why` says which, naming the library.
std::optional<RsvgLibrary> open_rsvg_library(const char* name, std::string& why);

// The process-wide library kRsvgLibraryName, opened on the first call that
// succeeds and kept until exit; safe from any thread. Null when it cannot
// be opened (then `why` is set): a failed open is tried again on the next
// call, as it may have failed only for want of memory.
const RsvgLibrary* rsvg_library(std::string& why);

}  // namespace qv::svg::detail
