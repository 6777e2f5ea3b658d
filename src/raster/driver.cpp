#include <string>

#include "image/encode.h"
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

namespace {

// Straight-alpha RGBA rows for the PNG encoder.
image::RgbaImage straight_rgba(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  image::RgbaImage out;
  out.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
  out.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
  const int stride = cairo_image_surface_get_stride(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::uint32_t x = 0; x < out.width; ++x, dst += 4) {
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
      dst[0] = static_cast<std::uint8_t>(r);
      dst[1] = static_cast<std::uint8_t>(g);
      dst[2] = static_cast<std::uint8_t>(b);
      dst[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

}  // namespace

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

util::Result<std::vector<std::vector<std::uint8_t>>, EngineError> rasterize_document_png_pages(
    const canvas::Document& document, const font::FontRegistry* fonts, std::uint32_t dpi, bool shape_text) {
  if (dpi == 0) dpi = kDefaultRasterDpi;
  const auto width_px = pt_milli_to_pixels(document.page_size.width.to_milli(), dpi);
  if (!width_px) return util::unexpected(width_px.error());
  const auto height_px = pt_milli_to_pixels(document.page_size.height.to_milli(), dpi);
  if (!height_px) return util::unexpected(height_px.error());
  const float page_w = document.page_size.width.to_f32();
  const float page_h = document.page_size.height.to_f32();

  detail::CallContext call;
  call.fonts = fonts;
  call.shape_text = shape_text;
  const float s = static_cast<float>(dpi) / 72.0f;
  const detail::Affine page_transform{s, 0, 0, -s, 0, s * page_h};

  const auto size_error = [&] {
    return util::unexpected(EngineError::invalid_config("invalid raster size " + std::to_string(*width_px) + "x" +
                                                        std::to_string(*height_px) + " at " + std::to_string(dpi) +
                                                        " DPI"));
  };
  const std::uint64_t pixels = std::uint64_t{*width_px} * *height_px;
  // cairo's image surfaces hold at most 32767 pixels a side.
  if (pixels > kMaxLivePixels || *width_px > 32767 || *height_px > 32767) {
    if (!document.pages.empty()) return size_error();
  }
  call.width_px = static_cast<int>(std::min<std::uint32_t>(*width_px, 32767));
  call.height_px = static_cast<int>(std::min<std::uint32_t>(*height_px, 32767));

  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(document.pages.size());
  for (const canvas::Page& page : document.pages) {
    call.live_pixels = pixels;
    detail::SurfacePtr surface = detail::render_page(call, page.commands, page_w, page_h, page_transform);
    if (!surface) return size_error();
    call.live_pixels = 0;
    auto png = image::encode_png(straight_rgba(surface.get()));
    if (!png) return util::unexpected(EngineError::asset("png encode failed: " + png.error().message));
    out.push_back(std::move(*png));
  }
  return out;
}

}  // namespace qv::raster
