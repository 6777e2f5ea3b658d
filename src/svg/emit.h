#pragma once
// Replays an SVG drawing as draw commands. Coordinates are final; emission
// adds the offset, picks the paint operator and keeps the canvas's state in
// step (colours, width, cap and join only on change). It never appends a
// transform command.

#include <vector>

#include "canvas/canvas.h"
#include "svg/records.h"

namespace qv::svg {

void emit_svg_commands(const std::vector<SvgItem>& items, canvas::Canvas& canvas, canvas::Pt x, canvas::Pt y);

// One command per segment, nothing else.
void emit_svg_path_commands(canvas::Canvas& canvas, const std::vector<SvgPathSegment>& segments, canvas::Pt x,
                            canvas::Pt y);

}  // namespace qv::svg
