#pragma once
// Layout over an already parsed face, shared by the public layout functions
// and the replay's per-call face cache.

#include <string_view>
#include <vector>

#include "font/raster_face.h"
#include "raster/text.h"

namespace qv::raster::detail {

float units_per_em_or_one(const font::RasterFace& face);
std::vector<GlyphPlacement> layout_unshaped(const font::RasterFace& face, std::string_view text, float size, float x,
                                            float y);
std::vector<GlyphPlacement> shape_text(const font::RasterFace& face, std::string_view text, float size, float x,
                                       float y, bool shape);

}  // namespace qv::raster::detail
