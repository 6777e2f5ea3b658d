/*
 * Replays a list of SVG items as canvas commands, shifted to the point (x, y). Images become one
 * command each; shapes go through emit_shape, which sets the clip, the stroke settings and
 * opacity, and then paints. A plain fill and its stroke share one path, while a gradient fill
 * needs the path once as a clip and again for the stroke. Saves and restores are paired within a
 * shape, so a clip never reaches the next item.
 */
#include "svg/emit.h"

#include <algorithm>
#include <cmath>

#include "svg/values.h"

namespace qv::svg {

namespace {

using canvas::Pt;
namespace cmd = canvas::cmd;

Pt length(float v) { return Pt::from_f32(v); }  // non-finite gives 0
Pt at(Pt offset, float c) { return offset.add(Pt::from_f32(c)); }

// A pattern PDF accepts: at most kMaxDashEntries entries, none negative,
// and a positive sum. Anything else is drawn solid.
cmd::SetDash dash_command(const SvgStyle& s) {
  cmd::SetDash d;
  if (s.dash_array.empty() || s.dash_array.size() > kMaxDashEntries) return d;
  std::int64_t sum = 0;
  for (float v : s.dash_array) {
    const Pt p = length(v);
    if (p.raw() < 0) return {};
    // Signs and sum are checked on the converted lengths rather than the floats, so a pattern that
    // converts to all zeros is drawn solid.
    sum += p.to_milli();
    d.pattern.push_back(p);
  }
  if (sum <= 0) return {};
  d.phase = length(s.dash_offset);
  return d;
}

// Needs s.stroke to be set; both callers test it, directly or through stroke_visible.
void stroke_state(canvas::Canvas& c, const SvgStyle& s) {
  c.set_stroke_color(s.stroke->opaque());
  Pt w = length(s.stroke_width);
  if (w.raw() < 0) w = Pt();
  c.set_line_width(w);
  c.set_line_cap(s.line_cap);
  c.set_line_join(s.line_join);
}

void emit_shape(canvas::Canvas& c, const SvgShapeItem& item, Pt x, Pt y) {
  const SvgStyle& s = item.style;
  const bool fill = s.fill.has_value();
  const bool stroke_visible = s.stroke.has_value() && s.stroke_width > 0.0f;
  const bool shading = s.fill_shading.has_value();
  if (!fill && !shading && !stroke_visible) return;
  // A path without segments has no current point to paint or clip with.
  if (item.path.empty()) return;
  // An empty clip outline counts as no clip at all.
  const bool clipped = item.clip.has_value() && !item.clip->empty();
  if (clipped) {
    c.save_state();
    emit_svg_path_commands(c, *item.clip, x, y);
    c.append(cmd::ClipPath{item.clip_evenodd});
  }
  if (stroke_visible) {
    Pt limit = length(s.miter_limit);
    if (limit.raw() < 0) limit = Pt();
    c.append(cmd::SetMiterLimit{limit});
    // Sent for solid strokes too, so that a dash pattern left by an earlier shape does not carry
    // over.
    c.append(dash_command(s));
  }
  // NaN is handled apart because std::clamp would pass it through.
  const auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  // A paint's own alpha multiplies its opacity; the colours are set opaque.
  const float fill_alpha = fill && !shading && s.fill->translucent() ? s.fill->a : 1.0f;
  const float stroke_alpha = s.stroke && s.stroke->translucent() ? s.stroke->a : 1.0f;
  // A fill with alpha 0.5 and fill-opacity 0.5 is painted at 0.25. With a gradient the plain fill
  // colour's alpha is left out, as that colour is not painted.
  c.append(cmd::SetOpacity{clamp01(s.fill_opacity * fill_alpha), clamp01(s.stroke_opacity * stroke_alpha)});
  if (!shading) {
    if (fill) c.set_fill_color(s.fill->opaque());
    if (s.stroke) stroke_state(c, s);
    emit_svg_path_commands(c, item.path, x, y);
    if (fill && stroke_visible) {
      c.append(s.fill_evenodd ? canvas::Command(cmd::FillStrokeEvenOdd{}) : canvas::Command(cmd::FillStroke{}));
    } else if (fill) {
      c.append(s.fill_evenodd ? canvas::Command(cmd::FillEvenOdd{}) : canvas::Command(cmd::Fill{}));
    } else {
      // Without a fill the stroke must be visible, or the function would have returned at the top.
      c.append(cmd::Stroke{});
    }
  } else {
    // Copied because the item is const and its gradient points must move by the same offset as the
    // path.
    canvas::Shading sh = *s.fill_shading;
    const float ox = x.to_f32(), oy = y.to_f32();
    // Both end points (axial) or both centres (radial); radii unchanged.
    std::visit([&](auto& g) { g.x0 += ox, g.y0 += oy, g.x1 += ox, g.y1 += oy; }, sh.v);
    c.save_state();
    emit_svg_path_commands(c, item.path, x, y);
    c.append(cmd::ClipPath{s.fill_evenodd});
    c.append(cmd::ShadingFill{std::move(sh)});
    // Lifts the outline clip before stroking; otherwise the outer half of the stroke would be cut
    // away.
    c.restore_state();
    if (stroke_visible) {
      stroke_state(c, s);
      emit_svg_path_commands(c, item.path, x, y);
      c.append(cmd::Stroke{});
    }
  }
  if (clipped) c.restore_state();
}

}  // namespace

void emit_svg_path_commands(canvas::Canvas& c, const std::vector<SvgPathSegment>& segments, Pt x, Pt y) {
  for (const SvgPathSegment& s : segments) {
    // Coordinates sit in p as x, y pairs: one pair for a move or line, three for a curve, none for
    // a close.
    switch (s.kind) {
      case SvgSegmentKind::MoveTo:
        c.append(cmd::MoveTo{at(x, s.p[0]), at(y, s.p[1])});
        break;
      case SvgSegmentKind::LineTo:
        c.append(cmd::LineTo{at(x, s.p[0]), at(y, s.p[1])});
        break;
      case SvgSegmentKind::CurveTo:
        c.append(cmd::CurveTo{at(x, s.p[0]), at(y, s.p[1]), at(x, s.p[2]), at(y, s.p[3]), at(x, s.p[4]),
                              at(y, s.p[5])});
        break;
      case SvgSegmentKind::ClosePath:
        c.append(cmd::ClosePath{});
        break;
    }
  }
}

void emit_svg_commands(const std::vector<SvgItem>& items, canvas::Canvas& c, Pt x, Pt y) {
  for (const SvgItem& item : items) {
    if (const auto* img = std::get_if<SvgImageItem>(&item)) {
      // The position takes the offset; width and height are sizes and do not.
      c.append(cmd::DrawImage{at(x, img->x), at(y, img->y), length(img->width), length(img->height), img->href});
    } else {
      emit_shape(c, std::get<SvgShapeItem>(item), x, y);
    }
  }
}

}  // namespace qv::svg
