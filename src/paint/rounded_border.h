#pragma once
// Uniform borders that follow a box's rounded corners (one width, colour and
// style on all four sides), and the outline painter.
//
// Line styles are strokes along the border's centre line; the shaded
// styles are bands stroked in two colours, the first on the top and left of
// the box, the second on the bottom and right, divided on 45° lines through
// the top-right and bottom-left corners.

#include <cstdint>

#include "canvas/canvas.h"
#include "paint/box_path.h"

namespace qv::paint {

// Each radius minus d, floored at 0.
CornerRadii shrink_corner_radii(const CornerRadii& radii, Pt d);
// Each radius plus d, floored at 0 (zero radii grow too).
CornerRadii grow_corner_radii(const CornerRadii& radii, Pt d);

// Solid, Dotted and Dashed (any other code strokes solid).
void stroke_rounded_border_line(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                                std::uint8_t style, const CornerRadii& radii);
void stroke_rounded_double_border(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                                  const CornerRadii& radii);
// Groove, Ridge, Inset and Outset; nothing for other codes.
void paint_rounded_border(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt b, const Color& color,
                          std::uint8_t style, const CornerRadii& radii);
// One band of width e whose centre line lies d inside the rectangle: c1 on
// the top and left, c2 on the bottom and right.
void paint_rounded_band(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt d, Pt e, const Color& c1,
                        const Color& c2, const CornerRadii& radii);
// The outline of the rectangle (radii unchanged) stroked solid inside a
// clip rectangle, within its own save and restore.
void stroke_clipped_outline(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt line_width, const Color& color,
                            const CornerRadii& radii, Pt clip_x, Pt clip_y, Pt clip_width, Pt clip_height);

// The four bands of a frame of the given thickness inside the rectangle;
// colours in the order top, right, left, bottom.
void fill_border_sides(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt thickness, const Color& top,
                       const Color& right, const Color& left, const Color& bottom);

// A box's outline of width w (> 0) at offset o (may be negative) outside
// the rectangle, in a border style code 0..7, following the radii.
void paint_outline(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt w, Pt o, std::uint8_t style,
                   const Color& color, const CornerRadii& radii);

}  // namespace qv::paint
