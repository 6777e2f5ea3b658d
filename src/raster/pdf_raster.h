#pragma once
// Existing PDF files to PNG images: every page's content is interpreted into
// draw commands (raster/pdf_interpret.h) and rasterised as a one-page
// document. Files that embed font programs are drawn with a registry of
// those programs alone.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "error/engine_error.h"
#include "util/result.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::raster {

using PngPages = std::vector<std::vector<std::uint8_t>>;

// One PNG file per page, first page first. dpi 0 means 150. Errors of the
// file are InvalidConfig "pdf raster error: ..."; one that cannot be read
// is Io.
util::Result<PngPages, engine::EngineError> rasterize_pdf_pages(const std::filesystem::path& path, std::uint32_t dpi,
                                                                const font::FontRegistry* fonts, bool shape_text);
util::Result<PngPages, engine::EngineError> rasterize_pdf_bytes_png_pages(std::span<const std::uint8_t> bytes,
                                                                          std::uint32_t dpi,
                                                                          const font::FontRegistry* fonts,
                                                                          bool shape_text);

}  // namespace qv::raster
