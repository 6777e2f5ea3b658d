/*
 * Computes clip shapes as plain numbers and draws nothing. clip_reference_box picks a rectangle
 * out of the layout metrics and clip_reference_box_rounded gives the radii that go with it; the
 * shape functions take such a rectangle as `box` and place an inset, circle, ellipse or
 * edge-defined rectangle relative to it. Sizes and radii are kept from going below 0, while
 * positions may fall outside the box. Adjusted radii are not fitted to the sides here;
 * push_box_path does that when it draws them.
 */
#include "paint/clip_geometry.h"

#include <algorithm>
#include <cmath>

#include "paint/detail/arith.h"

namespace qv::paint {

using detail::floor0;
using detail::half;

namespace {

// Unsigned distance, so that a centre lying outside the box still yields usable side distances.
Pt abs_diff(Pt a, Pt b) {
  const Pt d = a.sub(b);
  return d < Pt() ? Pt().sub(d) : d;
}

// Indexes into BoxSides; the values have to follow its top, right, bottom, left order.
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

}  // namespace

// Works from the border box outwards by adding margins, or inwards by subtracting borders. With a
// border box 100 wide and 5 point borders, the half-border box starts 2.5 in and is 95 wide, and
// the padding box starts 5 in and is 90 wide. The content box takes its size straight from layout
// and derives only its position.
ShapeRect clip_reference_box(GeometryBox box, const BoxMetrics& m) {
  const BoxSides& b = m.border_widths;
  ShapeRect r;
  switch (box) {
    case GeometryBox::MarginBox:
      r = {m.margin_box_x, m.margin_box_y, m.border_box_width.add(m.margins[kLeft]).add(m.margins[kRight]),
           m.border_box_height.add(m.margins[kTop]).add(m.margins[kBottom])};
      break;
    case GeometryBox::BorderBox:
      r = {m.border_box_x, m.border_box_y, m.border_box_width, m.border_box_height};
      break;
    case GeometryBox::HalfBorderBox:
      r = {m.border_box_x.add(half(b[kLeft])), m.border_box_y.add(half(b[kTop])),
           m.border_box_width.sub(half(b[kLeft].add(b[kRight]))),
           m.border_box_height.sub(half(b[kTop].add(b[kBottom])))};
      break;
    case GeometryBox::PaddingBox:
      r = {m.border_box_x.add(b[kLeft]), m.border_box_y.add(b[kTop]),
           m.border_box_width.sub(b[kLeft]).sub(b[kRight]), m.border_box_height.sub(b[kTop]).sub(b[kBottom])};
      break;
    case GeometryBox::ContentBox:
      r = {m.border_box_x.add(b[kLeft]).add(m.paddings[kLeft]), m.border_box_y.add(b[kTop]).add(m.paddings[kTop]),
           m.content_width, m.content_height};
      break;
  }
  // Borders wider than the box, or large negative margins, would give a negative size. Only the
  // size is corrected; the position stays as computed.
  r.width = floor0(r.width);
  r.height = floor0(r.height);
  return r;
}

// Horizontal radii lose the left or right distance, vertical radii the top or bottom one. Behind a
// 5 point edge a radius of 12 becomes 7 and a radius of 4 becomes 0, which makes that corner
// square.
CornerRadii inset_corner_radii(const CornerRadii& r, Pt top, Pt right, Pt bottom, Pt left) {
  return CornerRadii{floor0(r.top_left_x.sub(left)),      floor0(r.top_left_y.sub(top)),
                     floor0(r.top_right_x.sub(right)),    floor0(r.top_right_y.sub(top)),
                     floor0(r.bottom_right_x.sub(right)), floor0(r.bottom_right_y.sub(bottom)),
                     floor0(r.bottom_left_x.sub(left)),   floor0(r.bottom_left_y.sub(bottom))};
}

CornerRadii clip_reference_box_rounded(GeometryBox box, const CornerRadii& r, const BoxSides& margins,
                                       const BoxSides& b, const BoxSides& p) {
  switch (box) {
    case GeometryBox::MarginBox: {
      const BoxSides& mg = margins;
      // The mirror of inset_corner_radii: each radius grows by the margin it faces. Margins can be
      // negative, hence the floor at 0.
      return CornerRadii{floor0(r.top_left_x.add(mg[kLeft])),      floor0(r.top_left_y.add(mg[kTop])),
                         floor0(r.top_right_x.add(mg[kRight])),    floor0(r.top_right_y.add(mg[kTop])),
                         floor0(r.bottom_right_x.add(mg[kRight])), floor0(r.bottom_right_y.add(mg[kBottom])),
                         floor0(r.bottom_left_x.add(mg[kLeft])),   floor0(r.bottom_left_y.add(mg[kBottom]))};
    }
    case GeometryBox::BorderBox:
      return r;
    case GeometryBox::HalfBorderBox:
      return inset_corner_radii(r, half(b[kTop]), half(b[kRight]), half(b[kBottom]), half(b[kLeft]));
    case GeometryBox::PaddingBox:
      return inset_corner_radii(r, b[kTop], b[kRight], b[kBottom], b[kLeft]);
    case GeometryBox::ContentBox:
      return inset_corner_radii(r, b[kTop].add(p[kTop]), b[kRight].add(p[kRight]), b[kBottom].add(p[kBottom]),
                                b[kLeft].add(p[kLeft]));
  }
  return r;
}

ShapeRect clip_inset_shape(Pt fs, Pt rfs, const Length& top, const Length& right, const Length& bottom,
                           const Length& left, const ShapeRect& box) {
  // Each inset is limited on its own to the range from 0 to the side length, so a negative inset
  // counts as 0.
  const auto clamp_to = [](Pt v, Pt side) { return std::min(floor0(v), side); };
  const Pt t = clamp_to(top.resolve(box.height, fs, rfs), box.height);
  const Pt b = clamp_to(bottom.resolve(box.height, fs, rfs), box.height);
  const Pt r = clamp_to(right.resolve(box.width, fs, rfs), box.width);
  const Pt l = clamp_to(left.resolve(box.width, fs, rfs), box.width);
  // Opposite insets can still add up to more than the side: 70 from the left and 60 from the right
  // of a 100 wide box would give -30, and the floor turns that into an empty rectangle at x + 70.
  return {box.x.add(l), box.y.add(t), floor0(box.width.sub(l).sub(r)), floor0(box.height.sub(t).sub(b))};
}

// With the centre at (30, 40) in a 100 × 100 box at the origin, the nearest corner is (0, 0) at
// distance 50 and the farthest is (100, 100) at about 92.195.
Pt circle_radius_keyword(Pt cx, Pt cy, const ShapeRect& box, bool farthest) {
  const Pt right = box.x.add(box.width);
  const Pt bottom = box.y.add(box.height);
  const Pt corners[4][2] = {{box.x, box.y}, {right, box.y}, {right, bottom}, {box.x, bottom}};
  Pt best;
  for (int i = 0; i < 4; ++i) {
    const float dx = corners[i][0].sub(cx).to_f32();
    const float dy = corners[i][1].sub(cy).to_f32();
    const Pt d = Pt::from_f32(std::sqrt(dx * dx + dy * dy));
    // The first corner always seeds best; otherwise the nearest search would compare against a
    // starting value that is no distance at all.
    if (i == 0 || (farthest ? d > best : d < best)) best = d;
  }
  return best;
}

ShapeCircle clip_circle_shape(Pt fs, Pt rfs, const style::ClipPathShape::Circle& c, const ShapeRect& box) {
  const Pt cx = box.x.add(c.center_x.resolve(box.width, fs, rfs));
  const Pt cy = box.y.add(c.center_y.resolve(box.height, fs, rfs));
  // Distances to the left, right, top and bottom edges.
  const Pt sides[4] = {abs_diff(cx, box.x), abs_diff(box.x.add(box.width), cx), abs_diff(cy, box.y),
                       abs_diff(box.y.add(box.height), cy)};
  Pt radius;
  switch (c.radius.tag) {
    case ShapeRadius::kClosestSide:
      radius = std::min({sides[0], sides[1], sides[2], sides[3]});
      break;
    case ShapeRadius::kFarthestSide:
      radius = std::max({sides[0], sides[1], sides[2], sides[3]});
      break;
    case ShapeRadius::kClosestCorner:
      radius = circle_radius_keyword(cx, cy, box, false);
      break;
    case ShapeRadius::kFarthestCorner:
      radius = circle_radius_keyword(cx, cy, box, true);
      break;
    default:
      // A pure percentage refers to the box diagonal divided by √2, which equals the side for a
      // square. For a 300 × 400 box that is 500 / 1.4142 ≈ 353.55, so a stored fraction of 0.1
      // gives about 35.36. Lengths of other kinds resolve against the width.
      if (c.radius.is_length() && c.radius.length.kind == Length::Kind::Percent) {
        const float w = box.width.to_f32();
        const float h = box.height.to_f32();
        const float diag = std::sqrt(w * w + h * h) / 1.4142135f;
        radius = Pt::from_f32(c.radius.length.mix.percent * diag);
      } else if (c.radius.is_length()) {
        radius = c.radius.length.resolve(box.width, fs, rfs);
      }
      break;
  }
  return {cx, cy, floor0(radius)};
}

// Called once per axis by clip_ellipse_shape. near_d is the distance to the start edge and far_d
// to the end edge, so either can be the smaller: start 0, size 100 and centre 70 give 70 and 30.
// Since only one axis is visible here, the corner keywords yield the same values as the side
// keywords.
Pt ellipse_radius_keyword(Pt fs, Pt rfs, const ShapeRadius& radius, Pt c, Pt s, Pt n) {
  const Pt near_d = abs_diff(c, s);
  const Pt far_d = abs_diff(s.add(n), c);
  switch (radius.tag) {
    case ShapeRadius::kClosestSide:
    case ShapeRadius::kClosestCorner:
      return std::min(near_d, far_d);
    case ShapeRadius::kFarthestSide:
    case ShapeRadius::kFarthestCorner:
      return std::max(near_d, far_d);
    default:
      return radius.is_length() ? radius.length.resolve(n, fs, rfs) : Pt();
  }
}

ShapeEllipse clip_ellipse_shape(Pt fs, Pt rfs, const style::ClipPathShape::Ellipse& e, const ShapeRect& box) {
  const Pt cx = box.x.add(e.center_x.resolve(box.width, fs, rfs));
  const Pt cy = box.y.add(e.center_y.resolve(box.height, fs, rfs));
  return {cx, cy, floor0(ellipse_radius_keyword(fs, rfs, e.radius_x, cx, box.x, box.width)),
          floor0(ellipse_radius_keyword(fs, rfs, e.radius_y, cy, box.y, box.height))};
}

ShapeRect clip_xywh_shape(Pt fs, Pt rfs, const Length& x, const Length& y, const Length& width,
                          const Length& height, const ShapeRect& box) {
  // The offset may be negative and move the rectangle out of the box; only the sizes are floored.
  return {box.x.add(x.resolve(box.width, fs, rfs)), box.y.add(y.resolve(box.height, fs, rfs)),
          floor0(width.resolve(box.width, fs, rfs)), floor0(height.resolve(box.height, fs, rfs))};
}

ShapeRect clip_rect_shape(Pt fs, Pt rfs, const Length& top, const Length& right, const Length& bottom,
                          const Length& left, const ShapeRect& box) {
  const auto is_auto = [](const Length& l) { return l.kind == Length::Kind::Auto; };
  const Pt t = is_auto(top) ? Pt() : top.resolve(box.height, fs, rfs);
  // Right and bottom are positions counted from the left and top edges, unlike in
  // clip_inset_shape, where they count inwards from the opposite side. They are not limited to the
  // box.
  Pt r = is_auto(right) ? box.width : right.resolve(box.width, fs, rfs);
  Pt b = is_auto(bottom) ? box.height : bottom.resolve(box.height, fs, rfs);
  const Pt l = is_auto(left) ? Pt() : left.resolve(box.width, fs, rfs);
  // Crossed edges collapse instead of swapping: left 60 with right 40 moves right to 60 and gives
  // width 0. This also keeps the sizes below from going negative.
  r = std::max(r, l);
  b = std::max(b, t);
  return {box.x.add(l), box.y.add(t), r.sub(l), b.sub(t)};
}

}  // namespace qv::paint
