#pragma once
// The page loop of the raster driver, shared by the recorded-document and
// the PDF-file entry points: pages prepared one at a time in order, and
// drawn and encoded as PNG on the worker pool while the next is prepared.
// Only this folder includes this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "canvas/command.h"
#include "error/engine_error.h"
#include "image/encode.h"
#include "raster/detail/replay.h"
#include "util/result.h"

namespace qv::raster::detail {

using PngFiles = std::vector<std::vector<std::uint8_t>>;

// Page surfaces kept for the next page of the same size: a fresh surface
// costs page faults on every byte, a reused one only its white fill.
class SurfacePool {
 public:
  // A surface of that size with undefined pixels; null when cairo refuses.
  // Without a kept one of that size, the oldest kept surface is freed.
  // Throws std::bad_alloc when the system has no memory for a new one.
  SurfacePtr take(int width, int height);
  // Keeps `surface` for a later take while the pool holds few surfaces.
  void give(SurfacePtr surface);

 private:
  std::mutex mutex_;
  std::vector<SurfacePtr> free_;
  std::uint64_t pixels_ = 0;
};

// Glyph masks handed from one draw to the next: the pages of a PDF file are
// drawn each with tables of their own, but their glyphs repeat. The masks
// are the same whichever draw made them.
class GlyphMaskPool {
 public:
  // A kept set, or a new empty one.
  std::unique_ptr<GlyphMasks> take();
  void give(std::unique_ptr<GlyphMasks> masks);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<GlyphMasks>> free_;
};

// The pages of one document at one resolution: the pixel size and page
// transform, checked once, and the per-call tables (forms, images, faces).
// `draw` may run on several threads at once: each draw takes a set of
// tables that no other draw holds meanwhile, so pages drawn one after the
// other share a single set, as one call's pages do.
class PageDrawer {
 public:
  // The size failures of rasterize_document_png_pages; a page too large for
  // the pixel buffer is reported only when `has_pages`.
  static util::Result<PageDrawer, engine::EngineError> make(const canvas::Size& page_size, bool has_pages,
                                                             const font::FontRegistry* fonts, std::uint32_t dpi,
                                                             bool shape_text, SurfacePool* surfaces = nullptr,
                                                             GlyphMaskPool* masks = nullptr);
  PageDrawer(PageDrawer&& other) noexcept;
  // Up to `draws` pages are drawn at once: each draw's image cache gets
  // that share of the call's budget.
  void share_between(std::size_t draws);

  // One page on an opaque white surface (from the pool when there is one);
  // InvalidConfig "invalid raster size {w}x{h} at {dpi} DPI" when the
  // surface cannot be made. With `forms` the page starts with those forms
  // defined instead of what the tables hold from the pages drawn before.
  util::Result<SurfacePtr, engine::EngineError> draw(std::span<const canvas::Command> commands,
                                                     const FormTable* forms = nullptr);
  std::uint64_t page_pixels() const { return pixels_; }

 private:
  PageDrawer() = default;
  engine::EngineError size_error() const;
  std::unique_ptr<CallContext> take_context();
  void give_context(std::unique_ptr<CallContext> call);

  const font::FontRegistry* fonts_ = nullptr;
  bool shape_text_ = true;
  SurfacePool* surfaces_ = nullptr;
  GlyphMaskPool* masks_ = nullptr;
  std::uint64_t image_budget_ = kImageCacheBytes;
  std::mutex mutex_;
  std::vector<std::unique_ptr<CallContext>> idle_;
  std::uint32_t dpi_ = 0;
  std::uint32_t width_px_ = 0, height_px_ = 0;
  std::uint64_t pixels_ = 0;
  bool too_large_ = false;
  float page_w_ = 0, page_h_ = 0;
  Affine page_transform_;
};

// How many pages the worker pool of the calling thread's arena draws at once.
std::size_t parallel_draws();

// The PNG file of a drawn page (its premultiplied pixels as straight RGBA);
// Asset "png encode failed: {}" when the encoder refuses. `scratch` is the
// encoder's working memory when given.
util::Result<std::vector<std::uint8_t>, engine::EngineError> encode_page_png(cairo_surface_t* surface,
                                                                           image::PngScratch* scratch = nullptr);

// The drawing of one prepared page, run on the worker pool.
using DrawJob = std::function<util::Result<SurfacePtr, engine::EngineError>()>;
// Prepares one page (reads what only one thread may read, or draws the page
// itself when its drawing depends on the pages before it) and hands back
// the rest of its drawing.
using PreparePage = std::function<util::Result<DrawJob, engine::EngineError>(std::size_t page)>;
// Runs `job` at once, on the calling thread: for pages drawn in order.
util::Result<DrawJob, engine::EngineError> run_now(const DrawJob& job);

// Calls `prepare` for pages 0 .. count-1, in order and never two at once,
// and runs each page's job, then its PNG encoding, on the worker pool of
// the calling thread's arena. The files are in page order and do not depend
// on the number of threads. The first failure in page order ends the call
// as if the pages were drawn and encoded one after the other: a page's
// preparing, drawing or encoding error, whichever comes first for it.
// `max_page_pixels` bounds how many pages are in work at once. Encoded
// surfaces go back to `surfaces` when given.
util::Result<PngFiles, engine::EngineError> draw_and_encode_pages(std::size_t count, std::uint64_t max_page_pixels,
                                                                  const PreparePage& prepare,
                                                                  SurfacePool* surfaces = nullptr);

}  // namespace qv::raster::detail
