#pragma once
// The raster fallback for SVG documents outside the vector subset: the test
// that routes a document there, and the rasteriser that turns it into a PNG
// data URI at one pixel per point.

#include <optional>
#include <string>
#include <string_view>

#include "canvas/geometry.h"

namespace qv::svg {

// Largest pixmap side the rasteriser accepts.
inline constexpr std::uint32_t kMaxRasterSide = 32767;

// True when the document uses text, masks, filters, markers, symbols,
// patterns, foreign objects, mask or filter attributes, or an image under a
// rotation, skew or matrix transform. False for text that does not parse
// (document type declarations refused).
bool svg_needs_raster_fallback(std::string_view text);

// "data:image/png;base64,..." of the document stretched over a pixmap of
// the box size in whole points (at least 1 x 1). None when the text does not
// parse (a DOCTYPE included), the pixmap would exceed kMaxRasterSide a side
// or the image pixel cap, or rendering fails. The document is read from
// memory with no base file: only data: URIs load, never local files.
std::optional<std::string> rasterize_svg_to_png_data_uri(std::string_view text, canvas::Pt width,
                                                         canvas::Pt height);

}  // namespace qv::svg
