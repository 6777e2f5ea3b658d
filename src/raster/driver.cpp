/*
 * Turns recorded page commands into PNG files: the page size becomes a pixel size, the commands
 * are replayed through cairo onto an ARGB32 surface, and the surface is encoded row by row.
 * PageDrawer::make fixes size and transform once, and each draw then borrows a CallContext and,
 * where pools are given, a surface and glyph masks, so several draws can run at the same time.
 * draw_and_encode_pages prepares jobs serially in page order and runs them in parallel, giving
 * each surface back once it is encoded. Ordinary failures travel as EngineError results, while
 * exhausted memory is thrown as std::bad_alloc.
 */
#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "image/encode.h"
#include "raster/detail/pages.h"
#include "raster/detail/replay.h"
#include "raster/raster.h"
#include "raster/text.h"
#include "util/thread_blocks.h"

namespace qv::raster {

using engine::EngineError;

// Computes milli * dpi / 72000, rounded to the nearest whole pixel with halves away from zero. For
// 595276 at 96 dpi the product is 57146496; adding 36000 and dividing gives 794, where the exact
// value is 793.7.
util::Result<std::uint32_t, EngineError> pt_milli_to_pixels(std::int64_t milli, std::uint32_t dpi) {
  if (dpi == 0) return util::unexpected(EngineError::invalid_config("dpi must be > 0"));
  // A 64-bit value times a 32-bit one can pass 64 bits, so the product is formed in 128.
  const __int128 p = static_cast<__int128>(milli) * dpi;
  std::int64_t v;
  if (p < 0) {
    // Integer division truncates towards zero, so the negative side is mirrored to round the same
    // way: p = -36000 gives -1 and p = -35999 gives 0. The result only serves the error text,
    // since nothing at or below zero is accepted.
    v = static_cast<std::int64_t>(-((36000 - p) / 72000));
  } else {
    const unsigned __int128 q = (static_cast<unsigned __int128>(p) + 36000) / 72000;
    v = static_cast<std::int64_t>(q);  // |milli * dpi| < 2^95: the quotient fits
  }
  const std::string tail = " for pt_milli=" + std::to_string(milli) + " dpi=" + std::to_string(dpi);
  // Also catches positive sizes that round away: 300 at 72 dpi is 21600, plus 36000 is 57600,
  // which divides to 0.
  if (v <= 0) {
    return util::unexpected(
        EngineError::invalid_config("invalid non-positive pixel dimension " + std::to_string(v) + tail));
  }
  // The largest accepted dimension is 2^32 - 1, so the narrowing return below drops no bits.
  if (v >= (std::int64_t{1} << 32)) {
    return util::unexpected(EngineError::invalid_config("pixel dimension out of range: " + std::to_string(v) + tail));
  }
  return static_cast<std::uint32_t>(v);
}

namespace detail {

namespace {

// cairo does not survive every allocation that fails deep inside a drawing
// (its scan converter then jumps to a state it never saved): a page is drawn
// only with this much room to spare, and fails as out of memory otherwise.
constexpr std::size_t kDrawingRoomBytes = std::size_t{32} << 20;

void require_drawing_room() {
  void* room = std::malloc(kDrawingRoomBytes);
  if (room == nullptr) throw std::bad_alloc();
  std::free(room);
}

}  // namespace

// Returns null when cairo refuses the surface or the drawing context, and throws std::bad_alloc
// when the reason is memory; PageDrawer::draw relies on that split to report null as a bad size.
// Without a pool the surface is created here.
SurfacePtr render_page(CallContext& call, std::span<const canvas::Command> commands, float page_width,
                       float page_height, const Affine& page_transform, SurfacePool* surfaces) {
  // Runs before any cairo object exists, so a throw here leaves nothing to release.
  require_drawing_room();
  SurfacePtr surface = surfaces != nullptr
                           ? surfaces->take(call.width_px, call.height_px)
                           : SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, call.width_px, call.height_px));
  // A surface the system had no memory for is out of memory, not a bad size.
  if (surface && cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  // Null comes from the pool, which turns a refused size into null; a direct cairo call hands back
  // a surface carrying an error status instead.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  // cairo_create reports failure through the status of the returned context, which still has to be
  // destroyed. The status is read first because the context is gone afterwards.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    const bool no_memory = cairo_status(cr) == CAIRO_STATUS_NO_MEMORY;
    cairo_destroy(cr);
    if (no_memory) throw std::bad_alloc();
    return nullptr;
  }
  // Opaque white over every pixel, so a reused surface starts as a new one.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Back to cairo's default operator, so the replay does not start with one that overwrites
  // instead of blending.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  RasterState state;
  {
    // The inner block ends the Replay before cairo_destroy, since it was handed the same context.
    Replay replay(call, cr, page_height, page_width, page_transform, state);
    replay.run(commands);
  }
  cairo_destroy(cr);
  return surface;
}

}  // namespace detail

namespace detail {

namespace {

// Drawn pages waiting for their encoding hold at most this many pixels
// between them (512 MiB), besides the page being drawn.
constexpr std::uint64_t kQueuedPixels = std::uint64_t{1} << 27;
// Surfaces kept for reuse: a few pages in work at once, at most 256 MiB.
constexpr std::size_t kPooledSurfaces = 16;
constexpr std::uint64_t kPooledPixels = std::uint64_t{1} << 26;

// One premultiplied ARGB32 row as straight-alpha RGBA. Page rows are
// mostly opaque: a row without transparency is a plain byte swizzle, done
// a pixel word at a time so that it vectorises.
void straight_rgba_row(const std::uint32_t* row, std::span<std::uint8_t> dst) {
  std::uint8_t* out = dst.data();
  // The width comes from the destination, four bytes a pixel, so the source row must hold at least
  // that many words.
  const std::size_t width = dst.size() / 4;
  std::uint32_t all_alpha = 0xFF000000u;
  // The AND keeps 0xFF in the top byte only if every pixel has full alpha; one translucent pixel
  // sends the whole row down the slower path.
  for (std::size_t x = 0; x < width; ++x) all_alpha &= row[x];
  if (all_alpha == 0xFF000000u) {
    if constexpr (std::endian::native == std::endian::little) {
      for (std::size_t x = 0; x < width; ++x) {
        // For p = 0xFF102030 the masks keep alpha and green as 0xFF002000, red moves down to 0x10
        // and blue up to 0x300000. The word 0xFF302010 lies in little-endian memory as 10 20 30
        // FF.
        const std::uint32_t p = row[x];
        // Bytes R, G, B, A in memory.
        const std::uint32_t rgba = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(out + 4 * x, &rgba, 4);
      }
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        out[4 * x] = static_cast<std::uint8_t>(p >> 16);
        out[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
        out[4 * x + 2] = static_cast<std::uint8_t>(p);
        out[4 * x + 3] = 0xFF;
      }
    }
    return;
  }
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    const std::uint32_t p = row[x];
    const std::uint32_t a = p >> 24;
    std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Undoes the premultiplication with rounding: red 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap at 255 matters when a channel exceeds its alpha, as 200 at alpha 100 would give
    // 510. Full alpha needs no change.
    if (a != 255 && a != 0) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    } else if (a == 0) {
      // Alpha 0 cannot be divided by, and such a pixel has no colour to recover, so it is written
      // as all zeros.
      r = g = b = 0;
    }
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(a);
  }
}

// Keeps the page number with its job, because the parallel stage finishes pages in no fixed order
// and needs the number to find the page's result slot.
struct PreparedPage {
  std::size_t index = 0;
  DrawJob draw;
};

// The smaller of the current arena's size and the process-wide TBB limit, at least 1 from the
// arena side: an arena of 16 under a limit of 4 counts as 4. The answer depends on the arena of
// the calling thread.
std::size_t worker_threads() {
  const auto arena = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  return std::min(arena, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

}  // namespace

// Only an exact match in width and height is reused, and it still carries its old pixels, which
// render_page paints over. A miss drops one kept surface at most, so leftovers of another size
// leave gradually. Null means cairo refused the size.
SurfacePtr SurfacePool::take(int width, int height) {
  SurfacePtr stale;  // freed outside the lock
  {
    const std::lock_guard lock(mutex_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (cairo_image_surface_get_width(it->get()) == width && cairo_image_surface_get_height(it->get()) == height) {
        SurfacePtr surface = std::move(*it);
        free_.erase(it);
        // pixels_ must equal the sum over free_, so each removal subtracts the same product that
        // give added.
        pixels_ -= std::uint64_t(width) * std::uint64_t(height);
        return surface;
      }
    }
    // Pages of another size came before: the oldest kept one makes room.
    if (!free_.empty()) {
      stale = std::move(free_.front());
      free_.erase(free_.begin());
      pixels_ -= std::uint64_t(cairo_image_surface_get_width(stale.get())) *
                 std::uint64_t(cairo_image_surface_get_height(stale.get()));
    }
  }
  // Created after the lock is released, so a large allocation does not hold up other threads.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

// Hands out the set given back last, or a new one when none is free, so the result is never null.
// The new set is built outside the lock.
std::unique_ptr<GlyphMasks> GlyphMaskPool::take() {
  {
    const std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      auto masks = std::move(free_.back());
      free_.pop_back();
      return masks;
    }
  }
  return std::make_unique<GlyphMasks>();
}

// Null is ignored, so take can rely on each listed set being real. Unlike the surface pool, this
// list has no cap.
void GlyphMaskPool::give(std::unique_ptr<GlyphMasks> masks) {
  if (!masks) return;
  const std::lock_guard lock(mutex_);
  free_.push_back(std::move(masks));
}

// Takes ownership in every case: a surface that is not kept is freed when the parameter goes away.
// Other formats are turned away here because take compares only the dimensions.
void SurfacePool::give(SurfacePtr surface) {
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) {
    return;
  }
  const std::uint64_t pixels = std::uint64_t(cairo_image_surface_get_width(surface.get())) *
                               std::uint64_t(cairo_image_surface_get_height(surface.get()));
  const std::lock_guard lock(mutex_);
  // Whichever limit is met first applies. At 2550x3300 a surface has 8415000 pixels, so seven fit
  // under 2^26 and an eighth is freed, well before the limit of 16 surfaces.
  if (free_.size() >= kPooledSurfaces || pixels_ + pixels > kPooledPixels) return;
  pixels_ += pixels;
  free_.push_back(std::move(surface));
}

// A dpi of 0 selects the default. A size too large to draw is an error only if there are pages;
// otherwise the drawer is made and refuses each draw. Fonts and pools are kept as plain pointers,
// so they must outlive the drawer.
util::Result<PageDrawer, EngineError> PageDrawer::make(const canvas::Size& page_size, bool has_pages,
                                                       const font::FontRegistry* fonts, std::uint32_t dpi,
                                                       bool shape_text, SurfacePool* surfaces,
                                                       GlyphMaskPool* masks) {
  if (dpi == 0) dpi = kDefaultRasterDpi;
  const auto width_px = pt_milli_to_pixels(page_size.width.to_milli(), dpi);
  if (!width_px) return util::unexpected(width_px.error());
  const auto height_px = pt_milli_to_pixels(page_size.height.to_milli(), dpi);
  if (!height_px) return util::unexpected(height_px.error());

  PageDrawer drawer;
  drawer.dpi_ = dpi;
  drawer.width_px_ = *width_px;
  drawer.height_px_ = *height_px;
  drawer.page_w_ = page_size.width.to_f32();
  drawer.page_h_ = page_size.height.to_f32();
  const float s = static_cast<float>(dpi) / 72.0f;
  // Maps points with the origin at the bottom left to pixels with the origin at the top left. At
  // 144 dpi s is 2, so on a page 792 high y = 792 lands on row 0 and y = 0 on 1584.
  drawer.page_transform_ = Affine{s, 0, 0, -s, 0, s * drawer.page_h_};
  // Widened before multiplying: two 32-bit factors cannot overflow 64 bits.
  drawer.pixels_ = std::uint64_t{*width_px} * *height_px;
  // cairo's image surfaces hold at most 32767 pixels a side.
  drawer.too_large_ = drawer.pixels_ > kMaxLivePixels || *width_px > 32767 || *height_px > 32767;
  if (drawer.too_large_ && has_pages) return util::unexpected(drawer.size_error());
  drawer.fonts_ = fonts;
  drawer.shape_text_ = shape_text;
  drawer.surfaces_ = surfaces;
  drawer.masks_ = masks;
  return drawer;
}

// Written by hand because a mutex cannot be moved; the new drawer gets its own. The other drawer's
// mutex is not taken, so move only while no draw is running. A field added to the class must be
// added here too, or it is lost in the move.
PageDrawer::PageDrawer(PageDrawer&& other) noexcept
    : fonts_(other.fonts_),
      shape_text_(other.shape_text_),
      surfaces_(other.surfaces_),
      masks_(other.masks_),
      image_budget_(other.image_budget_),
      idle_(std::move(other.idle_)),
      dpi_(other.dpi_),
      width_px_(other.width_px_),
      height_px_(other.height_px_),
      pixels_(other.pixels_),
      too_large_(other.too_large_),
      page_w_(other.page_w_),
      page_h_(other.page_h_),
      page_transform_(other.page_transform_) {}

EngineError PageDrawer::size_error() const {
  return EngineError::invalid_config("invalid raster size " + std::to_string(width_px_) + "x" +
                                     std::to_string(height_px_) + " at " + std::to_string(dpi_) + " DPI");
}

// Prefers an idle context, so that its caches carry over to the next page. There are as many
// contexts as draws have overlapped.
std::unique_ptr<CallContext> PageDrawer::take_context() {
  {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto call = std::move(idle_.back());
      idle_.pop_back();
      return call;
    }
  }
  auto call = std::make_unique<CallContext>();
  // The budget is fixed when the context is made, so a later share_between does not reach contexts
  // that already exist.
  call->images = ImageCache(image_budget_);
  call->fonts = fonts_;
  call->shape_text = shape_text_;
  // draw refuses sides above 32767 before it gets here, so for a drawn page the clamp changes
  // nothing; it keeps the cast to int in range.
  call->width_px = static_cast<int>(std::min<std::uint32_t>(width_px_, 32767));
  call->height_px = static_cast<int>(std::min<std::uint32_t>(height_px_, 32767));
  return call;
}

// Splits the image cache allowance so that contexts in use together stay within the whole; 0 draws
// counts as 1. Call it before the first draw, as the budget is written without the lock.
void PageDrawer::share_between(std::size_t draws) {
  image_budget_ = kImageCacheBytes / std::max<std::size_t>(1, draws);
}

void PageDrawer::give_context(std::unique_ptr<CallContext> call) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(call));
}

// May be called from several threads, since each call works on its own context. If drawing throws,
// the context and its masks are destroyed rather than given back, so half-finished state is not
// reused.
util::Result<SurfacePtr, EngineError> PageDrawer::draw(std::span<const canvas::Command> commands,
                                                       const FormTable* forms) {
  if (too_large_) return util::unexpected(size_error());
  std::unique_ptr<CallContext> call = take_context();
  // The table is copied, so a draw cannot alter the one shared with other pages. Without a table
  // the context keeps its forms from the draw before, which is how pages drawn one after another
  // see earlier definitions.
  if (forms != nullptr) call->forms = *forms;
  if (masks_ != nullptr && !call->glyph_masks) call->glyph_masks = masks_->take();
  call->live_pixels = pixels_;
  SurfacePtr surface = render_page(*call, commands, page_w_, page_h_, page_transform_, surfaces_);
  call->live_pixels = 0;
  // The move leaves the context without masks, so its next draw fetches a set from the pool again.
  if (masks_ != nullptr) masks_->give(std::move(call->glyph_masks));
  give_context(std::move(call));
  // Lack of memory has already been thrown by now, so null is reported as a size problem.
  if (!surface) return util::unexpected(size_error());
  return surface;
}

// Converts one row at a time inside the encoder's callback, so no second full-size copy of the
// page is needed.
util::Result<std::vector<std::uint8_t>, EngineError> encode_page_png(cairo_surface_t* surface,
                                                                   image::PngScratch* scratch) {
  // cairo requires a flush before the pixel memory is read directly, or pending drawing could be
  // missing from it.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  if (width <= 0 || height <= 0 || data == nullptr) {
    return util::unexpected(EngineError::asset("png encode failed: PNG encoding: image is empty"));
  }
  auto png = image::encode_png_rows(
      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
      [&](std::uint32_t y, std::span<std::uint8_t> row) {
        // The stride is in bytes and may exceed four times the width, so rows are found by stride.
        // The row number is widened first to keep the offset from overflowing int.
        straight_rgba_row(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride), row);
      },
      scratch);
  if (!png) return util::unexpected(EngineError::asset("png encode failed: " + png.error().message));
  return std::move(*png);
}

// Call it from the arena that will do the drawing, because the count is taken from the caller's
// arena.
std::size_t parallel_draws() { return worker_threads(); }

// Draws at once and returns a job that merely hands over the finished surface. Called from the
// serial prepare stage, this makes pages draw strictly in order while encoding stays parallel. The
// returned job is good for one call, as it moves the surface out.
util::Result<DrawJob, EngineError> run_now(const DrawJob& job) {
  auto surface = job();
  if (!surface) return util::unexpected(std::move(surface).error());
  // Held through a shared_ptr so that the lambda stays copyable although the surface is moved.
  auto ready = std::make_shared<SurfacePtr>(std::move(*surface));
  return DrawJob([ready]() -> util::Result<SurfacePtr, EngineError> { return std::move(*ready); });
}

// Result and error slots are sized up front and each page writes only its own index, so the
// parallel stage needs no lock for them. After a failure no new pages are started, but those
// already prepared still finish.
util::Result<PngFiles, EngineError> draw_and_encode_pages(std::size_t count, std::uint64_t max_page_pixels,
                                                          const PreparePage& prepare, SurfacePool* surfaces) {
  PngFiles out(count);
  // The first failure of each page; the earliest page's is the call's.
  std::vector<std::optional<EngineError>> errors(count);
  // Set by any failure: the pages after it need not be prepared.
  std::atomic<bool> failed{false};
  // A page that ran out of memory; thrown once the pipeline is done.
  std::atomic<bool> out_of_memory{false};
  // Touched only by the serial stage, so it needs no atomic.
  std::size_t next = 0;
  // The encoders' working memory, kept for the next page: a page's worth of
  // fresh memory costs page faults on every byte.
  std::mutex scratch_mutex;
  std::vector<std::unique_ptr<image::PngScratch>> scratch_free;
  const std::size_t threads = worker_threads();
  // With pages of 8415000 pixels, 2^27 allows 15 in flight: 8 threads then get 9 tokens, while 32
  // threads are held to 15. A page larger than the whole allowance still gets one token.
  const std::uint64_t queued = std::max<std::uint64_t>(1, kQueuedPixels / std::max<std::uint64_t>(1, max_page_pixels));
  const std::size_t tokens = threads <= 1 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(threads + 1, queued));
  // Keeps this thread, while it waits for the pipeline, from picking up unrelated tasks of an
  // enclosing parallel job.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, std::shared_ptr<PreparedPage>>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control& fc) -> std::shared_ptr<PreparedPage> {
              util::claim_thread_local_blocks();
              if (next == count || failed.load(std::memory_order_relaxed)) {
                fc.stop();
                return nullptr;
              }
              const std::size_t index = next++;
              auto job = prepare(index);
              if (!job) {
                errors[index] = std::move(job).error();
                failed.store(true, std::memory_order_relaxed);
                fc.stop();
                return nullptr;
              }
              return std::make_shared<PreparedPage>(PreparedPage{index, std::move(*job)});
            }) &
            tbb::make_filter<std::shared_ptr<PreparedPage>, void>(
                tbb::filter_mode::parallel, [&](std::shared_ptr<PreparedPage> page) {
                  util::claim_thread_local_blocks();
                  if (!page) return;
                  try {
                    auto surface = page->draw();
                    // Releases what the job captured, such as its form table, before the longer
                    // wait for encoding.
                    page->draw = nullptr;
                    if (!surface) {
                      errors[page->index] = std::move(surface).error();
                      failed.store(true, std::memory_order_relaxed);
                      return;
                    }
                    std::unique_ptr<image::PngScratch> scratch;
                    {
                      const std::lock_guard lock(scratch_mutex);
                      if (!scratch_free.empty()) {
                        scratch = std::move(scratch_free.back());
                        scratch_free.pop_back();
                      }
                    }
                    if (!scratch) scratch = std::make_unique<image::PngScratch>();
                    auto png = encode_page_png(surface->get(), scratch.get());
                    {
                      const std::lock_guard lock(scratch_mutex);
                      // Given back whether or not encoding succeeded, and before the result is
                      // looked at.
                      scratch_free.push_back(std::move(scratch));
                    }
                    // Only now may another page draw on the surface, since the encoder read
                    // straight from its pixels.
                    if (surfaces != nullptr) surfaces->give(std::move(*surface));
                    if (png) {
                      out[page->index] = std::move(*png);
                    } else {
                      errors[page->index] = std::move(png).error();
                      failed.store(true, std::memory_order_relaxed);
                    }
                  } catch (const std::bad_alloc&) {
                    // Carried out of the pipeline by hand: the pipeline's own hand-off
                    // of an exception allocates, and ends the process when it cannot.
                    out_of_memory.store(true, std::memory_order_relaxed);
                    // Stops the first stage as well, so no further pages are prepared while memory
                    // is short.
                    failed.store(true, std::memory_order_relaxed);
                  }
                }));
  });
  // Takes precedence over any recorded page error.
  if (out_of_memory.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // Pages are prepared in order and prepared pages always run, so each page before a failed one
  // has had its turn. The lowest index found here therefore does not depend on thread timing.
  for (auto& error : errors) {
    if (error) return util::unexpected(std::move(*error));
  }
  return out;
}

}  // namespace detail

namespace {

// The pointer refers into the command itself and lives as long as it does; null means the command
// defines no form.
const std::vector<canvas::Command>* defined_commands(const canvas::Command& c) {
  if (const auto* d = c.get_if<canvas::cmd::DefineForm>()) return &d->commands;
  if (const auto* d = c.get_if<canvas::cmd::DefineIsolatedForm>()) return &d->commands;
  return nullptr;
}

// Whether a form of the page defines forms when it is drawn: then what a
// page finds defined depends on the drawing of the pages before it.
bool defines_forms_inside_forms(const canvas::Page& page) {
  // Looking one level down is enough: a definition nested deeper must itself sit inside a
  // definition at this level.
  for (const canvas::Command& c : page.commands) {
    if (const auto* inner = defined_commands(c)) {
      if (std::any_of(inner->begin(), inner->end(), [](const canvas::Command& i) { return defined_commands(i); })) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Returns one PNG per page in document order, or the error of the earliest failed page. A document
// without pages gives an empty list, though a page size that rounds to no pixels is still an
// error.
util::Result<std::vector<std::vector<std::uint8_t>>, EngineError> rasterize_document_png_pages(
    const canvas::Document& document, const font::FontRegistry* fonts, std::uint32_t dpi, bool shape_text) {
  detail::SurfacePool surfaces;
  auto drawer =
      detail::PageDrawer::make(document.page_size, !document.pages.empty(), fonts, dpi, shape_text, &surfaces);
  if (!drawer) return util::unexpected(std::move(drawer).error());
  // Pages are drawn on the worker pool, each starting with the forms that
  // the pages before it define. A form that defines forms itself, or text
  // tracing that wants its lines in page order, has each page drawn in
  // order before the next instead.
  const bool in_order = raster_text_trace_enabled() ||
                        std::any_of(document.pages.begin(), document.pages.end(), defines_forms_inside_forms);
  // Drawing in order uses one context at a time, so there the image budget is left undivided.
  if (!in_order) drawer->share_between(detail::parallel_draws());
  // The table the next page starts with. Published tables are const and get replaced, not changed,
  // because jobs still in flight read them.
  auto forms = std::make_shared<const detail::FormTable>();
  return detail::draw_and_encode_pages(
      document.pages.size(), drawer->page_pixels(),
      [&](std::size_t p) -> util::Result<detail::DrawJob, EngineError> {
        const auto& commands = document.pages[p].commands;
        // No table is passed: one draw at a time reuses the same context, whose forms carry over
        // from page to page.
        if (in_order) return detail::run_now([&drawer, &commands] { return drawer->draw(commands); });
        // Taken before the loop, so this page's own definitions reach only later pages through the
        // table.
        std::shared_ptr<const detail::FormTable> at_start = forms;
        std::shared_ptr<detail::FormTable> after;
        for (const canvas::Command& c : commands) {
          const auto* define = c.get_if<canvas::cmd::DefineForm>();
          const auto* isolated = c.get_if<canvas::cmd::DefineIsolatedForm>();
          if (define == nullptr && isolated == nullptr) continue;
          // Copied at most once per page, and only if the page defines something. If page 0
          // defines a form, page 1 none and page 2 redefines it, page 0 starts empty, pages 1 and
          // 2 share one table and page 3 gets the newer form.
          if (!after) after = std::make_shared<detail::FormTable>(*forms);
          if (define != nullptr) {
            // The last definition of an id wins, also over one from an earlier page.
            after->insert_or_assign(define->resource_id, detail::stored_form(*define));
          } else {
            after->insert_or_assign(isolated->resource_id, detail::stored_form(*isolated));
          }
        }
        // No lock is needed, as the pipeline calls this function from its serial stage only.
        if (after) forms = std::move(after);
        // Capturing at_start by value keeps that table alive until the job has run, even after
        // forms has moved on.
        return detail::DrawJob([&drawer, &commands, at_start] { return drawer->draw(commands, at_start.get()); });
      },
      &surfaces);
}

}  // namespace qv::raster
