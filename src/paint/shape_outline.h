#pragma once
// Outlines of the ellipse(), polygon(), path() and shape() clip-path forms
// as path commands on the canvas; they never fill, stroke or clip. The
// caller follows them with its ClipPath (for polygon(), path() and shape()
// only when they return true).

#include <span>
#include <utility>

#include "canvas/canvas.h"
#include "style/record/values.h"

namespace qv::paint {

using canvas::Canvas;
using canvas::Pt;

// MoveTo at the rightmost point, four quarter curves through the lowest,
// leftmost and highest points, ClosePath.
void push_ellipse_path(Canvas& canvas, Pt cx, Pt cy, Pt rx, Pt ry);

// A closed polygon through the points resolved in the box; false (and
// nothing appended) for no points.
bool push_polygon_path(Pt font_size, Pt root_font_size, Canvas& canvas,
                       std::span<const std::pair<style::Length, style::Length>> points, Pt box_x, Pt box_y,
                       Pt box_width, Pt box_height);

// The stored segments shifted by the box corner; false for no segments. A
// list that does not start with a move begins at the box corner.
bool push_path_data(Canvas& canvas, std::span<const style::ClipPathSegment> segments, Pt box_x, Pt box_y);

// A shape() value walked once; false for an empty command list.
bool push_shape_path(const style::ClipPathShape::Shape& shape, Pt font_size, Pt root_font_size, Canvas& canvas,
                     Pt box_x, Pt box_y, Pt box_width, Pt box_height);

struct BoxPoint {
  Pt x, y;
  friend bool operator==(const BoxPoint&, const BoxPoint&) = default;
};

// A control point resolved in the box and measured from its anchor (the
// command's start, its end, or the box origin).
BoxPoint resolve_control_point(const style::Length& x, const style::Length& y, style::ControlPoint::Anchor anchor,
                               BoxPoint start, BoxPoint end, Pt box_width, Pt box_height, Pt font_size,
                               Pt root_font_size);

}  // namespace qv::paint
