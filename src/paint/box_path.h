#pragma once
// Outlines of rectangles with rounded corners, and clips to them.
//
// Every outline starts on the top edge right of the top-left corner and runs
// clockwise on the page (y down); each rounded corner is one cubic curve
// whose control points lie 0.5522848 × the radius from its end points. The
// clip operations append only the clip: the caller brackets the clipped
// drawing with its own save and restore.

#include <optional>

#include "canvas/canvas.h"
#include "style/record/values.h"

namespace qv::paint {

using canvas::Canvas;
using canvas::Color;
using canvas::Pt;

// The eight radii of a box in points: horizontal then vertical radius of
// the top-left, top-right, bottom-right and bottom-left corners. A corner
// is round only when both its radii are positive.
struct CornerRadii {
  Pt top_left_x, top_left_y, top_right_x, top_right_y;
  Pt bottom_right_x, bottom_right_y, bottom_left_x, bottom_left_y;

  static CornerRadii uniform(Pt r) { return {r, r, r, r, r, r, r, r}; }
  bool any_positive() const;
  // The smallest of the eight values.
  Pt smallest() const;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// Radii as written in a style (absent: no rounding).
using RadiusLengths = std::optional<style::CornerRadii>;

// Negative radii raised to 0, then all eight scaled by one factor so that
// no side's two radii overlap; every value passes through single precision.
CornerRadii fit_corner_radii(Pt width, Pt height, const CornerRadii& radii);

// One DrawRect when no fitted radius is positive, else ten path commands
// ending in ClosePath.
void push_box_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii);

// ClipRect when no fitted radius is positive, else the outline and a
// non-zero ClipPath.
void apply_clip_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii);

// The written radii resolved against the rectangle (horizontal against the
// width, vertical against the height, em and rem against the font sizes),
// then clipped as apply_clip_path does; absent radii give a ClipRect.
void clip_to_rounded_box(Pt font_size, Pt root_font_size, Canvas& canvas, Pt x, Pt y, Pt width, Pt height,
                         const RadiusLengths& radii);

// The written radii resolved against a box of that size.
CornerRadii resolve_corner_radii(const RadiusLengths& radii, Pt width, Pt height, Pt font_size,
                                 Pt root_font_size);

// A rectangle with one circular radius on all corners: a DrawRect for a
// radius not above 0, else ten path commands ending in ClosePath (the
// radius clamped to half of each side).
void push_rounded_rect_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius);

// The clip form of push_rounded_rect_path: a ClipRect when the radius is
// not positive (a zero-sized one clips everything away), else the outline
// and a non-zero ClipPath. A DrawRect never stands in for a clip path.
void clip_rounded_rect(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius);

// A closed outline and Stroke: the rounded rectangle, or the plain
// rectangle as a four-edge path when the radius is not positive.
void stroke_rounded_rect(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt radius);

// push_box_path and Fill; when the outline is the DrawRect, that already
// filled it and no Fill follows (there is no path to fill).
void fill_rounded_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const CornerRadii& radii);

// The plain rectangle as a closed four-edge path (never a DrawRect).
void push_rect_path(Canvas& canvas, Pt x, Pt y, Pt width, Pt height);

}  // namespace qv::paint
