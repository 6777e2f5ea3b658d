/*
 * Paints borders inside a rectangle and outlines around one, mostly as strokes along rounded
 * paths. A stroke lies centred on its path, so the path is moved by half the line width and the
 * radii are shrunk or grown by the same amount to keep the curves parallel. The two-tone styles go
 * from paint_rounded_border through paint_rounded_band, which strokes one path twice under two
 * complementary clips. paint_outline enlarges the box first and then reuses these border painters
 * or strokes directly. Colours are split throughout: alpha goes to a ScopedAlpha and the opaque
 * colour to the canvas.
 */
#include "paint/rounded_border.h"

#include <algorithm>

#include "paint/border.h"
#include "paint/detail/arith.h"

namespace qv::paint {

using detail::floor0;
using detail::half;
using detail::third;
using detail::twice;

namespace {

// Changes all eight radii by the same d. Growing also affects zero radii, so a square corner grown
// by 4 gets radius 4; shrinking stops at 0.
CornerRadii map_radii(const CornerRadii& r, Pt d, bool grow) {
  const auto f = [&](Pt v) { return floor0(grow ? v.add(d) : v.sub(d)); };
  return CornerRadii{f(r.top_left_x),     f(r.top_left_y),     f(r.top_right_x),   f(r.top_right_y),
                     f(r.bottom_right_x), f(r.bottom_right_y), f(r.bottom_left_x), f(r.bottom_left_y)};
}

// The outline of the rectangle with the radii, never a DrawRect, then Stroke.
void stroke_outline(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii) {
  // Without this test push_box_path could answer with a draw_rect, which fills the rectangle and
  // leaves no path for the stroke.
  if (fit_corner_radii(width, height, radii).any_positive()) {
    push_box_path(canvas, x, y, width, height, radii);
  } else {
    push_rect_path(canvas, x, y, width, height);
  }
  canvas.stroke();
}

// A clipped stroke as stroke_clipped_outline, the clip a closed polygon.
void stroke_polygon_clipped(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt line_width, const Color& color,
                            const CornerRadii& radii, const Pt (&poly)[10]) {
  // Only exact zero is caught here; paint_rounded_band has already turned away negative sizes.
  if (width == Pt() || height == Pt()) return;
  // The save must surround the clip. Otherwise the first half's polygon would stay in force and
  // cut away the second half of the band.
  canvas::ScopedSave save(canvas);
  // The polygon is five x, y pairs. It has to be closed and used up as a clip before
  // stroke_outline starts its own path.
  canvas.move_to(poly[0], poly[1]);
  for (int i = 2; i < 10; i += 2) canvas.line_to(poly[i], poly[i + 1]);
  canvas.close_path();
  canvas.clip_path(false);
  const canvas::ScopedAlpha alpha(canvas, color.a);
  canvas.set_stroke_color(color.opaque());
  canvas.set_line_width(line_width);
  apply_border_dash(canvas, border_style::kSolid, line_width);
  stroke_outline(canvas, x, y, width, height, radii);
}

}  // namespace

CornerRadii shrink_corner_radii(const CornerRadii& radii, Pt d) { return map_radii(radii, d, false); }
CornerRadii grow_corner_radii(const CornerRadii& radii, Pt d) { return map_radii(radii, d, true); }

// One stroke running half a border width inside the edge. For a 100 × 60 box with b = 10 and
// radius 20, the path starts at (x + 5, y + 5), measures 90 × 50 and has radius 15, so the ink
// covers exactly the outer 10 points.
void stroke_rounded_border_line(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                                std::uint8_t style, const CornerRadii& radii) {
  if (b <= Pt()) return;
  const Pt h = half(b);
  const Pt w2 = width.sub(b);
  const Pt h2 = height.sub(b);
  // Borders that use up the whole width or height leave no path to stroke, so nothing is emitted.
  if (w2 <= Pt() || h2 <= Pt()) return;
  canvas::ScopedSave save(canvas);
  const canvas::ScopedAlpha alpha(canvas, color.a);
  canvas.set_stroke_color(color.opaque());
  canvas.set_line_width(b);
  apply_border_dash(canvas, style, b);
  stroke_outline(canvas, x.add(h), y.add(h), w2, h2, shrink_corner_radii(radii, h));
}

void stroke_rounded_double_border(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                                  const CornerRadii& radii) {
  if (b <= Pt()) return;
  const Pt t = third(b);
  // A tiny positive border can still have a third that rounds to 0.
  if (t <= Pt()) return;
  canvas::ScopedSave save(canvas);
  const canvas::ScopedAlpha alpha(canvas, color.a);
  canvas.set_stroke_color(color.opaque());
  canvas.set_line_width(t);
  apply_border_dash(canvas, border_style::kSolid, t);
  // Centre lines of the outer and inner strokes. With b = 9 each line is 3 thick and the centres
  // lie at 1.5 and 7.5, covering 0 to 3 and 6 to 9 with a gap of 3 between.
  const Pt g1 = half(t);
  const Pt g2 = b.sub(g1);
  for (const Pt g : {g1, g2}) {
    const Pt two = twice(g);
    const Pt wg = width.sub(two);
    const Pt hg = height.sub(two);
    // Checked per line: in a small box the inner line can vanish while the outer one is still
    // drawn.
    if (wg > Pt() && hg > Pt()) stroke_outline(canvas, x.add(g), y.add(g), wg, hg, shrink_corner_radii(radii, g));
  }
}

// Strokes the complete outline but shows only what falls in the clip rectangle, so one part of a
// border can be painted by itself. The coordinates are those of the stroke's centre line; unlike
// stroke_rounded_border_line, nothing is inset here.
void stroke_clipped_outline(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt line_width, const Color& color,
                            const CornerRadii& radii, Pt clip_x, Pt clip_y, Pt clip_width, Pt clip_height) {
  if (width == Pt() || height == Pt()) return;
  canvas::ScopedSave save(canvas);
  const canvas::ScopedAlpha alpha(canvas, color.a);
  canvas.clip_rect(clip_x, clip_y, clip_width, clip_height);
  canvas.set_stroke_color(color.opaque());
  canvas.set_line_width(line_width);
  apply_border_dash(canvas, border_style::kSolid, line_width);
  stroke_outline(canvas, x, y, width, height, radii);
}

// d is the depth of the band's centre line below the outer edge and e its thickness. c1 colours
// the top and left edges, c2 the bottom and right. The radii belong to the outer rectangle and are
// shrunk here.
void paint_rounded_band(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt d, Pt e, const Color& c1,
                        const Color& c2, const CornerRadii& radii) {
  if (e == Pt()) return;
  const Pt two = twice(d);
  const Pt w2 = width.sub(two);
  const Pt h2 = height.sub(two);
  if (w2 <= Pt() || h2 <= Pt()) return;
  const Pt px = x.add(d);
  const Pt py = y.add(d);
  const CornerRadii r2 = shrink_corner_radii(radii, d);
  // Pushes the polygons' outer corners beyond the box, so that they do not trim the band's outer
  // edge.
  const Pt m = twice(e);
  // The band is split on 45° lines through the outer top-right and
  // bottom-left corners, which meet along the box's middle line: the first
  // polygon holds the top and left edges, the second the bottom and right.
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  // For a 100 × 40 box at the origin k is 20, which puts the inner points at (80, 20) and (20,
  // 20). With e = 4 the outer points (108, -8) and (-8, 48) continue the same 45° lines through
  // the corners (100, 0) and (0, 40).
  const Pt k = std::min(half(width), half(height));
  const Pt inner_tr_x = right.sub(k), inner_tr_y = y.add(k);
  const Pt inner_bl_x = x.add(k), inner_bl_y = bottom.sub(k);
  const Pt x0 = x.sub(m), y0 = y.sub(m), x1 = right.add(m), y1 = bottom.add(m);
  // Both polygons run through the same two inner points, so they share the dividing line and
  // together cover the whole band.
  const Pt top_left[10] = {x0, y0, x1, y0, inner_tr_x, inner_tr_y, inner_bl_x, inner_bl_y, x0, y1};
  const Pt bottom_right[10] = {x1, y0, x1, y1, x0, y1, inner_bl_x, inner_bl_y, inner_tr_x, inner_tr_y};
  stroke_polygon_clipped(canvas, px, py, w2, h2, e, c1, r2, top_left);
  stroke_polygon_clipped(canvas, px, py, w2, h2, e, c2, r2, bottom_right);
}

void paint_rounded_border(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                          std::uint8_t style, const CornerRadii& radii) {
  if (b <= Pt()) return;
  const Color dark = dark_shade(color);
  const Color light = light_shade(color);
  if (style == border_style::kGroove || style == border_style::kRidge) {
    const Pt h1 = half(b);
    // Taking the remainder rather than a second half keeps the sum equal to b after rounding.
    const Pt h2 = floor0(b.sub(h1));
    if (h1 <= Pt() || h2 <= Pt()) return;
    const bool groove = style == border_style::kGroove;
    const Color& a = groove ? dark : light;
    const Color& z = groove ? light : dark;
    // Two bands with swapped colours. For b = 8 their centres lie at 2 and 6, each 4 thick. A
    // groove is dark at the outer top and left and light at the inner top and left; a ridge is the
    // reverse.
    paint_rounded_band(canvas, x, y, width, height, half(h1), h1, a, z, radii);
    paint_rounded_band(canvas, x, y, width, height, h1.add(half(h2)), h2, z, a, radii);
  } else if (style == border_style::kInset || style == border_style::kOutset) {
    const bool inset = style == border_style::kInset;
    paint_rounded_band(canvas, x, y, width, height, half(b), b, inset ? dark : light, inset ? light : dark, radii);
  }
}

// Mind the parameter order: left comes before bottom, unlike in BoxSides. Callers pass a, z, a, z
// to give top and left one colour and right and bottom the other.
void fill_border_sides(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt t, const Color& top,
                       const Color& right, const Color& left, const Color& bottom) {
  if (width == Pt() || height == Pt() || t <= Pt()) return;
  // Each band under its own colour's alpha.
  const auto band = [&](const Color& c, Pt bx, Pt by, Pt bw, Pt bh) {
    const canvas::ScopedAlpha alpha(canvas, c.a);
    canvas.set_fill_color(c.opaque());
    canvas.draw_rect(bx, by, bw, bh);
  };
  // Top and bottom take the full width including the corners, and the sides fill only the height
  // between them. That way a translucent colour is not laid twice on a corner.
  band(top, x, y, width, t);
  band(bottom, x, y.add(height).sub(t), width, t);
  const Pt middle = height.sub(twice(t));
  // With a height of 10 and t = 3 the sides are 4 tall; once 2t reaches the height, no sides are
  // left to draw.
  if (middle > Pt()) {
    band(left, x, y.add(t), t, middle);
    band(right, x.add(width).sub(t), y.add(t), t, middle);
  }
}

void paint_outline(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt w, Pt o, std::uint8_t style,
                   const Color& color, const CornerRadii& radii) {
  // D reaches from the box to the outline's outer edge, d to its centre line: w = 4 and offset o =
  // 2 give D = 6 and d = 4. A negative offset moves the outline inwards, which is why the grown
  // sizes are checked before use.
  const Pt D = o.add(w);
  const Pt d = o.add(half(w));
  const bool has_radii = radii.any_positive();
  // The rectangle grown by e.
  const auto grown_w = [&](Pt e) { return width.add(twice(e)); };
  const auto grown_h = [&](Pt e) { return height.add(twice(e)); };
  switch (style) {
    case border_style::kGroove:
    case border_style::kRidge:
    case border_style::kInset:
    case border_style::kOutset: {
      // The outer rectangle is treated as a box whose border has width w, so the border painters,
      // working inwards, stop at distance o from the original box.
      const Pt x0 = x.sub(D), y0 = y.sub(D), w0 = grown_w(D), h0 = grown_h(D);
      if (w0 <= Pt() || h0 <= Pt()) return;
      if (has_radii) {
        paint_rounded_border(canvas, x0, y0, w0, h0, w, color, style, grow_corner_radii(radii, D));
        return;
      }
      const Color dark = dark_shade(color);
      const Color light = light_shade(color);
      canvas::ScopedSave save(canvas);
      if (style == border_style::kGroove || style == border_style::kRidge) {
        const Pt h1 = half(w);
        const Color& a = style == border_style::kGroove ? dark : light;
        const Color& z = style == border_style::kGroove ? light : dark;
        fill_border_sides(canvas, x0, y0, w0, h0, h1, a, z, a, z);
        const Pt two = twice(h1);
        // The inner ring lies h1 further in, with the colours swapped and the rest of the width.
        fill_border_sides(canvas, x0.add(h1), y0.add(h1), w0.sub(two), h0.sub(two), w.sub(h1), z, a, z, a);
      } else {
        const Color& a = style == border_style::kInset ? dark : light;
        const Color& z = style == border_style::kInset ? light : dark;
        fill_border_sides(canvas, x0, y0, w0, h0, w, a, z, a, z);
      }
      return;
    }
    case border_style::kSolid: {
      if (!has_radii) {
        const canvas::ScopedAlpha alpha(canvas, color.a);
        canvas.set_fill_color(color.opaque());
        // Four filled bars. For a 100 × 50 box with w = 4 and o = 2, the top and bottom bars are
        // 112 wide and include the corners, while the side bars are 54 tall and fit between them.
        // Each pair has its own size check, as a negative offset may collapse only one direction.
        const Pt wout = grown_w(D);
        if (wout > Pt()) {
          canvas.draw_rect(x.sub(D), y.sub(D), wout, w);
          canvas.draw_rect(x.sub(D), y.add(height).add(o), wout, w);
        }
        const Pt hin = height.add(twice(o));
        if (hin > Pt()) {
          canvas.draw_rect(x.sub(D), y.sub(o), w, hin);
          canvas.draw_rect(x.add(width).add(o), y.sub(o), w, hin);
        }
        return;
      }
      const Pt w2 = grown_w(d), h2 = grown_h(d);
      if (w2 <= Pt() || h2 <= Pt()) return;
      canvas::ScopedSave save(canvas);
      const canvas::ScopedAlpha alpha(canvas, color.a);
      canvas.set_dash({}, Pt());
      canvas.set_stroke_color(color.opaque());
      canvas.set_line_width(w);
      stroke_outline(canvas, x.sub(d), y.sub(d), w2, h2, grow_corner_radii(radii, d));
      return;
    }
    case border_style::kDotted:
    case border_style::kDashed: {
      const Pt w2 = grown_w(d), h2 = grown_h(d);
      if (w2 <= Pt() || h2 <= Pt()) return;
      canvas::ScopedSave save(canvas);
      const canvas::ScopedAlpha alpha(canvas, color.a);
      canvas.set_stroke_color(color.opaque());
      canvas.set_line_width(w);
      apply_border_dash(canvas, style, w);
      if (has_radii) {
        stroke_outline(canvas, x.sub(d), y.sub(d), w2, h2, grow_corner_radii(radii, d));
      } else {
        // A box without radii is still stroked with corners of radius d. If a negative offset
        // makes d negative, the limit of 0 leads to the plain rectangle path.
        stroke_rounded_rect(canvas, x.sub(d), y.sub(d), w2, h2, std::max(d, Pt()));
      }
      return;
    }
    case border_style::kDouble: {
      const Pt t = third(w);
      if (t <= Pt()) return;
      canvas::ScopedSave save(canvas);
      const canvas::ScopedAlpha alpha(canvas, color.a);
      canvas.set_stroke_color(color.opaque());
      canvas.set_line_width(t);
      apply_border_dash(canvas, border_style::kSolid, t);
      // With w = 9 and o = 2 each line is 3 thick and the centres lie at 9.5 and 3.5, covering 8
      // to 11 and 2 to 5 from the box.
      const Pt g1 = D.sub(half(t));
      const Pt g2 = o.add(half(t));
      for (const Pt g : {g1, g2}) {
        const Pt wg = grown_w(g), hg = grown_h(g);
        // Skips this line only: with a negative offset the inner line can collapse while the outer
        // one remains.
        if (wg <= Pt() || hg <= Pt()) continue;
        if (has_radii) {
          stroke_outline(canvas, x.sub(g), y.sub(g), wg, hg, grow_corner_radii(radii, g));
        } else {
          stroke_rounded_rect(canvas, x.sub(g), y.sub(g), wg, hg, std::max(g, Pt()));
        }
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace qv::paint
