#pragma once
// Geometry of a clip-path value: its reference box with that box's radii,
// and the rectangle, circle or ellipse of the basic shapes inside it. Pure;
// page points, y down. Lengths resolve against the reference box (x against
// its width, y against its height), em and rem against the font sizes.

#include <array>

#include "canvas/geometry.h"
#include "paint/box_path.h"
#include "style/record/values.h"

namespace qv::paint {

using style::GeometryBox;
using style::Length;
using style::ShapeRadius;

// Four distances in the order top, right, bottom, left.
using BoxSides = std::array<Pt, 4>;

// What layout knows of the box. border_box_x is margin_box_x plus the left
// margin, border_box_y margin_box_y plus the top margin.
struct BoxMetrics {
  Pt margin_box_x, margin_box_y;
  BoxSides margins{};
  BoxSides border_widths{};
  BoxSides paddings{};
  Pt content_width, content_height;
  Pt border_box_x, border_box_y, border_box_width, border_box_height;
};

struct ShapeRect {
  Pt x, y, width, height;
  friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};
struct ShapeCircle {
  Pt cx, cy, radius;
  friend bool operator==(const ShapeCircle&, const ShapeCircle&) = default;
};
struct ShapeEllipse {
  Pt cx, cy, rx, ry;
  friend bool operator==(const ShapeEllipse&, const ShapeEllipse&) = default;
};

ShapeRect clip_reference_box(GeometryBox box, const BoxMetrics& metrics);
// `radii` are the border box's own (resolved, not fitted).
CornerRadii clip_reference_box_rounded(GeometryBox box, const CornerRadii& radii, const BoxSides& margins,
                                       const BoxSides& border_widths, const BoxSides& paddings);
CornerRadii inset_corner_radii(const CornerRadii& radii, Pt top, Pt right, Pt bottom, Pt left);

ShapeRect clip_inset_shape(Pt font_size, Pt root_font_size, const Length& top, const Length& right,
                           const Length& bottom, const Length& left, const ShapeRect& box);
ShapeCircle clip_circle_shape(Pt font_size, Pt root_font_size, const style::ClipPathShape::Circle& circle,
                              const ShapeRect& box);
// The distance from the centre to the nearest (or farthest) box corner.
Pt circle_radius_keyword(Pt cx, Pt cy, const ShapeRect& box, bool farthest);
ShapeEllipse clip_ellipse_shape(Pt font_size, Pt root_font_size, const style::ClipPathShape::Ellipse& ellipse,
                                const ShapeRect& box);
// One radius on one axis with centre c, box start s and size n.
Pt ellipse_radius_keyword(Pt font_size, Pt root_font_size, const ShapeRadius& radius, Pt c, Pt s, Pt n);
ShapeRect clip_xywh_shape(Pt font_size, Pt root_font_size, const Length& x, const Length& y, const Length& width,
                          const Length& height, const ShapeRect& box);
// Edges measured from the box's top or left edge; auto is the box's edge.
ShapeRect clip_rect_shape(Pt font_size, Pt root_font_size, const Length& top, const Length& right,
                          const Length& bottom, const Length& left, const ShapeRect& box);

}  // namespace qv::paint
