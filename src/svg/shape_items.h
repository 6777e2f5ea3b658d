#pragma once
// The last step for every drawable shape: decide whether it paints, map it
// into box points, scale the stroke to the transform and resolve a gradient
// fill into a Shading over the shape's bounding box.

#include <optional>
#include <vector>

#include "svg/clip.h"
#include "svg/records.h"

namespace qv::svg {

// Appends one SvgShapeItem, or nothing when the shape paints nothing (no
// fill colour, no fill reference and no visible stroke) or has no segments.
// Coordinates are rounded to thousandths of a point; non-finite ones become 0.
void push_svg_shape(std::vector<SvgItem>& items, std::vector<SvgPathSegment> segments, const SvgStyle& style,
                    const SvgTransform& transform, const SvgGradientMap& gradients, std::optional<SvgClip> clip);

// x rounded to the nearest thousandth through Pt (non-finite gives 0).
float round_to_milli(float x);

}  // namespace qv::svg
