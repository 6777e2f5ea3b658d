#pragma once
// The page loop of the raster driver, shared by the recorded-document and
// the PDF-file entry points: pages drawn one at a time in order, each
// finished page encoded as PNG on the worker pool while the next is drawn.
// Only this folder includes this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "canvas/command.h"
#include "engine/engine_error.h"
#include "raster/detail/replay.h"
#include "util/result.h"

namespace qv::raster::detail {

using PngFiles = std::vector<std::vector<std::uint8_t>>;

// The pages of one document at one resolution: the pixel size and page
// transform, checked once, and the per-call tables (forms, images, faces)
// that its pages share.
class PageDrawer {
 public:
  // The size failures of rasterize_document_png_pages; a page too large for
  // the pixel buffer is reported only when `has_pages`.
  static util::Result<PageDrawer, engine::EngineError> make(const canvas::Size& page_size, bool has_pages,
                                                             const font::FontRegistry* fonts, std::uint32_t dpi,
                                                             bool shape_text);

  // One page on a fresh opaque white surface; InvalidConfig "invalid raster
  // size {w}x{h} at {dpi} DPI" when the surface cannot be made.
  util::Result<SurfacePtr, engine::EngineError> draw(std::span<const canvas::Command> commands);
  std::uint64_t page_pixels() const { return pixels_; }

 private:
  PageDrawer() = default;
  engine::EngineError size_error() const;

  std::unique_ptr<CallContext> call_;
  std::uint32_t dpi_ = 0;
  std::uint32_t width_px_ = 0, height_px_ = 0;
  std::uint64_t pixels_ = 0;
  bool too_large_ = false;
  float page_w_ = 0, page_h_ = 0;
  Affine page_transform_;
};

// The PNG file of a drawn page (its premultiplied pixels as straight RGBA);
// Asset "png encode failed: {}" when the encoder refuses.
util::Result<std::vector<std::uint8_t>, engine::EngineError> encode_page_png(cairo_surface_t* surface);

using DrawPage = std::function<util::Result<SurfacePtr, engine::EngineError>(std::size_t page)>;

// Calls `draw` for pages 0 .. count-1, in order and never two at once, and
// encodes each drawn page on the worker pool of the calling thread's arena.
// The files are in page order and do not depend on the number of threads.
// The first failure in page order ends the call as if the pages were drawn
// and encoded one after the other: the drawing error of a page, or the
// encoding error of an earlier page. `max_page_pixels` bounds how many
// drawn pages wait for their encoding at once.
util::Result<PngFiles, engine::EngineError> draw_and_encode_pages(std::size_t count, std::uint64_t max_page_pixels,
                                                                  const DrawPage& draw);

}  // namespace qv::raster::detail
