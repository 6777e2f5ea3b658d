// The three text commands of the replay.
#include <charconv>
#include <cmath>
#include <cstdio>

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

enum class GlyphResult { Drawn, NoOutline, Unusable };

std::string two_decimals(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

void trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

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
  if (!usable(transform)) return GlyphResult::Unusable;
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  cairo_new_path(cr);
  CairoGlyphSink sink(cr, ox, oy, scale);
  GlyphOutline scratch;
  const GlyphOutline& recorded = call.outline_of(face, glyph, scratch);
  recorded.replay(sink);
  const bool outline = recorded.has_outline;
  if (!outline) {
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
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_identity_matrix(cr);
    return GlyphResult::Drawn;
  }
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
  return GlyphResult::Drawn;
}

}  // namespace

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
  auto& by_glyph = outlines[&face];
  if (const auto it = by_glyph.find(glyph); it != by_glyph.end()) return it->second;
  const bool keep = outline_bytes < kMaxRecordedOutlineBytes;
  GlyphOutline& out = keep ? by_glyph[glyph] : scratch;
  RecordingSink recorder(out);
  out.has_outline = face.decompose_outline(glyph, recorder);
  if (keep) outline_bytes += sizeof(GlyphOutline) + out.calls.size() * sizeof(GlyphOutline::Call);
  return out;
}

std::vector<std::pair<float, float>> glyph_run_pens(const font::RasterFace& face, const cmd::DrawGlyphRun& c,
                                                    float size, float origin_x, float origin_y) {
  const float scale = size / units_per_em_or_one(face);
  std::vector<std::pair<float, float>> pens;
  pens.reserve(c.glyph_ids.size());
  float pen_x = origin_x, pen_y = origin_y;
  for (std::size_t i = 0; i < c.glyph_ids.size(); ++i) {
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
      const GlyphResult r = glyph_fill(call_, cr_, *face, g.glyph, g.x, g.y, g.scale, full, p,
                                       [&](auto&& draw) { paint(state_.blend, draw); });
      drawn += r == GlyphResult::Drawn ? 1 : 0;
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
    fallback_reason = draw_with(*bytes, true);
    if (fallback_reason == nullptr) return;
  }
  if (!tracing) return;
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
  const Affine transform = compose(full_transform(), glyph_matrix);

  const auto draw_with = [&](std::span<const std::uint8_t> bytes) -> bool {
    const font::RasterFace* face = call_.face_for(bytes);
    if (face == nullptr) return false;
    const std::vector<GlyphPlacement> placements = shape_text(*face, c.text, size, 0, 0, call_.shape_text);
    std::size_t drawn = 0;
    for (const GlyphPlacement& g : placements) {
      drawn += glyph_fill(call_, cr_, *face, g.glyph, g.x, g.y, g.scale, transform, p,
                          [&](auto&& draw) { paint(state_.blend, draw); }) == GlyphResult::Drawn;
    }
    return drawn > 0;
  };
  if (call_.fonts != nullptr) {
    if (const font::RegisteredFont* f = call_.fonts->get(state_.font_name)) {
      if (draw_with(f->data)) return;
    }
  }
  if (const FontBytes& bytes = call_.fallback_face(state_.font_name)) {
    draw_with(*bytes);
  }
}

void Replay::draw_glyph_run(const cmd::DrawGlyphRun& c) {
  if (c.glyph_ids.empty()) return;
  const bool tracing = raster_text_trace_enabled();
  const float size = font_size_of(state_);
  if (!(size > 0.0f)) return;
  const float ox = c.x.to_f32();
  const float oy = h_ - c.y.to_f32();
  const FillPaint p = fill_paint(state_.fill, state_.fill_opacity, state_.blend);
  const Affine full = full_transform();

  const auto draw_with = [&](std::span<const std::uint8_t> bytes, bool fallback) -> bool {
    const font::RasterFace* face = call_.face_for(bytes);
    if (face == nullptr) return false;
    const float scale = size / units_per_em_or_one(*face);
    const auto pens = glyph_run_pens(*face, c, size, ox, oy);
    std::size_t drawn = 0, blank = 0, missing = 0;
    for (std::size_t i = 0; i < c.glyph_ids.size(); ++i) {
      const std::uint16_t id = c.glyph_ids[i];
      if (id == 0) continue;
      const Affine transform = compose(full, Affine{c.m00, c.m10, c.m01, c.m11, pens[i].first, pens[i].second});
      const GlyphResult r = glyph_fill(call_, cr_, *face, id, 0, 0, scale, transform, p,
                                       [&](auto&& draw) { paint(state_.blend, draw); });
      if (r == GlyphResult::Drawn) {
        ++drawn;
      } else if (r == GlyphResult::NoOutline) {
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
    return blank > 0 && missing == 0;
  };
  if (call_.fonts != nullptr) {
    if (const font::RegisteredFont* f = call_.fonts->get(state_.font_name)) {
      if (draw_with(f->data, false)) return;
    }
  }
  if (const FontBytes& bytes = call_.fallback_face(state_.font_name)) {
    draw_with(*bytes, true);
  }
}

}  // namespace qv::raster::detail
