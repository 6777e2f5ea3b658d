// The three text commands of the replay.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "font/font_registry.h"
#include "raster/detail/replay.h"
#include "raster/detail/text_layout.h"
#include "raster/font_fallback.h"
#include "raster/text.h"

namespace qv::raster::detail {

using namespace canvas;

namespace {

// Builds one glyph's path into cairo's current path: font units to points
// by (x * scale + ox, y * scale + oy).
class CairoGlyphSink final : public font::OutlineSink {
 public:
  CairoGlyphSink(cairo_t* cr, float ox, float oy, float scale) : cr_(cr), ox_(ox), oy_(oy), s_(scale) {}
  void move_to(float x, float y) override {
    cairo_move_to(cr_, X(x), Y(y));
    started_ = true;
  }
  void line_to(float x, float y) override {
    cairo_line_to(cr_, X(x), Y(y));
    // Only segments that follow a move_to count. An outline that starts with a line, or holds
    // nothing but moves and closes, leaves the count at 0, and usable() then makes glyph_fill drop
    // the path. rasterise() counts by the same rule, so the two must change together.
    segments_ += started_ ? 1 : 0;
  }
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y) override {
    cairo_curve_to(cr_, X(x1), Y(y1), X(x2), Y(y2), X(x), Y(y));
    segments_ += started_ ? 1 : 0;
  }
  void close() override { cairo_close_path(cr_); }
  bool usable() const { return segments_ > 0; }

 private:
  double X(float x) const { return x * s_ + ox_; }
  double Y(float y) const { return y * s_ + oy_; }
  cairo_t* cr_;
  float ox_, oy_, s_;
  bool started_ = false;
  int segments_ = 0;
};

// Records the calls of a face's outline delivery.
class RecordingSink final : public font::OutlineSink {
 public:
  // Appends to `out` without clearing it, so the outline passed in must still be empty. Slots that
  // a step does not use are stored as zero, and replay() does not read them.
  explicit RecordingSink(GlyphOutline& out) : out_(out) {}
  void move_to(float x, float y) override { out_.calls.push_back({GlyphOutline::Step::Move, {x, y, 0, 0, 0, 0}}); }
  void line_to(float x, float y) override { out_.calls.push_back({GlyphOutline::Step::Line, {x, y, 0, 0, 0, 0}}); }
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y) override {
    out_.calls.push_back({GlyphOutline::Step::Cubic, {x1, y1, x2, y2, x, y}});
  }
  void close() override { out_.calls.push_back({GlyphOutline::Step::Close, {0, 0, 0, 0, 0, 0}}); }

 private:
  GlyphOutline& out_;
};

// The largest finite float takes 39 digits before the point, so with sign, point and two decimals
// it fits in 64 characters and the error code of to_chars needs no check. Unlike printf, to_chars
// ignores the locale.
std::string two_decimals(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// Written by length and not as a format string, so percent signs or zero bytes in the line go out
// unchanged.
void trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Zero and negative sizes both come out as 0, as would a NaN, since the comparison is false for
// it. The three text commands return early on 0, so no scale is computed from such a size.
float font_size_of(const RasterState& s) {
  const float size = s.font_size.to_f32();
  return size > 0.0f ? size : 0.0f;
}


// Fills one glyph with the state's fill paint. Under every blend mode but
// plus-darker the glyph is filled where its path was built; plus-darker
// paints into a layer of its own, so the path is copied out and rebuilt
// there.
template <class PaintFn>
GlyphResult glyph_fill(CallContext& call, cairo_t* cr, const font::RasterFace& face, std::uint16_t glyph, float ox,
                       float oy, float scale, const Affine& transform, const FillPaint& p, PaintFn&& paint) {
  // A matrix cairo rejects would put the context into an error state that sticks, and everything
  // drawn after it would be lost, so the test has to come before cairo_set_matrix.
  if (!usable(transform)) return GlyphResult::Unusable;
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  cairo_new_path(cr);
  CairoGlyphSink sink(cr, ox, oy, scale);
  GlyphOutline scratch;
  // The reference may point into `scratch` when the outline cap is reached, so `scratch` has to
  // live as long as `recorded` is used.
  const GlyphOutline& recorded = call.outline_of(face, glyph, scratch);
  recorded.replay(sink);
  const bool outline = recorded.has_outline;
  if (!outline) {
    // The half-built path is discarded so that it cannot join the next one. Each exit from here on
    // also puts the identity matrix back.
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    return GlyphResult::NoOutline;
  }
  if (!sink.usable()) {
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    return GlyphResult::Unusable;
  }
  if (p.blend != BlendMode::PlusDarker) {
    cairo_set_operator(cr, cairo_operator_for(p.blend));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, p.r, p.g, p.b, p.a);
    cairo_fill(cr);
    // OVER is put back because the operator stays in cairo's state; Replay::paint leaves it the
    // same way.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_identity_matrix(cr);
    return GlyphResult::Drawn;
  }
  // cairo hands the path out in user space, that is, relative to `m`. The closure therefore sets
  // `m` again before appending it, or the points would land elsewhere.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  paint([&] {
    cairo_set_matrix(cr, &m);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, p.r, p.g, p.b, p.a);
    cairo_fill(cr);
  });
  cairo_path_destroy(path);
  cairo_identity_matrix(cr);
  // Drawn means that the face had a usable outline, not that pixels changed: paint() skips the
  // closure when the layer budget is used up. Callers choose between fonts by this result, so a
  // full budget does not send them to another font.
  return GlyphResult::Drawn;
}

// Glyph origins are rounded to an eighth of a device pixel each way: a
// glyph has at most 64 masks per size, and moves by at most 1/16 pixel.
constexpr int kPhasesX = 8;
constexpr int kPhasesY = 8;
// Glyphs larger than this on either side are filled as paths.
constexpr int kMaxMaskSide = 512;
// Queued glyphs are painted before their box would cover more than this
// many pixels beyond 8 times their own.
constexpr std::uint64_t kSpareBoxPixels = std::uint64_t{1} << 16;
// A combined box larger than this is painted mask by mask.
constexpr std::uint64_t kMaxCombinedPixels = std::uint64_t{1} << 24;
// Origins farther out than this many device pixels are left to the path
// fill (cairo clips them).
constexpr double kMaxOrigin = 1.0e7;

// Builds one glyph's path straight in the pixels of its mask.
class MaskSink final : public font::OutlineSink {
 public:
  // The origin is given relative to the mask's own pixel (0, 0). The coordinates are computed in
  // double precision and cairo's matrix stays the identity.
  MaskSink(cairo_t* cr, double sx, double sy, double ox, double oy) : cr_(cr), sx_(sx), sy_(sy), ox_(ox), oy_(oy) {}
  void move_to(float x, float y) override { cairo_move_to(cr_, X(x), Y(y)); }
  void line_to(float x, float y) override { cairo_line_to(cr_, X(x), Y(y)); }
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y) override {
    cairo_curve_to(cr_, X(x1), Y(y1), X(x2), Y(y2), X(x), Y(y));
  }
  void close() override { cairo_close_path(cr_); }

 private:
  double X(float x) const { return sx_ * x + ox_; }
  double Y(float y) const { return sy_ * y + oy_; }
  cairo_t* cr_;
  double sx_, sy_, ox_, oy_;
};

// The mask of an outline under (u, v) -> (sx u + fx, sy v + fy) from the
// glyph's whole origin pixel, with the same outcome as a path fill.
GlyphMask rasterise(const GlyphOutline& outline, double sx, double sy, double fx, double fy) {
  // The defaults mean Drawn with width 0, so each early return below that leaves `result` alone
  // reports a glyph that counts as drawn but has no ink.
  GlyphMask m;
  if (!outline.has_outline) {
    m.result = GlyphResult::NoOutline;
    return m;
  }
  bool started = false;
  int segments = 0;
  float u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  // Points ahead of the first move are taken into the box as well. cairo treats a line_to without
  // a current point as a move_to, so such points can still be part of the path even though they do
  // not count as segments.
  const auto take = [&](float u, float v) {
    u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  };
  for (const GlyphOutline::Call& c : outline.calls) {
    switch (c.step) {
      case GlyphOutline::Step::Move:
        started = true;
        take(c.v[0], c.v[1]);
        break;
      case GlyphOutline::Step::Line:
        segments += started ? 1 : 0;
        take(c.v[0], c.v[1]);
        break;
      case GlyphOutline::Step::Cubic:
        segments += started ? 1 : 0;
        take(c.v[0], c.v[1]), take(c.v[2], c.v[3]), take(c.v[4], c.v[5]);
        break;
      case GlyphOutline::Step::Close: break;
    }
  }
  // The same outcome as CairoGlyphSink::usable(), so a caller gets the same answer whether the
  // glyph goes through a mask or a path.
  if (segments == 0) {
    m.result = GlyphResult::Unusable;
    return m;
  }
  // The control points hold the curves.
  double x0 = sx * u0 + fx, x1 = sx * u1 + fx, y0 = sy * v0 + fy, y1 = sy * v1 + fy;
  // A negative scale, as when y is flipped, turns the ends around; the floor and ceil below need
  // the smaller one first.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Tested before the casts to int, which are undefined for infinities and NaN. draw_glyph answers
  // too_large with a path fill.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
      x1 - x0 > kMaxMaskSide || y1 - y0 > kMaxMaskSide) {
    m.too_large = true;
    return m;
  }
  // Rounded outwards to whole pixels. With sy = -0.012, fy = 0.25 and v from -200 to 700, y runs
  // from -8.15 to 2.65, so top is -9 and height is 3 + 9 = 12.
  m.left = static_cast<int>(std::floor(x0));
  m.top = static_cast<int>(std::floor(y0));
  const int width = static_cast<int>(std::ceil(x1)) - m.left;
  const int height = static_cast<int>(std::ceil(y1)) - m.top;
  if (width <= 0 || height <= 0) return m;  // no area, no ink
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  // Has to start at zero, because the fill is composited over what the buffer holds. The stride
  // comes from cairo, which refuses strides that do not fit its alignment.
  std::vector<std::uint8_t> coverage(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  // Subtracting left and top moves the box to the buffer's first pixel. In the example above the
  // origin becomes 0.25 + 9 = 9.25 and the topmost point lands at -8.4 + 9.25 = 0.85.
  MaskSink sink(cr, sx, sy, fx - m.left, fy - m.top);
  outline.replay(sink);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  // Read before cairo_destroy, which may free the context. A failure to create the surface shows
  // up here too, since a context made on a failed surface carries its error.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // Thrown only after the context and surface are released, so nothing leaks.
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) return m;  // nothing cairo could draw
  // A mask with no coverage keeps width 0, so draw_glyph never queues it and its bytes are not
  // kept.
  if (std::all_of(coverage.begin(), coverage.end(), [](std::uint8_t v) { return v == 0; })) return m;
  m.width = width;
  m.height = height;
  m.stride = stride;
  m.coverage = std::move(coverage);
  return m;
}

// a * b / 255, rounded as the compositor rounds.
inline std::uint32_t mul_un8(std::uint32_t a, std::uint32_t b) {
  // Gives the rounded quotient without a division. For 200 and 155: 31000 + 128 = 31128, plus
  // 31128 >> 8 = 121 makes 31249, and >> 8 gives 122, where 31000 / 255 is 121.57.
  const std::uint32_t t = a * b + 0x80;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

// Both CairoGlyphSink and MaskSink are fed from here, so the path fill and the mask of a glyph are
// built from the same calls.
void GlyphOutline::replay(font::OutlineSink& sink) const {
  for (const Call& c : calls) {
    switch (c.step) {
      case Step::Move: sink.move_to(c.v[0], c.v[1]); break;
      case Step::Line: sink.line_to(c.v[0], c.v[1]); break;
      case Step::Cubic: sink.cubic_to(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]); break;
      case Step::Close: sink.close(); break;
    }
  }
}

const GlyphOutline& CallContext::outline_of(const font::RasterFace& face, std::uint16_t glyph,
                                            GlyphOutline& scratch) {
  // Faces are told apart by address, so a face must stay where it is for as long as its outlines
  // are kept.
  auto& by_glyph = outlines[&face];
  if (const auto it = by_glyph.find(glyph); it != by_glyph.end()) return it->second;
  // Decided before the outline's size is known, so the total can pass the cap by one outline. A
  // glyph without an outline is recorded too and is not decomposed again. References to kept
  // entries stay valid while others are added, because an unordered_map does not move its
  // elements.
  const bool keep = outline_bytes < kMaxRecordedOutlineBytes;
  GlyphOutline& out = keep ? by_glyph[glyph] : scratch;
  RecordingSink recorder(out);
  out.has_outline = face.decompose_outline(glyph, recorder);
  if (keep) outline_bytes += sizeof(GlyphOutline) + out.calls.size() * sizeof(GlyphOutline::Call);
  return out;
}

std::size_t GlyphMasks::KeyHash::operator()(const Key& k) const {
  // The scales are hashed by their bits, so sizes that differ even slightly get masks of their own
  // and a mask is never reused at a scale it was not made for.
  std::uint64_t sx, sy;
  std::memcpy(&sx, &k.scale_x, sizeof sx);
  std::memcpy(&sy, &k.scale_y, sizeof sy);
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.face);
  h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull;
  h ^= sx + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= sy + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  // The glyph id sits above the two phase bytes, so the three cannot overlap before the
  // multiplication.
  h ^= (std::uint64_t{k.glyph} << 16 | std::uint64_t{k.phase_x} << 8 | k.phase_y) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// The pointer outlives later calls to store(): the map does not move its elements when it grows,
// and this class never erases one.
const GlyphMask* GlyphMasks::find(const Key& key) const {
  const auto it = masks_.find(key);
  return it == masks_.end() ? nullptr : &it->second;
}

const GlyphMask* GlyphMasks::store(const Key& key, GlyphMask&& mask) {
  // The flat part of the cost means that masks without ink, and remembered failures, use up the
  // budget as well, which bounds the number of entries.
  const std::size_t cost = sizeof(GlyphMask) + 64 + mask.coverage.size();
  // Returns before `mask` is moved from. draw_glyph relies on this, since it goes on to use the
  // same mask after a refusal.
  if (bytes_ + cost > kGlyphMaskBytes) return nullptr;
  bytes_ += cost;
  return &masks_.emplace(key, std::move(mask)).first->second;
}

// The set may not exist yet, because this runs ahead of the first draw_glyph of a command.
void CallContext::keep_for_masks(const FontBytes& bytes) {
  if (!glyph_masks) glyph_masks = std::make_unique<GlyphMasks>();
  glyph_masks->keep(bytes);
}

// Mask keys hold only the address of the face bytes. If the bytes were freed and another font
// landed at that address, its glyphs would find the old font's masks.
void GlyphMasks::keep(const FontBytes& bytes) {
  if (!bytes) return;
  // The text commands call this again for each fallback draw, so without the check the list would
  // grow with every command.
  if (std::none_of(kept_.begin(), kept_.end(), [&](const FontBytes& b) { return b.get() == bytes.get(); })) {
    kept_.push_back(bytes);
  }
}

// An upright glyph is reduced to a scale and an origin in device pixels, the origin is split into
// a whole pixel and a phase, and the mask for that scale and phase is looked up or made and then
// queued. Everything else goes to glyph_fill. A result of Drawn may therefore mean that the glyph
// is still waiting in the queue.
GlyphResult Replay::draw_glyph(const font::RasterFace& face, std::span<const std::uint8_t> face_bytes,
                               std::uint16_t glyph, float ox, float oy, float scale, const Affine& transform,
                               const FillPaint& p) {
  if (!usable(transform)) return GlyphResult::Unusable;
  const auto as_path = [&] {
    // Queued glyphs come earlier in the paint order, so they have to reach the surface before this
    // path does.
    flush_glyphs();
    return glyph_fill(call_, cr_, face, glyph, ox, oy, scale, transform, p,
                      [&](auto&& draw) { paint(p.blend, draw); });
  };
  // Rotated or skewed glyphs are filled as paths.
  if (transform.kx != 0.0f || transform.ky != 0.0f) return as_path();
  // Without skew, sx * (u * scale + ox) + tx splits into a scale for the outline and a device
  // origin. With transform.sx = 2, scale = 0.012, ox = 5 and tx = 1, that is sx = 0.024 and dx =
  // 11.
  const double sx = double{transform.sx} * scale, sy = double{transform.sy} * scale;
  const double dx = double{transform.sx} * ox + transform.tx, dy = double{transform.sy} * oy + transform.ty;
  // Written as !(a < b) so that a NaN origin also takes the path route and does not reach the
  // casts to int.
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(std::fabs(dx) < kMaxOrigin) || !(std::fabs(dy) < kMaxOrigin)) {
    return as_path();
  }
  // floor, not truncation, keeps the fraction in 0 to 1 for negative origins too: -0.3 gives ix =
  // -1 and 0.7 * 8 = 5.6, so phase 6, which is -0.25.
  double ix = std::floor(dx), iy = std::floor(dy);
  int px = static_cast<int>(std::lround((dx - ix) * kPhasesX));
  int py = static_cast<int>(std::lround((dy - iy) * kPhasesY));
  // Rounding can reach a full pixel: 10.97 gives 0.97 * 8 = 7.76, rounded to 8, which becomes
  // phase 0 of pixel 11. Without the carry the glyph would get a ninth phase.
  if (px == kPhasesX) px = 0, ix += 1;
  if (py == kPhasesY) py = 0, iy += 1;
  if (!call_.glyph_masks) call_.glyph_masks = std::make_unique<GlyphMasks>();
  const GlyphMasks::Key key{face_bytes.data(), sx, sy, glyph, static_cast<std::uint8_t>(px),
                            static_cast<std::uint8_t>(py)};
  const GlyphMask* mask = call_.glyph_masks->find(key);
  if (mask == nullptr) {
    GlyphOutline scratch;
    GlyphMask made = rasterise(call_.outline_of(face, glyph, scratch), sx, sy, double(px) / kPhasesX,
                               double(py) / kPhasesY);
    mask = call_.glyph_masks->store(key, std::move(made));
    if (mask == nullptr) {
      glyphs_.loose.push_back(std::make_unique<GlyphMask>(std::move(made)));
      mask = glyphs_.loose.back().get();
    }
  }
  // NoOutline and Unusable are stored in masks like the rest, so a repeated glyph gets its answer
  // from the set without another rasterise().
  if (mask->result != GlyphResult::Drawn) return mask->result;
  if (mask->too_large) return as_path();
  if (mask->width > 0) queue_glyph(mask, static_cast<int>(ix) + mask->left, static_cast<int>(iy) + mask->top, p);
  return GlyphResult::Drawn;
}

void Replay::queue_glyph(const GlyphMask* mask, int x, int y, const FillPaint& p) {
  PendingGlyphs& q = glyphs_;
  const int x1 = x + mask->width, y1 = y + mask->height;
  const std::uint64_t own = std::uint64_t(mask->width) * std::uint64_t(mask->height);
  if (!q.items.empty()) {
    // The box is the one the queue would have with this mask added. Two masks of 10 x 20 allow
    // 65536 + 8 * 400 = 68736 pixels: a shared box of 3000 x 20 stays queued, one of 3500 x 20
    // does not. This keeps far-apart glyphs from clearing and painting a mostly empty buffer.
    const std::uint64_t box = std::uint64_t(std::max(q.x1, x1) - std::min(q.x0, x)) *
                              std::uint64_t(std::max(q.y1, y1) - std::min(q.y0, y));
    if (!(q.paint == p) || box > kSpareBoxPixels + 8 * (q.mask_pixels + own)) flush_glyphs();
  }
  if (q.items.empty()) {
    q.paint = p;
    q.x0 = x, q.y0 = y, q.x1 = x1, q.y1 = y1;
    q.mask_pixels = 0;
  } else {
    q.x0 = std::min(q.x0, x), q.y0 = std::min(q.y0, y), q.x1 = std::max(q.x1, x1), q.y1 = std::max(q.y1, y1);
  }
  q.mask_pixels += own;
  q.items.push_back({mask, x, y});
}

// Paints the queue under the clip in force now, not the one at queueing time, so it has to run
// before anything changes the clip.
void Replay::flush_glyphs() {
  PendingGlyphs& q = glyphs_;
  if (q.items.empty()) return;
  // Clip extents are reported in user space; under the identity they are device pixels, the unit
  // of the queued boxes. The mask positions below need it as well.
  cairo_identity_matrix(cr_);
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  // Limited to kMaxOrigin before the cast, so that very large extents cannot overflow an int. An
  // empty clip gives an empty box, and the glyphs are dropped without painting.
  const int bx0 = std::max(q.x0, static_cast<int>(std::max(std::floor(cx0), -kMaxOrigin)));
  const int by0 = std::max(q.y0, static_cast<int>(std::max(std::floor(cy0), -kMaxOrigin)));
  const int bx1 = std::min(q.x1, static_cast<int>(std::min(std::ceil(cx1), kMaxOrigin)));
  const int by1 = std::min(q.y1, static_cast<int>(std::min(std::ceil(cy1), kMaxOrigin)));
  const FillPaint p = q.paint;
  const auto paint_mask = [&](std::uint8_t* data, int x, int y, int w, int h, int stride) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, w, h, stride);
    // Going through paint() gives plus-darker its layer here, one for each call of this lambda, so
    // a combined buffer needs a single layer for all its glyphs.
    paint(p.blend, [&] {
      cairo_set_source_rgba(cr_, p.r, p.g, p.b, p.a);
      cairo_mask_surface(cr_, s, x, y);
    });
    cairo_surface_destroy(s);
  };
  if (bx0 < bx1 && by0 < by1) {
    const int w = bx1 - bx0, h = by1 - by0;
    if (std::uint64_t(w) * std::uint64_t(h) > kMaxCombinedPixels) {
      for (const PendingGlyphs::Item& it : q.items) {
        const GlyphMask& m = *it.mask;
        // cairo reads the mask only; the cast is for its interface.
        paint_mask(const_cast<std::uint8_t*>(m.coverage.data()), it.x, it.y, m.width, m.height, m.stride);
      }
    } else {
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
      std::vector<std::uint8_t>& buf = call_.coverage;
      const std::size_t size = std::size_t(stride) * std::size_t(h);
      // The buffer is shared by all flushes of the call and only grows. It still holds the
      // coverage of earlier glyphs, so the part used this time is cleared.
      if (buf.size() < size) buf.resize(size);
      std::memset(buf.data(), 0, size);
      for (const PendingGlyphs::Item& it : q.items) {
        const GlyphMask& m = *it.mask;
        // Each mask is cut to the clipped box. A mask at x = 8 in a box starting at 10 is read
        // from its third column and written to column 0.
        const int r0 = std::max(it.y, by0), r1 = std::min(it.y + m.height, by1);
        const int c0 = std::max(it.x, bx0), c1 = std::min(it.x + m.width, bx1);
        for (int r = r0; r < r1; ++r) {
          const std::uint8_t* src = m.coverage.data() + std::size_t(r - it.y) * m.stride + (c0 - it.x);
          std::uint8_t* dst = buf.data() + std::size_t(r - by0) * stride + (c0 - bx0);
          for (int c = 0; c < c1 - c0; ++c) {
            const std::uint32_t sv = src[c];
            if (sv == 0) continue;
            // Coverage 100 over 200 gives 100 + mul_un8(200, 155) = 100 + 122 = 222. The product
            // is at most 255 - sv, so the sum stays within a byte.
            const std::uint32_t dv = dst[c];
            // Coverage over coverage, as one glyph drawn over another.
            dst[c] = static_cast<std::uint8_t>(dv == 0 ? sv : sv + mul_un8(dv, 255 - sv));
          }
        }
      }
      paint_mask(buf.data(), bx0, by0, w, h, stride);
    }
  }
  q.items.clear();
  q.loose.clear();
}

std::vector<std::pair<float, float>> glyph_run_pens(const font::RasterFace& face, const cmd::DrawGlyphRun& c,
                                                    float size, float origin_x, float origin_y) {
  const float scale = size / units_per_em_or_one(face);
  std::vector<std::pair<float, float>> pens;
  pens.reserve(c.glyph_ids.size());
  float pen_x = origin_x, pen_y = origin_y;
  for (std::size_t i = 0; i < c.glyph_ids.size(); ++i) {
    // The pen is stored before it advances, so there is one position per glyph and the last
    // advance moves nothing.
    pens.emplace_back(pen_x, pen_y);
    float dx, dy;
    if (i < c.advances.size()) {
      dx = c.advances[i].first.to_f32();
      dy = c.advances[i].second.to_f32();
    } else if (const auto advance = face.glyph_advance(c.glyph_ids[i])) {
      const float a = static_cast<float>(*advance);
      dx = c.m00 * a * scale;
      dy = c.m01 * a * scale;
    } else {
      dx = size * 0.5f;
      dy = 0.0f;
    }
    if (std::isfinite(dx)) pen_x += dx;
    if (std::isfinite(dy)) pen_y += dy;
  }
  return pens;
}

void Replay::draw_string(const cmd::DrawString& c) {
  const bool tracing = raster_text_trace_enabled();
  const float size = font_size_of(state_);
  if (!(size > 0.0f)) return;
  const float ox = c.x.to_f32();
  // The command's y is the top of the text, so the baseline lies one font size further down: with
  // a height of 800, y = 100 and size 12 it is at 688.
  const float oy = h_ - c.y.to_f32() - size;
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  const Affine full = full_transform();

  // One draw with one face: nothing, or a skip reason.
  const auto draw_with = [&](std::span<const std::uint8_t> bytes, bool fallback) -> const char* {
    const font::RasterFace* face = call_.face_for(bytes);
    if (face == nullptr) return "parse_failed";
    const std::vector<GlyphPlacement> placements = shape_text(*face, c.text, size, ox, oy, call_.shape_text);
    if (placements.empty()) return "no_placements";
    std::size_t drawn = 0;
    for (const GlyphPlacement& g : placements) {
      drawn += draw_glyph(*face, bytes, g.glyph, g.x, g.y, g.scale, full, p) == GlyphResult::Drawn ? 1 : 0;
    }
    if (drawn == 0) return "no_outlines";
    if (tracing) {
      trace("[raster-text] draw font='" + state_.font_name + "' fallback=" + (fallback ? "true" : "false") +
            " size=" + two_decimals(size) + " fill_opacity=" + two_decimals(state_.fill_opacity) +
            " clip=" + (state_.clipped ? "true" : "false") + " glyphs=" + std::to_string(drawn) + " at=(" +
            two_decimals(ox) + "," + two_decimals(oy) + ") first=(" + two_decimals(placements.front().x) + "," +
            two_decimals(placements.front().y) + ") text='" + sample_text(c.text) + "'\n");
    }
    return nullptr;
  };

  const char* registered_reason = nullptr;
  bool registered_tried = false;
  if (call_.fonts != nullptr) {
    if (const font::RegisteredFont* f = call_.fonts->get(state_.font_name)) {
      registered_tried = true;
      registered_reason = draw_with(f->data, false);
      if (registered_reason == nullptr) return;
    }
  }
  const char* fallback_reason = nullptr;
  bool fallback_found = false;
  if (const FontBytes& bytes = call_.fallback_face(state_.font_name)) {
    fallback_found = true;
    // Comes before draw_with, which makes masks keyed by the address of these bytes.
    call_.keep_for_masks(bytes);
    fallback_reason = draw_with(*bytes, true);
    if (fallback_reason == nullptr) return;
  }
  if (!tracing) return;
  // The reason picked is never null: a font that was tried and gave null has already returned. The
  // registered font's reason wins over the fallback's.
  const std::string reason = registered_tried ? registered_reason : fallback_found ? fallback_reason : "unresolved";
  trace("[raster-text] skip: " + reason + " font='" + state_.font_name + "' text='" + sample_text(c.text) + "'\n");
}

void Replay::draw_string_transformed(const cmd::DrawStringTransformed& c) {
  if (c.text.empty()) return;
  const float size = font_size_of(state_);
  if (!(size > 0.0f)) return;
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  // The origin is already a bottom-up point.
  const Affine glyph_matrix{c.m00, c.m10, c.m01, c.m11, c.x.to_f32(), c.y.to_f32()};
  // The command's matrix applies first, then the current transformation and the page transform. It
  // already carries the origin, which is why the text is shaped at (0, 0) below.
  const Affine transform = compose(full_transform(), glyph_matrix);

  const auto draw_with = [&](std::span<const std::uint8_t> bytes) -> bool {
    const font::RasterFace* face = call_.face_for(bytes);
    if (face == nullptr) return false;
    const std::vector<GlyphPlacement> placements = shape_text(*face, c.text, size, 0, 0, call_.shape_text);
    std::size_t drawn = 0;
    for (const GlyphPlacement& g : placements) {
      drawn += draw_glyph(*face, bytes, g.glyph, g.x, g.y, g.scale, transform, p) == GlyphResult::Drawn ? 1 : 0;
    }
    return drawn > 0;
  };
  if (call_.fonts != nullptr) {
    if (const font::RegisteredFont* f = call_.fonts->get(state_.font_name)) {
      if (draw_with(f->data)) return;
    }
  }
  if (const FontBytes& bytes = call_.fallback_face(state_.font_name)) {
    call_.keep_for_masks(bytes);
    // The result is not needed, as there is no further font to try.
    draw_with(*bytes);
  }
}

void Replay::draw_glyph_run(const cmd::DrawGlyphRun& c) {
  if (c.glyph_ids.empty()) return;
  const bool tracing = raster_text_trace_enabled();
  const float size = font_size_of(state_);
  if (!(size > 0.0f)) return;
  const float ox = c.x.to_f32();
  // Unlike in draw_string, y is the baseline itself, so the font size is not subtracted.
  const float oy = h_ - c.y.to_f32();
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  const Affine full = full_transform();

  const auto draw_with = [&](std::span<const std::uint8_t> bytes, bool fallback) -> bool {
    const font::RasterFace* face = call_.face_for(bytes);
    if (face == nullptr) return false;
    const float scale = size / units_per_em_or_one(*face);
    // Worked out anew for each face, because glyphs without an advance in the command take theirs
    // from the face.
    const auto pens = glyph_run_pens(*face, c, size, ox, oy);
    std::size_t drawn = 0, blank = 0, missing = 0;
    for (std::size_t i = 0; i < c.glyph_ids.size(); ++i) {
      const std::uint16_t id = c.glyph_ids[i];
      // Glyph 0 is not drawn, but its pen was counted in glyph_run_pens, so the glyphs after it
      // keep their places.
      if (id == 0) continue;
      // Each glyph gets the matrix around its own pen position, so the matrix turns or scales the
      // shapes and leaves the pens alone.
      const Affine transform = compose(full, Affine{c.m00, c.m10, c.m01, c.m11, pens[i].first, pens[i].second});
      const GlyphResult r = draw_glyph(*face, bytes, id, 0, 0, scale, transform, p);
      if (r == GlyphResult::Drawn) {
        ++drawn;
      } else if (r == GlyphResult::NoOutline) {
        // A glyph with an advance but no outline is a blank of this face, such as a space; without
        // an advance the face is taken not to have it.
        ++(face->glyph_advance(id) ? blank : missing);
      }
    }
    if (drawn > 0) {
      if (tracing) {
        trace("[raster-glyph] draw font='" + state_.font_name + "' fallback=" + (fallback ? "true" : "false") +
              " size=" + two_decimals(size) + " clip=" + (state_.clipped ? "true" : "false") +
              " glyphs=" + std::to_string(drawn) + " at=(" + two_decimals(ox) + "," + two_decimals(oy) + ")\n");
      }
      return true;
    }
    // A run of three blanks is complete as it stands and needs no fallback. If nothing was drawn
    // and even one glyph is missing, the fallback gets its turn. Unusable glyphs are in neither
    // count, so a run made only of them returns false.
    return blank > 0 && missing == 0;
  };
  if (call_.fonts != nullptr) {
    if (const font::RegisteredFont* f = call_.fonts->get(state_.font_name)) {
      if (draw_with(f->data, false)) return;
    }
  }
  if (const FontBytes& bytes = call_.fallback_face(state_.font_name)) {
    call_.keep_for_masks(bytes);
    draw_with(*bytes, true);
  }
}

}  // namespace qv::raster::detail
