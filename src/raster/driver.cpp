#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "image/encode.h"
#include "raster/detail/pages.h"
#include "raster/detail/replay.h"
#include "raster/raster.h"

namespace qv::raster {

using engine::EngineError;

util::Result<std::uint32_t, EngineError> pt_milli_to_pixels(std::int64_t milli, std::uint32_t dpi) {
  if (dpi == 0) return util::unexpected(EngineError::invalid_config("dpi must be > 0"));
  const __int128 p = static_cast<__int128>(milli) * dpi;
  std::int64_t v;
  if (p < 0) {
    v = static_cast<std::int64_t>(-((36000 - p) / 72000));
  } else {
    const unsigned __int128 q = (static_cast<unsigned __int128>(p) + 36000) / 72000;
    v = static_cast<std::int64_t>(q);  // |milli * dpi| < 2^95: the quotient fits
  }
  const std::string tail = " for pt_milli=" + std::to_string(milli) + " dpi=" + std::to_string(dpi);
  if (v <= 0) {
    return util::unexpected(
        EngineError::invalid_config("invalid non-positive pixel dimension " + std::to_string(v) + tail));
  }
  if (v >= (std::int64_t{1} << 32)) {
    return util::unexpected(EngineError::invalid_config("pixel dimension out of range: " + std::to_string(v) + tail));
  }
  return static_cast<std::uint32_t>(v);
}

namespace detail {

SurfacePtr render_page(CallContext& call, std::span<const canvas::Command> commands, float page_width,
                       float page_height, const Affine& page_transform) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, call.width_px, call.height_px));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RasterState state;
  {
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

// One premultiplied ARGB32 row as straight-alpha RGBA. Page rows are
// mostly opaque: a row without transparency is a plain byte swizzle.
void straight_rgba_row(const std::uint32_t* row, std::span<std::uint8_t> dst) {
  std::uint8_t* out = dst.data();
  const std::size_t width = dst.size() / 4;
  std::uint32_t all_alpha = 0xFF000000u;
  for (std::size_t x = 0; x < width; ++x) all_alpha &= row[x];
  if (all_alpha == 0xFF000000u) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      out[4 * x] = static_cast<std::uint8_t>(p >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(p);
      out[4 * x + 3] = 0xFF;
    }
    return;
  }
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    const std::uint32_t p = row[x];
    const std::uint32_t a = p >> 24;
    std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 255 && a != 0) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    } else if (a == 0) {
      r = g = b = 0;
    }
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(a);
  }
}

struct DrawnPage {
  std::size_t index = 0;
  SurfacePtr surface;
};

std::size_t worker_threads() {
  const auto arena = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  return std::min(arena, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

}  // namespace

util::Result<PageDrawer, EngineError> PageDrawer::make(const canvas::Size& page_size, bool has_pages,
                                                       const font::FontRegistry* fonts, std::uint32_t dpi,
                                                       bool shape_text) {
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
  drawer.page_transform_ = Affine{s, 0, 0, -s, 0, s * drawer.page_h_};
  drawer.pixels_ = std::uint64_t{*width_px} * *height_px;
  // cairo's image surfaces hold at most 32767 pixels a side.
  drawer.too_large_ = drawer.pixels_ > kMaxLivePixels || *width_px > 32767 || *height_px > 32767;
  if (drawer.too_large_ && has_pages) return util::unexpected(drawer.size_error());
  drawer.call_ = std::make_unique<CallContext>();
  drawer.call_->fonts = fonts;
  drawer.call_->shape_text = shape_text;
  drawer.call_->width_px = static_cast<int>(std::min<std::uint32_t>(*width_px, 32767));
  drawer.call_->height_px = static_cast<int>(std::min<std::uint32_t>(*height_px, 32767));
  return drawer;
}

EngineError PageDrawer::size_error() const {
  return EngineError::invalid_config("invalid raster size " + std::to_string(width_px_) + "x" +
                                     std::to_string(height_px_) + " at " + std::to_string(dpi_) + " DPI");
}

util::Result<SurfacePtr, EngineError> PageDrawer::draw(std::span<const canvas::Command> commands) {
  if (too_large_) return util::unexpected(size_error());
  call_->live_pixels = pixels_;
  SurfacePtr surface = render_page(*call_, commands, page_w_, page_h_, page_transform_);
  call_->live_pixels = 0;
  if (!surface) return util::unexpected(size_error());
  return surface;
}

util::Result<std::vector<std::uint8_t>, EngineError> encode_page_png(cairo_surface_t* surface) {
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
        straight_rgba_row(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride), row);
      });
  if (!png) return util::unexpected(EngineError::asset("png encode failed: " + png.error().message));
  return std::move(*png);
}

util::Result<PngFiles, EngineError> draw_and_encode_pages(std::size_t count, std::uint64_t max_page_pixels,
                                                          const DrawPage& draw) {
  PngFiles out(count);
  std::vector<std::optional<EngineError>> encode_errors(count);
  std::optional<EngineError> draw_error;
  // Set by an encoding failure: the pages after it need not be drawn.
  std::atomic<bool> encode_failed{false};
  std::size_t next = 0;
  const std::size_t threads = worker_threads();
  const std::uint64_t queued = std::max<std::uint64_t>(1, kQueuedPixels / std::max<std::uint64_t>(1, max_page_pixels));
  const std::size_t tokens = threads <= 1 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(threads + 1, queued));
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, std::shared_ptr<DrawnPage>>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control& fc) -> std::shared_ptr<DrawnPage> {
              if (next == count || encode_failed.load(std::memory_order_relaxed)) {
                fc.stop();
                return nullptr;
              }
              const std::size_t index = next++;
              auto surface = draw(index);
              if (!surface) {
                draw_error = std::move(surface).error();
                next = count;
                fc.stop();
                return nullptr;
              }
              return std::make_shared<DrawnPage>(DrawnPage{index, std::move(*surface)});
            }) &
            tbb::make_filter<std::shared_ptr<DrawnPage>, void>(
                tbb::filter_mode::parallel, [&](std::shared_ptr<DrawnPage> page) {
                  if (!page) return;
                  auto png = encode_page_png(page->surface.get());
                  page->surface.reset();
                  if (png) {
                    out[page->index] = std::move(*png);
                  } else {
                    encode_errors[page->index] = std::move(png).error();
                    encode_failed.store(true, std::memory_order_relaxed);
                  }
                }));
  });
  for (auto& error : encode_errors) {
    if (error) return util::unexpected(std::move(*error));
  }
  if (draw_error) return util::unexpected(std::move(*draw_error));
  return out;
}

}  // namespace detail

util::Result<std::vector<std::vector<std::uint8_t>>, EngineError> rasterize_document_png_pages(
    const canvas::Document& document, const font::FontRegistry* fonts, std::uint32_t dpi, bool shape_text) {
  auto drawer = detail::PageDrawer::make(document.page_size, !document.pages.empty(), fonts, dpi, shape_text);
  if (!drawer) return util::unexpected(std::move(drawer).error());
  return detail::draw_and_encode_pages(document.pages.size(), drawer->page_pixels(), [&](std::size_t p) {
    return drawer->draw(document.pages[p].commands);
  });
}

}  // namespace qv::raster
