// Shadings, rectangles and images of the replay, and the image cache.
#include <algorithm>
#include <cmath>

#include "assets/resolution.h"
#include "canvas/gradient.h"
#include "image/decode.h"
#include "raster/detail/replay.h"
#include "util/base64.h"

namespace qv::raster::detail {

using namespace canvas;

namespace {

// std::clamp passes NaN through, so bounded needs this step first. An infinity becomes 0 as well,
// not the bound on its side.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Gradient geometry beyond this many points means nothing on a page and
// only strains the rasteriser's fixed-point arithmetic.
float bounded(float v) { return std::clamp(finite_or_zero(v), -1.0e7f, 1.0e7f); }

// More stops than this are sampled down to it: the rasteriser inserts each
// stop by a scan of those before it, and no page shows more steps.
constexpr std::size_t kMaxPatternStops = 4096;

// Gives the pattern its colour stops, with the fill opacity multiplied into each stop's alpha.
// Shared by the axial and radial cases of shading_fill.
void add_stops(cairo_pattern_t* pattern, const std::vector<ShadingStop>& given, float opacity) {
  // Both comparisons fail for NaN, so a NaN opacity ends as 0; 1.5 becomes 1 and -0.2 becomes 0.
  const float a = opacity >= 1.0f ? 1.0f : (opacity > 0.0f ? opacity : 0.0f);
  const std::vector<ShadingStop> sampled =
      given.size() > kMaxPatternStops ? resampled_stops(given, kMaxPatternStops) : std::vector<ShadingStop>();
  // A reference, so a list of ordinary length is not copied; `sampled` is a named local because
  // the reference must outlive this line.
  const std::vector<ShadingStop>& stops = given.size() > kMaxPatternStops ? sampled : given;
  if (stops.empty()) {
    // A gradient without stops paints plain black at the fill opacity; cairo would paint a
    // stopless pattern as transparent.
    cairo_pattern_add_color_stop_rgba(pattern, 0.0, 0, 0, 0, a);
    cairo_pattern_add_color_stop_rgba(pattern, 1.0, 0, 0, 0, a);
    return;
  }
  for (const ShadingStop& s : stops) {
    const double offset = std::isnan(s.offset) ? 0.0 : std::clamp(s.offset, 0.0f, 1.0f);
    const Color c = s.color;
    if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b)) {
      // A NaN colour turns into opaque black, ignoring both the fill opacity and the stop's own
      // alpha. fill_paint treats NaN the same way.
      cairo_pattern_add_color_stop_rgba(pattern, offset, 0, 0, 0, 1);
    } else {
      // The alphas multiply: fill opacity 0.5 with a stop alpha of 0.5 gives 0.25.
      cairo_pattern_add_color_stop_rgba(pattern, offset, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                        std::clamp(c.b, 0.0f, 1.0f), a * stop_alpha(s));
    }
  }
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// Paints the gradient over the whole page rectangle, so only the clip in force limits it. The y
// values are flipped by h_ before the pattern is made, which puts the pattern in the same space as
// the rectangle.
void Replay::shading_fill(const Shading& shading) {
  const float w0 = std::max(w_, 0.0f), h0 = std::max(h_, 0.0f);
  // Written as negated tests so that a NaN page size returns here too.
  if (!(w0 > 0.0f) || !(h0 > 0.0f)) return;
  const Affine full = full_transform();
  if (!usable(full)) return;
  cairo_pattern_t* pattern = nullptr;
  if (const auto* a = std::get_if<shading::Axial>(&shading.v)) {
    // Bounded a second time after the flip, because h_ minus a bounded value can leave the range
    // again. With h_ 800, a y0 of 100 becomes 700.
    const float x0 = bounded(a->x0), y0 = bounded(h_ - bounded(a->y0));
    const float x1 = bounded(a->x1), y1 = bounded(h_ - bounded(a->y1));
    // Equal end points give the gradient no direction, so nothing is painted.
    if (x0 == x1 && y0 == y1) return;
    pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    add_stops(pattern, a->stops, state_.fill_opacity);
  } else {
    const auto& r = std::get<shading::Radial>(shading.v);
    // Both circles, as the PDF shading type 3 draws them.
    const float r0 = std::max(bounded(r.r0), 0.0f), r1 = std::max(bounded(r.r1), 0.0f);
    const float x0 = bounded(r.x0), y0 = bounded(h_ - bounded(r.y0));
    const float x1 = bounded(r.x1), y1 = bounded(h_ - bounded(r.y1));
    if (r0 == r1 && x0 == x1 && y0 == y1) return;
    pattern = cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1);
    add_stops(pattern, r.stops, state_.fill_opacity);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // A pattern in an error state would pass that error on to cr_, where it sticks and stops all
  // later drawing. The pattern is destroyed below in either case.
  if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
    paint(state_.blend, [&] {
      const cairo_matrix_t m = to_cairo(full);
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      cairo_rectangle(cr_, 0, 0, w0, h0);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      // cairo fixes a pattern to the user space in force when it becomes the source, so this must
      // come after cairo_set_matrix.
      cairo_set_source(cr_, pattern);
      cairo_fill(cr_);
      cairo_identity_matrix(cr_);
    });
  }
  cairo_pattern_destroy(pattern);
}

// Fills the rectangle at once through cairo's own path. A path still being built in path_ is not
// touched.
void Replay::draw_rect(const cmd::DrawRect& c) {
  const float x = c.x.to_f32(), y = c.y.to_f32(), w = c.width.to_f32(), h = c.height.to_f32();
  const Affine full = full_transform();
  if (!usable(full)) return;
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  paint(state_.blend, [&] {
    const cairo_matrix_t m = to_cairo(full);
    cairo_set_matrix(cr_, &m);
    cairo_new_path(cr_);
    // The command's y is flipped to the rectangle's lower edge: with h_ 800, y 100 and height 50
    // it spans 650 to 700.
    cairo_rectangle(cr_, x, h_ - y - h, w, h);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr_, p.r, p.g, p.b, p.a);
    cairo_fill(cr_);
    cairo_identity_matrix(cr_);
  });
}

// Draws from the image cache, loading on a miss. A null surface is an id that failed to load; it
// is cached like any other, so repeated draws of a broken image do not decode it again.
void Replay::draw_image(const cmd::DrawImage& c) {
  SharedSurface image;
  if (auto hit = call_.images.find(c.resource_id.view())) {
    image = std::move(*hit);
  } else {
    const std::string id = c.resource_id.str();
    image = load_raster_image(id);
    call_.images.count_decode();
    call_.images.insert(id, image);
  }
  if (!image) return;
  const int iw = cairo_image_surface_get_width(image.get());
  const int ih = cairo_image_surface_get_height(image.get());
  if (iw <= 0 || ih <= 0) return;
  const float x = c.x.to_f32(), y = c.y.to_f32();
  // Maps pixel space to the page, with a negative y scale because pixel rows run downwards. A
  // 200-pixel-wide image drawn 100 wide gets an x scale of 0.5; row 0 starts at h_ - y and the
  // last row ends at h_ - y - height.
  const Affine placement{c.width.to_f32() / static_cast<float>(iw), 0, 0,
                         -c.height.to_f32() / static_cast<float>(ih), x, h_ - y};
  const Affine full = compose(page_, compose(state_.ctm, placement));
  if (!usable(full)) return;
  const float opacity = state_.fill_opacity;
  paint(state_.blend, [&] {
    const cairo_matrix_t m = to_cairo(full);
    cairo_save(cr_);
    cairo_set_matrix(cr_, &m);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, iw, ih);
    // The paint below has no edge of its own: with the padded source it would smear the border
    // pixels over the whole target. cairo_restore lifts this clip again.
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, image.get(), 0, 0);
    cairo_pattern_t* source = cairo_get_source(cr_);
    cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
    // Bilinear samples at the border then repeat the edge pixels instead of fading into
    // transparency.
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, opacity);
    cairo_restore(cr_);
  });
}

// Nullopt means the id is not cached, while a null surface inside the optional is a remembered
// failure. A hit moves its key to the front of order_; splice keeps list iterators valid, so the
// entry's stored one still holds.
std::optional<SharedSurface> ImageCache::find(std::string_view id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second.order);
  return it->second.surface;
}

void ImageCache::insert(const std::string& id, SharedSurface surface) {
  // A flat 64 plus the id length, so failed images count as well. A 100 by 100 surface with a
  // stride of 400 adds 40000 bytes.
  std::uint64_t cost = 64 + id.size();
  if (surface) {
    cost += static_cast<std::uint64_t>(cairo_image_surface_get_stride(surface.get())) *
            static_cast<std::uint64_t>(cairo_image_surface_get_height(surface.get()));
  }
  // The old entry leaves before any budget test, so its bytes are not counted twice and no stale
  // image stays when the new one is too big.
  if (const auto it = entries_.find(id); it != entries_.end()) {
    bytes_ -= it->second.cost;
    order_.erase(it->second.order);
    entries_.erase(it);
  }
  // An image bigger than the whole budget is drawn once and not kept.
  if (cost > budget_) return;
  // Evicts from the back, the least recently used end. Since cost fits the budget by itself,
  // emptying the list is enough at worst.
  while (bytes_ + cost > budget_ && !order_.empty()) {
    const auto victim = entries_.find(order_.back());
    bytes_ -= victim->second.cost;
    entries_.erase(victim);
    order_.pop_back();
  }
  order_.push_front(id);
  entries_.emplace(id, Entry{std::move(surface), cost, order_.begin()});
  bytes_ += cost;
}

// Returns null for bytes that cannot be decoded or held by cairo. A hint naming PNG or JPEG forces
// that decoder; the match is a case-sensitive substring test.
SharedSurface decode_raster_image(std::span<const std::uint8_t> bytes, std::optional<std::string_view> hint) {
  image::DecodeLimits cap;
  cap.max_pixels = kMaxImagePixels;
  const image::DecodeLimits limits = image::decode_limits_for_input(bytes.size(), cap);
  auto decoded = [&]() -> util::Result<image::DecodedImage, image::DecodeError> {
    if (hint && contains(*hint, "png")) return image::decode_image_as(bytes, image::ImageFormat::Png, limits);
    if (hint && (contains(*hint, "jpeg") || contains(*hint, "jpg"))) {
      return image::decode_image_as(bytes, image::ImageFormat::Jpeg, limits);
    }
    return image::decode_image(bytes, limits);
  }();
  if (!decoded) return nullptr;
  const image::RgbaImage& rgba = decoded->rgba;
  // cairo image surfaces reach at most 32767 pixels a side. The size check keeps the copy loop
  // below from reading past the decoded pixels.
  if (rgba.width == 0 || rgba.height == 0 || rgba.width > 32767 || rgba.height > 32767 ||
      rgba.pixels.size() != std::size_t{rgba.width} * rgba.height * 4) {
    return nullptr;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(rgba.width),
                                                  static_cast<int>(rgba.height));
  // Owns the surface before its status is read, so the failing return frees it too.
  SharedSurface surface(s, cairo_surface_destroy);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(s);
  std::uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < rgba.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    const std::uint8_t* src = rgba.pixels.data() + std::size_t{y} * rgba.width * 4;
    for (std::uint32_t x = 0; x < rgba.width; ++x) {
      const std::uint32_t a = src[x * 4 + 3];
      // cairo's ARGB32 is one native-endian word with alpha on top and colours premultiplied,
      // while the source is four separate bytes in RGBA order.
      row[x] = (a << 24) | (std::uint32_t{premultiply(src[x * 4], a)} << 16) |
               (std::uint32_t{premultiply(src[x * 4 + 1], a)} << 8) | premultiply(src[x * 4 + 2], a);
    }
  }
  cairo_surface_mark_dirty(s);
  return surface;
}

SharedSurface load_raster_image(const std::string& id) {
  // The PDF writer's rule for resource ids, through the same loader.
  std::optional<assets::ImageSourceBytes> loaded = assets::load_image_source_bytes(id);
  if (!loaded) return nullptr;
  if (!loaded->media_type) return decode_raster_image(loaded->bytes, std::nullopt);
  // An empty media type becomes a name with neither png nor jpeg in it, so it decodes just as if
  // no hint were given.
  const std::string_view media =
      loaded->media_type->empty() ? std::string_view("application/octet-stream") : std::string_view(*loaded->media_type);
  return decode_raster_image(loaded->bytes, media);
}

}  // namespace qv::raster::detail
