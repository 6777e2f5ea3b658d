/*
 * Draws one side of a rectangular border as a straight band just inside that edge.
 * paint_border_edge looks up the side's width, drops what cannot be drawn, puts the colour's alpha
 * on the canvas for the whole call and hands an opaque colour to the routine for the style. Solid,
 * inset and outset fill one band, double and grooved styles fill two, and dotted and dashed stroke
 * a line down the middle of the band. The caller paints each side with a separate call.
 */
#include "paint/border.h"

#include <algorithm>
#include <vector>

#include "paint/detail/arith.h"

namespace qv::paint {

using detail::floor0;
using detail::half;
using detail::third;
using detail::twice;

namespace {

constexpr float kShadeMix = 0.45f;

// A channel of 0.6 becomes 0.33 toward 0 and 0.78 toward 1. Black cannot get darker, but its light
// shade is 0.45.
float mix_toward(float c, float target) { return c + (target - c) * kShadeMix; }

struct Band {
  Pt x, y, w, h;
};

// The band of width b along a side.
Band side_band(BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b) {
  // Bands run the full length of the edge, corners included, so neighbouring sides share a corner
  // square and, with opaque colours, the one painted later shows there.
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  switch (side) {
    case BorderSide::Top: return {x, y, width, b};
    case BorderSide::Right: return {right.sub(b), y, b, height};
    case BorderSide::Bottom: return {x, bottom.sub(b), width, b};
    case BorderSide::Left: break;
  }
  return {x, y, b, height};
}

bool top_or_left(BorderSide side) { return side == BorderSide::Top || side == BorderSide::Left; }

void stroke_edge_line(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b,
                      const Color& color, std::uint8_t style) {
  // Keeps the stroke colour, width, cap and dash set here from reaching later strokes.
  canvas::ScopedSave save(canvas);
  canvas.set_stroke_color(color);
  canvas.set_line_width(b);
  apply_border_dash(canvas, style, b);
  // A stroke spreads evenly to both sides of its path, so the path is moved inward by half the
  // width: a top line with b = 4 runs at y + 2 and covers y to y + 4.
  const Pt h = half(b);
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  switch (side) {
    case BorderSide::Top:
      canvas.move_to(x, y.add(h));
      canvas.line_to(right, y.add(h));
      break;
    case BorderSide::Right:
      canvas.move_to(right.sub(h), y);
      canvas.line_to(right.sub(h), bottom);
      break;
    case BorderSide::Bottom:
      canvas.move_to(x, bottom.sub(h));
      canvas.line_to(right, bottom.sub(h));
      break;
    case BorderSide::Left:
      canvas.move_to(x.add(h), y);
      canvas.line_to(x.add(h), bottom);
      break;
  }
  canvas.stroke();
}

void paint_double_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b,
                       const Color& color) {
  // Width 6 gives two lines of 2 with a gap of 2: t = 2, and the second line starts at g = 4. A
  // width so thin that its third comes to zero draws nothing.
  const Pt t = third(b);
  if (t <= Pt()) return;
  const Pt g = floor0(b.sub(t));
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  canvas.set_fill_color(color);
  switch (side) {
    case BorderSide::Top:
      canvas.draw_rect(x, y, width, t);
      canvas.draw_rect(x, y.add(g), width, t);
      break;
    case BorderSide::Right:
      // Right and bottom measure back from the far edge, so the pair ends exactly on it.
      canvas.draw_rect(right.sub(b), y, t, height);
      canvas.draw_rect(right.sub(t), y, t, height);
      break;
    case BorderSide::Bottom:
      canvas.draw_rect(x, bottom.sub(b), width, t);
      canvas.draw_rect(x, bottom.sub(t), width, t);
      break;
    case BorderSide::Left:
      canvas.draw_rect(x, y, t, height);
      canvas.draw_rect(x.add(g), y, t, height);
      break;
  }
}

void paint_grooved_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b,
                        const Color& color, bool ridge) {
  const Pt h1 = half(b);
  // Taken as the remainder, not a second half, so that the two bands together still measure b if
  // halving rounds.
  const Pt h2 = floor0(b.sub(h1));
  if (h1 <= Pt() || h2 <= Pt()) return;
  const Color dark = dark_shade(color);
  const Color light = light_shade(color);
  // Groove: top and left sides dark outside; the other sides and ridge swap.
  const bool dark_outer = top_or_left(side) != ridge;
  // Outer is the band on the rectangle's edge, inner the one toward the middle. A top groove gives
  // true != false, dark outside; a bottom ridge gives false != true, dark outside as well.
  const Color& outer = dark_outer ? dark : light;
  const Color& inner = dark_outer ? light : dark;
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  Band o, i;
  switch (side) {
    case BorderSide::Top:
      o = {x, y, width, h1};
      i = {x, y.add(h1), width, h2};
      break;
    case BorderSide::Right:
      // With right = 100, h1 = 3 and h2 = 2, the outer band covers 97 to 100 and the inner 95 to
      // 97.
      o = {right.sub(h1), y, h1, height};
      i = {right.sub(h1).sub(h2), y, h2, height};
      break;
    case BorderSide::Bottom:
      o = {x, bottom.sub(h1), width, h1};
      i = {x, bottom.sub(h1).sub(h2), width, h2};
      break;
    case BorderSide::Left:
      o = {x, y, h1, height};
      i = {x.add(h1), y, h2, height};
      break;
  }
  canvas.set_fill_color(outer);
  canvas.draw_rect(o.x, o.y, o.w, o.h);
  canvas.set_fill_color(inner);
  canvas.draw_rect(i.x, i.y, i.w, i.h);
}

}  // namespace

Color dark_shade(const Color& c) {
  // Only the colour channels are mixed; alpha passes through unchanged, here and in light_shade.
  return Color{mix_toward(c.r, 0.0f), mix_toward(c.g, 0.0f), mix_toward(c.b, 0.0f), c.a};
}

Color light_shade(const Color& c) {
  return Color{mix_toward(c.r, 1.0f), mix_toward(c.g, 1.0f), mix_toward(c.b, 1.0f), c.a};
}

void fill_border_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b,
                      const Color& color) {
  const Band band = side_band(side, x, y, width, height, b);
  // The alpha goes through the canvas and the fill colour is made opaque, so the colour carries no
  // alpha of its own.
  const canvas::ScopedAlpha alpha(canvas, color.a);
  canvas.set_fill_color(color.opaque());
  canvas.draw_rect(band.x, band.y, band.w, band.h);
}

void paint_border_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height,
                       const SideWidths& widths, const Color& tinted, std::uint8_t style) {
  // The enum values match the order of the widths, and the mask keeps the index within the four
  // entries whatever value is cast to BorderSide.
  const Pt b = widths[static_cast<std::size_t>(side) & 3];
  // Returns before the alpha scope opens, so a skipped side leaves the canvas untouched.
  if (b <= Pt() || style > border_style::kOutset) return;
  const canvas::ScopedAlpha alpha(canvas, tinted.a);
  const Color color = tinted.opaque();
  switch (style) {
    case border_style::kSolid:
      fill_border_edge(canvas, side, x, y, width, height, b, color);
      break;
    case border_style::kInset:
    case border_style::kOutset: {
      // Inset darkens top and left, outset darkens right and bottom: for an outset bottom side,
      // false == false gives dark.
      const bool dark = top_or_left(side) == (style == border_style::kInset);
      fill_border_edge(canvas, side, x, y, width, height, b, dark ? dark_shade(color) : light_shade(color));
      break;
    }
    case border_style::kDotted:
    case border_style::kDashed:
      stroke_edge_line(canvas, side, x, y, width, height, b, color, style);
      break;
    case border_style::kDouble:
      paint_double_edge(canvas, side, x, y, width, height, b, color);
      break;
    case border_style::kGroove:
    case border_style::kRidge:
      paint_grooved_edge(canvas, side, x, y, width, height, b, color, style == border_style::kRidge);
      break;
    default:
      break;  // no other code reaches the painter
  }
}

void apply_border_dash(Canvas& canvas, std::uint8_t style, Pt w) {
  const float wf = w.to_f32();
  if (style == border_style::kDotted) {
    // Round caps turn a very short dash into a dot about w across. For w = 4 the dash is 0.04 and
    // the gap 8, leaving about 4 clear between dots.
    canvas.set_line_cap(1);
    // A dot is never a zero-length dash.
    const Pt on = std::max(Pt::from_f32(wf * 0.01f), Pt::from_milli(10));
    canvas.set_dash({on, twice(w)}, Pt());
  } else if (style == border_style::kDashed) {
    // Projecting caps add half of w at each end, so the dash looks 4w long and the gap w: for w =
    // 2, a dash of 6 and a gap of 4 show as 8 and 2.
    canvas.set_line_cap(2);
    canvas.set_dash({Pt::from_f32(wf * 3.0f), twice(w)}, Pt());
  } else {
    // Clears any earlier cap and dash, so the next line is solid.
    canvas.set_line_cap(0);
    canvas.set_dash({}, Pt());
  }
}

}  // namespace qv::paint
