/*
 * Turns a rectangle and its corner radii into canvas commands, as a path left pending or a path
 * that is then clipped, filled or stroked. Written radii go through resolve_corner_radii, then
 * fit_corner_radii, and push_box_path lays down the outline from the fitted values. A box without
 * rounding becomes a single draw_rect or clip_rect instead, and draw_rect leaves no path behind.
 * For that reason the functions that add a clip, fill or stroke test the radii themselves before
 * they call a path builder. Nothing is kept between calls except what the canvas holds.
 */
#include "paint/box_path.h"

#include <algorithm>

#include "paint/detail/arith.h"

namespace qv::paint {

using detail::half;

namespace {

constexpr float kQuarterEllipse = 0.5522848f;

// Distance from a curve's end point to its control point for radius r: a radius of 20 gives about
// 11.046. Horizontal and vertical radii are passed separately, so elliptical corners work too.
Pt kappa(Pt r) { return r.mul_f32(kQuarterEllipse); }

}  // namespace

// One positive value is enough, even if its partner is 0. Such a box still takes the path route,
// where that corner is drawn square.
bool CornerRadii::any_positive() const {
  return top_left_x > Pt() || top_left_y > Pt() || top_right_x > Pt() || top_right_y > Pt() ||
         bottom_right_x > Pt() || bottom_right_y > Pt() || bottom_left_x > Pt() || bottom_left_y > Pt();
}

Pt CornerRadii::smallest() const {
  return std::min({top_left_x, top_left_y, top_right_x, top_right_y, bottom_right_x, bottom_right_y,
                   bottom_left_x, bottom_left_y});
}

CornerRadii fit_corner_radii(Pt width, Pt height, const CornerRadii& radii) {
  CornerRadii r = radii;
  // Negatives go first, before the sums: radii of -5 and 12 on a side of 10 would add up to 7 and
  // hide the overlap.
  for (Pt* v : {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x,
                &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y}) {
    *v = std::max(*v, Pt());
  }
  const Pt top = r.top_left_x.add(r.top_right_x);
  const Pt bottom = r.bottom_right_x.add(r.bottom_left_x);
  const Pt left = r.top_left_y.add(r.bottom_left_y);
  const Pt right = r.top_right_y.add(r.bottom_right_y);
  // Starting at 1 means radii can shrink but never grow to fill a side.
  float f = 1.0f;
  for (const auto& [sum, length] : {std::pair{top, width}, std::pair{bottom, width}, std::pair{left, height},
                                    std::pair{right, height}}) {
    // For a 100 × 40 box with all radii 30, the top needs 60 of 100 but the left needs 60 of 40,
    // so f is 2/3 and every radius becomes 20. The test on sum keeps a side without radii out of
    // the division.
    if (sum > Pt() && length < sum) f = std::min(f, length.to_f32() / sum.to_f32());
  }
  for (Pt* v : {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x,
                &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y}) {
    *v = v->mul_f32(f);
  }
  return r;
}

void push_box_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii) {
  // Fitting happens here, so callers pass their radii unfitted.
  const CornerRadii r = fit_corner_radii(width, height, radii);
  if (!r.any_positive()) {
    canvas.draw_rect(x, y, width, height);
    return;
  }
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  canvas.move_to(x.add(r.top_left_x), y);
  canvas.line_to(right.sub(r.top_right_x), y);
  // With right = 100, y = 0 and both radii 20, the curve runs from (80, 0) to (100, 20) with
  // control points near (91.046, 0) and (100, 8.954).
  if (r.top_right_x > Pt() && r.top_right_y > Pt()) {
    canvas.curve_to(right.sub(r.top_right_x).add(kappa(r.top_right_x)), y, right,
                    y.add(r.top_right_y).sub(kappa(r.top_right_y)), right, y.add(r.top_right_y));
  } else {
    // The top edge stopped top_right_x short of the corner. When only one radius is positive, this
    // line finishes the edge; without it the next line_to would cut the corner off. Both branches
    // emit one command, which keeps the count the same.
    canvas.line_to(right, y);
  }
  canvas.line_to(right, bottom.sub(r.bottom_right_y));
  if (r.bottom_right_x > Pt() && r.bottom_right_y > Pt()) {
    canvas.curve_to(right, bottom.sub(r.bottom_right_y).add(kappa(r.bottom_right_y)),
                    right.sub(r.bottom_right_x).add(kappa(r.bottom_right_x)), bottom, right.sub(r.bottom_right_x),
                    bottom);
  } else {
    canvas.line_to(right, bottom);
  }
  canvas.line_to(x.add(r.bottom_left_x), bottom);
  if (r.bottom_left_x > Pt() && r.bottom_left_y > Pt()) {
    canvas.curve_to(x.add(r.bottom_left_x).sub(kappa(r.bottom_left_x)), bottom, x,
                    bottom.sub(r.bottom_left_y).add(kappa(r.bottom_left_y)), x, bottom.sub(r.bottom_left_y));
  } else {
    canvas.line_to(x, bottom);
  }
  canvas.line_to(x, y.add(r.top_left_y));
  if (r.top_left_x > Pt() && r.top_left_y > Pt()) {
    canvas.curve_to(x, y.add(r.top_left_y).sub(kappa(r.top_left_y)), x.add(r.top_left_x).sub(kappa(r.top_left_x)),
                    y, x.add(r.top_left_x), y);
  } else {
    canvas.line_to(x, y);
  }
  canvas.close_path();
}

void apply_clip_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii) {
  // Must be the same test as in push_box_path: there the unrounded case emits a draw_rect, which
  // would leave clip_path without an outline.
  if (!fit_corner_radii(width, height, radii).any_positive()) {
    canvas.clip_rect(x, y, width, height);
    return;
  }
  push_box_path(canvas, x, y, width, height, radii);
  canvas.clip_path(false);
}

CornerRadii resolve_corner_radii(const RadiusLengths& radii, Pt width, Pt height, Pt font_size,
                                 Pt root_font_size) {
  if (!radii) return {};
  // Index 0 to 3 runs clockwise from the top-left corner; the result interleaves both arrays into
  // the x, y order of CornerRadii.
  const auto h = [&](int i) { return radii->horizontal[i].resolve(width, font_size, root_font_size); };
  const auto v = [&](int i) { return radii->vertical[i].resolve(height, font_size, root_font_size); };
  return CornerRadii{h(0), v(0), h(1), v(1), h(2), v(2), h(3), v(3)};
}

void clip_to_rounded_box(Pt font_size, Pt root_font_size, Canvas& canvas, Pt x, Pt y, Pt width, Pt height,
                         const RadiusLengths& radii) {
  // An unset first horizontal radius counts as absent radii, whatever the other entries hold.
  if (!radii || !radii->horizontal[0].is_set()) {
    canvas.clip_rect(x, y, width, height);
    return;
  }
  apply_clip_path(canvas, x, y, width, height, resolve_corner_radii(radii, width, height, font_size, root_font_size));
}

void push_rounded_rect_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius) {
  if (radius <= Pt()) {
    canvas.draw_rect(x, y, width, height);
    return;
  }
  // A 100 × 30 box with radius 20 gets r = 15, so its left and right edges shrink to nothing and
  // the ends become half circles. A zero-sized box still emits the whole path, with r = 0.
  const Pt r = std::min({half(width), half(height), radius});
  const Pt k = kappa(r);
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  canvas.move_to(x.add(r), y);
  canvas.line_to(right.sub(r), y);
  canvas.curve_to(right.sub(r).add(k), y, right, y.add(r).sub(k), right, y.add(r));
  canvas.line_to(right, bottom.sub(r));
  canvas.curve_to(right, bottom.sub(r).add(k), right.sub(r).add(k), bottom, right.sub(r), bottom);
  canvas.line_to(x.add(r), bottom);
  canvas.curve_to(x.add(r).sub(k), bottom, x, bottom.sub(r).add(k), x, bottom.sub(r));
  canvas.line_to(x, y.add(r));
  canvas.curve_to(x, y.add(r).sub(k), x.add(r).sub(k), y, x.add(r), y);
  canvas.close_path();
}

void clip_rounded_rect(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius) {
  if (radius <= Pt()) {
    canvas.clip_rect(x, y, width, height);
    return;
  }
  push_rounded_rect_path(canvas, x, y, width, height, radius);
  canvas.clip_path(false);
}

void push_rect_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height) {
  const Pt right = x.add(width);
  const Pt bottom = y.add(height);
  canvas.move_to(x, y);
  canvas.line_to(right, y);
  canvas.line_to(right, bottom);
  canvas.line_to(x, bottom);
  canvas.close_path();
}

void stroke_rounded_rect(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius) {
  if (radius > Pt()) {
    push_rounded_rect_path(canvas, x, y, width, height, radius);
  } else {
    // push_rounded_rect_path would answer a zero radius with a draw_rect, leaving nothing for
    // stroke to draw.
    push_rect_path(canvas, x, y, width, height);
  }
  canvas.stroke();
}

void fill_rounded_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii) {
  if (!fit_corner_radii(width, height, radii).any_positive()) {
    canvas.draw_rect(x, y, width, height);
    return;
  }
  push_box_path(canvas, x, y, width, height, radii);
  canvas.fill();
}

}  // namespace qv::paint
