#pragma once
// CSS-like texts of clip-path shapes and of the separate inset record, as
// the computed-style dump prints them. The reference box is not part of
// these texts (the dump adds it). Numbers and lengths use the forms of
// style/resolve/text_forms.h. Nothing here fails or keeps state.

#include <string>

#include "style/record/values.h"

namespace qv::style {

// The shape text: inset(...), circle(...), ellipse(...), xywh(...),
// rect(...), polygon(...), path(...), shape(...); empty for BoxOnly.
void append_clip_path(std::string& out, const ClipPathShape& shape);
std::string fmt_clip_path(const ClipPathShape& shape);

// The body of an inset: the four lengths, never shortened, then
// " round " and the (shortened) corner radii when rounded.
void append_inset(std::string& out, const InsetRect& rect);
std::string fmt_inset(const InsetRect& rect);

// A length text or closest-side, farthest-side, closest-corner,
// farthest-corner.
std::string fmt_shape_radius(const ShapeRadius& radius);

// "x y", then " from end" or " from origin" by the anchor.
std::string fmt_control_point(const Length& x, const Length& y, ControlPoint::Anchor anchor);

}  // namespace qv::style
