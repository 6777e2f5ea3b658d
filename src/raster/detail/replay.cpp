/*
 * Replays canvas commands onto a cairo context. Replay::run passes each command to dispatch, which
 * changes the graphics state, extends the pending path, or draws; text is queued and flushed
 * before a command that could disturb it. Points are flipped by the page height as they arrive and
 * meet the transform only when something is painted or clipped. The state lives partly in
 * RasterState and partly, for the clip, in cairo, so both are saved and restored together.
 * CallContext holds what outlasts one command: forms, images, faces and the count of live layer
 * pixels.
 */
#include "raster/detail/replay.h"

#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qv::raster::detail {

using namespace canvas;

// Applies `i` first and `o` second. With `o` a scale by 2 and `i` a shift by 10, tx is 2 * 10 =
// 20; swapped, it stays 10.
Affine compose(const Affine& o, const Affine& i) {
  Affine r;
  r.sx = o.sx * i.sx + o.kx * i.ky;
  r.ky = o.ky * i.sx + o.sy * i.ky;
  r.kx = o.sx * i.kx + o.kx * i.sy;
  r.sy = o.ky * i.kx + o.sy * i.sy;
  r.tx = o.sx * i.tx + o.kx * i.ty + o.tx;
  r.ty = o.ky * i.tx + o.sy * i.ty + o.ty;
  return r;
}

// The gate before a matrix reaches cairo_set_matrix: a singular one puts the context into a
// lasting error state, and everything drawn afterwards would be lost.
bool usable(const Affine& m) {
  for (float v : {m.sx, m.ky, m.kx, m.sy, m.tx, m.ty}) {
    if (!std::isfinite(v)) return false;
  }
  // Taken in double because float products overflow or vanish early: scales of 1e-30 on both axes
  // multiply to 0 in float but not in double.
  const double det = static_cast<double>(m.sx) * m.sy - static_cast<double>(m.kx) * m.ky;
  if (!std::isfinite(det) || det == 0.0) return false;
  // Inverts a local copy, so cairo's own test decides last and `m` is untouched.
  cairo_matrix_t c = to_cairo(m);
  return cairo_matrix_invert(&c) == CAIRO_STATUS_SUCCESS;
}

cairo_matrix_t to_cairo(const Affine& m) {
  cairo_matrix_t c;
  // cairo takes xx, yx, xy, yy, so ky comes before kx.
  cairo_matrix_init(&c, m.sx, m.ky, m.kx, m.sy, m.tx, m.ty);
  return c;
}

// The length of the matrix row that yields x, so rotation does not hide the scale: a quarter turn
// with scale 2 has sx 0 and kx -2 and still gives 2.
float x_scale(const Affine& m) { return std::sqrt(m.sx * m.sx + m.kx * m.kx); }
float y_scale(const Affine& m) { return std::sqrt(m.ky * m.ky + m.sy * m.sy); }
// The mean of the two axes: scales 2 and 4 give 3. stroke_path uses it to bring dash lengths into
// device space.
float device_scale(const Affine& m) { return (x_scale(m) + y_scale(m)) / 2.0f; }

cairo_operator_t cairo_operator_for(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    // cairo has no operator for this mode, so plain OVER stands here; composite_plus_darker does
    // the arithmetic for it.
    case BlendMode::PlusDarker: return CAIRO_OPERATOR_OVER;
  }
  return CAIRO_OPERATOR_OVER;  // a byte outside the enumeration
}

// Returns straight, not premultiplied, components, as cairo_set_source_rgba expects. NaN is tested
// before the clamps because std::clamp would let it through.
FillPaint fill_paint(Color color, float opacity, BlendMode blend) {
  FillPaint p;
  p.blend = blend;
  if (std::isnan(color.r) || std::isnan(color.g) || std::isnan(color.b) || std::isnan(opacity)) {
    return p;  // opaque black
  }
  p.r = std::clamp(color.r, 0.0f, 1.0f);
  p.g = std::clamp(color.g, 0.0f, 1.0f);
  p.b = std::clamp(color.b, 0.0f, 1.0f);
  p.a = std::clamp(opacity, 0.0f, 1.0f);
  return p;
}

// Counts one more layer against the limit on live pixels. On false nothing was added, so only a
// true result may be paired with release_layer.
bool CallContext::reserve_layer() {
  const std::uint64_t need = layer_pixels();
  if (need == 0 || live_pixels + need > kMaxLivePixels) return false;
  live_pixels += need;
  return true;
}

// The min keeps the unsigned count from wrapping below zero. It subtracts the present
// layer_pixels(), which must therefore equal the amount reserved.
void CallContext::release_layer() { live_pixels -= std::min(live_pixels, layer_pixels()); }

namespace {

std::shared_ptr<const RasterForm> make_form(const std::vector<canvas::Command>& commands, canvas::Pt width,
                                            canvas::Pt height, bool isolated) {
  auto form = std::make_shared<RasterForm>();
  // A copy, so the form does not depend on the command list that defined it.
  form->commands = commands;
  form->width = width.to_f32();
  form->height = height.to_f32();
  form->isolated = isolated;
  return form;
}

}  // namespace

std::shared_ptr<const RasterForm> stored_form(const canvas::cmd::DefineForm& d) {
  return make_form(d.commands, d.width, d.height, false);
}

std::shared_ptr<const RasterForm> stored_form(const canvas::cmd::DefineIsolatedForm& d) {
  return make_form(d.commands, d.width, d.height, true);
}

// Keyed by the address of the bytes, not their content or length, so the font data must stay in
// place while this context is used. Bytes that fail to parse give null, and that result is
// remembered.
const font::RasterFace* CallContext::face_for(std::span<const std::uint8_t> bytes) {
  auto& slot = faces[bytes.data()];
  // Two levels of emptiness: a null slot has not been tried, and an empty optional is a font that
  // failed to parse.
  if (!slot) slot = std::make_unique<std::optional<font::RasterFace>>(font::RasterFace::parse(bytes));
  return *slot ? &**slot : nullptr;
}

const FontBytes& CallContext::fallback_face(const std::string& font_name) {
  const auto it = fallback_by_name.find(font_name);
  if (it != fallback_by_name.end()) return it->second;
  if (!engine_font_dirs) {
    engine_font_dirs = fonts != nullptr ? registered_font_directories(*fonts) : std::vector<std::filesystem::path>{};
  }
  return fallback_by_name.emplace(font_name, raster_fallback_face(font_name, *engine_font_dirs)).first->second;
}

// Gives direct access to the pixels of an image surface, or nothing for a null, failed, non-image
// or otherwise formatted one. The view borrows the memory, so the surface must outlive it, and
// whoever writes through it must mark the surface dirty.
std::optional<PixelView> pixel_view(cairo_surface_t* surface) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    return std::nullopt;
  }
  // cairo may hold back drawing; the flush brings the memory up to date before it is read.
  cairo_surface_flush(surface);
  PixelView v;
  v.format = cairo_image_surface_get_format(surface);
  if (v.format != CAIRO_FORMAT_ARGB32 && v.format != CAIRO_FORMAT_A8) return std::nullopt;
  v.data = cairo_image_surface_get_data(surface);
  v.width = cairo_image_surface_get_width(surface);
  v.height = cairo_image_surface_get_height(surface);
  v.stride = cairo_image_surface_get_stride(surface);
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(surface, &dx, &dy);
  // Group surfaces that cover only part of the page carry a device offset; rounding gives the
  // whole-pixel shift used to line two surfaces up.
  v.offset_x = static_cast<int>(std::lround(dx));
  v.offset_y = static_cast<int>(std::lround(dy));
  if (v.data == nullptr) return std::nullopt;
  return v;
}

// Blends `layer` into the current group target pixel by pixel. Both must be ARGB32 images;
// otherwise the target stays as it is.
void composite_plus_darker(cairo_t* cr, cairo_surface_t* layer) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  const auto t = pixel_view(target);
  const auto l = pixel_view(layer);
  if (!t || !l || t->format != CAIRO_FORMAT_ARGB32 || l->format != CAIRO_FORMAT_ARGB32) return;
  for (int ly = 0; ly < l->height; ++ly) {
    // Goes from layer row to device row to target row. A layer with offset -30 on a target with
    // offset 0 has its row 0 at target row 30; rows outside the target are skipped.
    const int ty = ly - l->offset_y + t->offset_y;
    if (ty < 0 || ty >= t->height) continue;
    const std::uint32_t* lrow = l->argb_row(ly);
    std::uint32_t* trow = t->argb_row(ty);
    for (int lx = 0; lx < l->width; ++lx) {
      const int tx = lx - l->offset_x + t->offset_x;
      if (tx < 0 || tx >= t->width) continue;
      const std::uint32_t s = lrow[lx];
      const float sa = static_cast<float>(s >> 24) / 255.0f;
      if (sa <= 0.0f) continue;
      const std::uint32_t d = trow[tx];
      const float da = static_cast<float>(d >> 24) / 255.0f;
      // The usual source-over alpha: 0.5 over 0.5 gives 0.75.
      const float ra = std::clamp((1.0f - sa) * da + sa, 0.0f, 1.0f);
      std::uint32_t out = 0;
      for (int shift : {16, 8, 0}) {
        const float dc = static_cast<float>((d >> shift) & 0xFF) / 255.0f;
        const float sc = static_cast<float>((s >> shift) & 0xFF) / 255.0f;
        // Works on premultiplied values and adds up how far each side falls short of its alpha.
        // For opaque 0.7 and 0.6 that is 1 - 0.3 - 0.4 = 0.3, darker than either.
        const float v = ra + (dc - da) + (sc - sa);
        // Capping at `ra` keeps each colour no greater than its alpha, which premultiplied ARGB32
        // requires.
        const float r = std::min(1.0f, std::min(ra, std::max(0.0f, v)));
        const float byte = std::clamp(std::round(r * 255.0f), 0.0f, 255.0f);
        out |= static_cast<std::uint32_t>(byte) << shift;
      }
      out |= static_cast<std::uint32_t>(std::clamp(std::round(ra * 255.0f), 0.0f, 255.0f)) << 24;
      trow[tx] = out;
    }
  }
  // The pixels were written behind cairo's back, so it must be told before it draws here again.
  cairo_surface_mark_dirty(target);
}

void RasterPath::move_to(float x, float y) {
  segments.push_back({Op::Move, {x, y, 0, 0, 0, 0}});
  start_x = x;
  start_y = y;
  has_current = true;
}

void RasterPath::line_to(float x, float y) {
  // A line without a current point starts at the last move point (the
  // origin for an empty path).
  if (!has_current) move_to(start_x, start_y);
  segments.push_back({Op::Line, {x, y, 0, 0, 0, 0}});
}

void RasterPath::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  if (!has_current) move_to(start_x, start_y);
  segments.push_back({Op::Curve, {x1, y1, x2, y2, x, y}});
}

// has_current stays set, so a line after a close goes on from the start of the closed subpath, as
// cairo does. Closing an empty path does nothing.
void RasterPath::close() {
  if (!has_current) return;
  segments.push_back({Op::Close, {0, 0, 0, 0, 0, 0}});
}

// Moves and closes alone count as nothing to draw. Without this test cairo would paint a dot for a
// closed single point under a round cap.
bool RasterPath::drawable() const {
  for (const Segment& s : segments) {
    if (s.op == Op::Line || s.op == Op::Curve) return true;
  }
  return false;
}

// Adds the segments to cairo's current path. The caller clears that path and sets the matrix
// first, since cairo transforms points as they are added.
void RasterPath::emit(cairo_t* cr) const {
  for (const Segment& s : segments) {
    switch (s.op) {
      case Op::Move: cairo_move_to(cr, s.p[0], s.p[1]); break;
      case Op::Line: cairo_line_to(cr, s.p[0], s.p[1]); break;
      case Op::Curve: cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]); break;
      case Op::Close: cairo_close_path(cr); break;
    }
  }
}

Replay::Replay(CallContext& call, cairo_t* cr, float page_height, float page_width, const Affine& page,
               RasterState& state)
    : call_(call), cr_(cr), h_(page_height), w_(page_width), page_(page), state_(state) {
  // An outer save that the destructor undoes. From here cairo_saves_ is one more than the depth of
  // stack_.
  cairo_save(cr_);
  ++cairo_saves_;
}

Replay::~Replay() {
  // Also undoes each SaveState the commands left open, so their clips do not reach whatever is
  // drawn next on this context.
  while (cairo_saves_ > 0) {
    cairo_restore(cr_);
    --cairo_saves_;
  }
}

namespace {

// Commands after which queued glyphs may still be painted: they change
// neither the pixels, the clip nor the drawing target.
bool keeps_glyphs_queued(const Command& c) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        namespace k = canvas::cmd;
        // SaveState is listed but RestoreState is not: a restore can widen the clip, and queued
        // glyphs must be painted under the clip they were drawn with. A type missing from this
        // list merely causes an earlier flush.
        return std::is_same_v<T, k::DrawString> || std::is_same_v<T, k::DrawGlyphRun> ||
               std::is_same_v<T, k::DrawStringTransformed> || std::is_same_v<T, k::SetFontName> ||
               std::is_same_v<T, k::SetFontSize> || std::is_same_v<T, k::SetFillColor> ||
               std::is_same_v<T, k::SetOpacity> || std::is_same_v<T, k::SetBlendMode> ||
               std::is_same_v<T, k::Translate> || std::is_same_v<T, k::Scale> || std::is_same_v<T, k::Rotate> ||
               std::is_same_v<T, k::ConcatMatrix> || std::is_same_v<T, k::SaveState>;
      },
      c.v);
}

}  // namespace

// Keeps painting order despite the glyph queue: for text followed by a rectangle, the text is
// flushed first and the rectangle then covers it. The last flush paints what is still queued at
// the end.
void Replay::run(std::span<const Command> commands) {
  for (const Command& c : commands) {
    if (!glyphs_.items.empty() && !keeps_glyphs_queued(c)) flush_glyphs();
    dispatch(c);
  }
  flush_glyphs();
}

namespace {

enum PathUse { kFill, kFillEvenOdd, kStroke, kFillStroke, kFillStrokeEvenOdd, kClip, kClipEvenOdd };

// NaN and negative values become 0.
float nonneg(Pt v) {
  const float f = v.to_f32();
  return f > 0.0f ? f : 0.0f;
}

}  // namespace

// A `return` inside the visitor ends only the current command, not the replay.
void Replay::dispatch(const Command& c) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        namespace k = canvas::cmd;
        if constexpr (std::is_same_v<T, k::SaveState>) {
          // The two saves go together: RasterState holds colours, matrix and font, while the clip
          // itself exists only in cairo.
          stack_.push_back(state_);
          cairo_save(cr_);
          ++cairo_saves_;
        } else if constexpr (std::is_same_v<T, k::RestoreState>) {
          // A restore without a matching save is ignored, which also protects the constructor's
          // own cairo_save.
          if (stack_.empty()) return;
          state_ = std::move(stack_.back());
          stack_.pop_back();
          cairo_restore(cr_);
          --cairo_saves_;
        } else if constexpr (std::is_same_v<T, k::Translate>) {
          // The new transform goes on the inner side, so it acts on later coordinates before the
          // existing ones do: Scale 2 followed by Translate 10 shifts by 20.
          state_.ctm = compose(state_.ctm, Affine{1, 0, 0, 1, v.dx.to_f32(), v.dy.to_f32()});
        } else if constexpr (std::is_same_v<T, k::Scale>) {
          state_.ctm = compose(state_.ctm, Affine{v.sx, 0, 0, v.sy, 0, 0});
        } else if constexpr (std::is_same_v<T, k::Rotate>) {
          // Radians; an angle of pi/2 takes (1, 0) to (0, 1).
          const float cs = std::cos(v.angle), sn = std::sin(v.angle);
          state_.ctm = compose(state_.ctm, Affine{cs, sn, -sn, cs, 0, 0});
        } else if constexpr (std::is_same_v<T, k::ConcatMatrix>) {
          state_.ctm = compose(state_.ctm, Affine{v.a, v.b, v.c, v.d, v.e.to_f32(), v.f.to_f32()});
        } else if constexpr (std::is_same_v<T, k::SetFillColor>) {
          state_.fill = v.color;
        } else if constexpr (std::is_same_v<T, k::SetStrokeColor>) {
          state_.stroke = v.color;
        } else if constexpr (std::is_same_v<T, k::SetLineWidth>) {
          // A negative width becomes 0, which stroke_path draws as a one-pixel line.
          state_.line_width = v.width < Pt() ? Pt() : v.width;
        } else if constexpr (std::is_same_v<T, k::SetLineCap>) {
          state_.line_cap = v.cap;
        } else if constexpr (std::is_same_v<T, k::SetLineJoin>) {
          state_.line_join = v.join;
        } else if constexpr (std::is_same_v<T, k::SetMiterLimit>) {
          state_.miter_limit = v.limit < Pt() ? Pt() : v.limit;
        } else if constexpr (std::is_same_v<T, k::SetDash>) {
          state_.dash = v.pattern;
          state_.dash_phase = v.phase;
        } else if constexpr (std::is_same_v<T, k::SetOpacity>) {
          // NaN compares false both ways: it becomes 0.
          state_.fill_opacity = v.fill >= 1.0f ? 1.0f : (v.fill > 0.0f ? v.fill : 0.0f);
          state_.stroke_opacity = v.stroke >= 1.0f ? 1.0f : (v.stroke > 0.0f ? v.stroke : 0.0f);
        } else if constexpr (std::is_same_v<T, k::SetBlendMode>) {
          state_.blend = v.mode;
        } else if constexpr (std::is_same_v<T, k::ApplyBackdropFilter>) {
          backdrop_filter(v);
        } else if constexpr (std::is_same_v<T, k::SetFontName>) {
          state_.font_name = v.name;
        } else if constexpr (std::is_same_v<T, k::SetFontSize>) {
          state_.font_size = v.size;
        } else if constexpr (std::is_same_v<T, k::ClipRect>) {
          float x = v.x.to_f32(), y = v.y.to_f32(), w = v.width.to_f32(), h = v.height.to_f32();
          // A rectangle given with a negative size covers the same area as
          // the PDF operator re takes it to.
          if (w < 0.0f) x += w, w = -w;
          // A y of 100 with height -20 becomes y 80 with height 20.
          if (h < 0.0f) y += h, h = -h;
          // An empty rectangle lets nothing through, so it must hide everything, not leave the
          // clip as it was.
          if (w == 0.0f || h == 0.0f) {
            clip_everything();
            return;
          }
          RasterPath rect;
          const float bottom = h_ - y - h;
          rect.move_to(x, bottom);
          rect.line_to(x + w, bottom);
          rect.line_to(x + w, bottom + h);
          rect.line_to(x, bottom + h);
          rect.close();
          clip_path(&rect, false);
        } else if constexpr (std::is_same_v<T, k::ClipPath>) {
          consume_path(v.evenodd ? kClipEvenOdd : kClip);
        } else if constexpr (std::is_same_v<T, k::ShadingFill>) {
          shading_fill(*v.shading);
        } else if constexpr (std::is_same_v<T, k::MoveTo>) {
          // Only the flip happens here. The transform is read when the path is consumed, so a
          // matrix change between building and painting applies to the whole path.
          path_.move_to(v.x.to_f32(), h_ - v.y.to_f32());
          path_pending_ = true;
        } else if constexpr (std::is_same_v<T, k::LineTo>) {
          path_.line_to(v.x.to_f32(), h_ - v.y.to_f32());
          path_pending_ = true;
        } else if constexpr (std::is_same_v<T, k::CurveTo>) {
          path_.curve_to(v.x1.to_f32(), h_ - v.y1.to_f32(), v.x2.to_f32(), h_ - v.y2.to_f32(), v.x.to_f32(),
                         h_ - v.y.to_f32());
          path_pending_ = true;
        } else if constexpr (std::is_same_v<T, k::ClosePath>) {
          if (path_pending_) path_.close();
        } else if constexpr (std::is_same_v<T, k::Fill>) {
          consume_path(kFill);
        } else if constexpr (std::is_same_v<T, k::FillEvenOdd>) {
          consume_path(kFillEvenOdd);
        } else if constexpr (std::is_same_v<T, k::Stroke>) {
          consume_path(kStroke);
        } else if constexpr (std::is_same_v<T, k::FillStroke>) {
          consume_path(kFillStroke);
        } else if constexpr (std::is_same_v<T, k::FillStrokeEvenOdd>) {
          consume_path(kFillStrokeEvenOdd);
        } else if constexpr (std::is_same_v<T, k::DrawString>) {
          draw_string(v);
        } else if constexpr (std::is_same_v<T, k::DrawStringTransformed>) {
          draw_string_transformed(v);
        } else if constexpr (std::is_same_v<T, k::DrawGlyphRun>) {
          draw_glyph_run(v);
        } else if constexpr (std::is_same_v<T, k::DrawRect>) {
          draw_rect(v);
        } else if constexpr (std::is_same_v<T, k::DrawImage>) {
          draw_image(v);
        } else if constexpr (std::is_same_v<T, k::DefineForm> || std::is_same_v<T, k::DefineIsolatedForm>) {
          // A second definition under the same id replaces the first for the draws that follow.
          call_.forms.insert_or_assign(v.resource_id, stored_form(v));
        } else if constexpr (std::is_same_v<T, k::DrawForm>) {
          draw_form(v);
        } else if constexpr (std::is_same_v<T, k::DrawFilteredForm>) {
          draw_filtered_form(v);
        } else {
          // Meta and marked content draw nothing.
        }
      },
      c.v);
}

// Ends the pending path and fills, strokes or clips with it. Every use consumes the path, so the
// next one starts empty.
void Replay::consume_path(int use) {
  // With no path begun, even a clip command changes nothing; a path that was begun but has no line
  // or curve instead clips everything away below.
  if (!path_pending_) return;
  path_pending_ = false;
  RasterPath path = std::move(path_);
  // Moving leaves the plain members behind, so without this reset has_current and the start point
  // would leak into the next path.
  path_ = RasterPath{};
  const bool clip = use == kClip || use == kClipEvenOdd;
  if (!path.drawable()) {
    // A clip to nothing hides everything, as the PDF's W n does.
    if (clip) clip_everything();
    return;
  }
  switch (use) {
    case kFill: fill_path(path, false); break;
    case kFillEvenOdd: fill_path(path, true); break;
    case kStroke: stroke_path(path); break;
    // Fill first, so the line lies on top. They are two separate paints: at half opacity the fill
    // shows through the inner half of the line.
    case kFillStroke:
      fill_path(path, false);
      stroke_path(path);
      break;
    case kFillStrokeEvenOdd:
      fill_path(path, true);
      stroke_path(path);
      break;
    case kClip: clip_path(&path, false); break;
    case kClipEvenOdd: clip_path(&path, true); break;
    default: break;
  }
}

void Replay::fill_path(const RasterPath& path, bool evenodd) {
  const Affine full = full_transform();
  if (!usable(full)) return;
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  paint(state_.blend, [&] {
    const cairo_matrix_t m = to_cairo(full);
    cairo_set_matrix(cr_, &m);
    cairo_new_path(cr_);
    path.emit(cr_);
    cairo_set_fill_rule(cr_, evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr_, p.r, p.g, p.b, p.a);
    cairo_fill(cr_);
    cairo_identity_matrix(cr_);
  });
}

// Strokes with the pen shaped by the full matrix, except for a zero width, which becomes a line
// one device pixel wide at any scale.
void Replay::stroke_path(const RasterPath& path) {
  const Affine full = full_transform();
  if (!usable(full)) return;
  const FillPaint p = fill_paint(state_.stroke, state_.stroke_opacity, state_.blend);
  const float lw = state_.line_width.to_f32();
  const bool hairline = !(lw > 0.0f);
  const float miter = state_.miter_limit.to_f32();

  std::vector<double> dashes;
  for (Pt d : state_.dash) dashes.push_back(nonneg(d));
  // Doubles an odd pattern so that on and off lengths pair up: 1 2 3 becomes 1 2 3 1 2 3. The
  // count is read before the loop because the loop grows the vector.
  if (dashes.size() % 2 == 1) {
    const std::size_t n = dashes.size();
    for (std::size_t i = 0; i < n; ++i) dashes.push_back(dashes[i]);
  }
  double dash_sum = 0;
  for (double d : dashes) dash_sum += d;
  // cairo refuses an all-zero pattern (and would keep the error): solid.
  if (dashes.size() < 2 || !(dash_sum > 0.0) || !std::isfinite(dash_sum)) dashes.clear();
  double phase = state_.dash_phase.to_f32();
  if (hairline && !dashes.empty()) {
    // The one-pixel line is stroked in device space; its dashes follow.
    const double s = device_scale(full);
    for (double& d : dashes) d *= s;
    phase *= s;
    double sum = 0;
    for (double d : dashes) sum += d;
    // Checked again, since scaling can push the sum to zero or infinity even when the unscaled one
    // was fine.
    if (!(sum > 0.0) || !std::isfinite(sum) || !std::isfinite(phase)) dashes.clear();
  }

  paint(state_.blend, [&] {
    const cairo_matrix_t m = to_cairo(full);
    cairo_set_matrix(cr_, &m);
    cairo_new_path(cr_);
    // cairo keeps added points in device space, so the identity matrix set below for a hairline
    // changes the pen but leaves the path where it is.
    path.emit(cr_);
    if (hairline) {
      // cairo 1.16 has no hairline: one device pixel wide.
      cairo_identity_matrix(cr_);
      cairo_set_line_width(cr_, 1.0);
    } else {
      cairo_set_line_width(cr_, lw);
    }
    cairo_set_line_cap(cr_, state_.line_cap == 1   ? CAIRO_LINE_CAP_ROUND
                            : state_.line_cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, state_.line_join == 1   ? CAIRO_LINE_JOIN_ROUND
                             : state_.line_join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
    // A limit of 0, which NaN also gives, turns every miter join into a bevel.
    cairo_set_miter_limit(cr_, miter > 0.0f ? miter : 0.0);
    if (!dashes.empty()) {
      cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), std::isfinite(phase) ? phase : 0.0);
    } else {
      cairo_set_dash(cr_, nullptr, 0, 0.0);
    }
    cairo_set_source_rgba(cr_, p.r, p.g, p.b, p.a);
    cairo_stroke(cr_);
    // The dash belongs to the context and would otherwise stay for later strokes on it.
    cairo_set_dash(cr_, nullptr, 0, 0.0);
    cairo_identity_matrix(cr_);
  });
}

// Intersects the clip with an empty rectangle. A cairo clip can only shrink, so nothing shows
// until a RestoreState brings back the earlier clip, and the `clipped` flag with it.
void Replay::clip_everything() {
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, 0, 0, 0, 0);
  cairo_clip(cr_);
  state_.clipped = true;
}

void Replay::clip_path(const RasterPath* path, bool evenodd) {
  const Affine full = full_transform();
  // A clip whose matrix cannot be used hides everything; skipping it as fill_path does would let
  // later drawing through unclipped.
  if (!usable(full)) {
    clip_everything();
    return;
  }
  const cairo_matrix_t m = to_cairo(full);
  cairo_set_matrix(cr_, &m);
  cairo_new_path(cr_);
  path->emit(cr_);
  // cairo_clip follows the fill rule too, so it must be set before the call.
  cairo_set_fill_rule(cr_, evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_clip(cr_);
  cairo_identity_matrix(cr_);
  state_.clipped = true;
}

}  // namespace qv::raster::detail
