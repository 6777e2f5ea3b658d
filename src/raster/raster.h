#pragma once
// The page rasteriser: each page of a recorded Document becomes one PNG
// image (8-bit RGBA, straight alpha) at a chosen resolution, drawn on opaque
// white. Text is drawn with the engine's registered fonts or, for names the
// registry lacks, with system fonts (raster/font_fallback.h).

#include <cstdint>
#include <vector>

#include "canvas/command.h"
#include "error/engine_error.h"
#include "util/result.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::raster {

inline constexpr std::uint32_t kDefaultRasterDpi = 150;

// Pixels alive at once in one call: the page buffer together with the layers
// of groups, filters and shadows. A page larger than this fails with
// "invalid raster size ..."; a layer that would pass it is not drawn, as if
// its allocation had failed.
inline constexpr std::uint64_t kMaxLivePixels = std::uint64_t{1} << 28;

// The pixel count of a length in thousandths of a point at `dpi`, rounded
// half up: (milli * dpi + 36000) / 72000. InvalidConfig "dpi must be > 0",
// "invalid non-positive pixel dimension {v} for pt_milli={L} dpi={dpi}" or
// "pixel dimension out of range: {v} for pt_milli={L} dpi={dpi}".
util::Result<std::uint32_t, engine::EngineError> pt_milli_to_pixels(std::int64_t milli, std::uint32_t dpi);

// One PNG file per page, in page order; dpi 0 means 150. `fonts` may be null.
// `shape_text` chooses shaped text over plain character-to-glyph lookup.
// Any failure ends the call and no images are returned.
util::Result<std::vector<std::vector<std::uint8_t>>, engine::EngineError> rasterize_document_png_pages(
    const canvas::Document& document, const font::FontRegistry* fonts, std::uint32_t dpi,
    bool shape_text);

}  // namespace qv::raster
