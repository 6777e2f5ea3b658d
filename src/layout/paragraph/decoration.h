#pragma once
// Text decoration lines (underline, overline, line-through): where each line
// of a stretch of text lies, how thick it is, and how each of the five line
// styles is stroked. Paragraphs, their shadow copies and table cells all
// draw their decorations through here; no glyph is drawn.

#include <cstdint>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "style/record/text_style.h"

namespace qv::layout {

// A solid straight line from (x, y) to (x + width, y): butt cap, solid
// dash, line width max(thickness, 0), then line_segment.
void stroke_segment(canvas::Canvas& canvas, canvas::Pt x, canvas::Pt y, canvas::Pt width,
                    canvas::Pt thickness);
// MoveTo, LineTo and Stroke with whatever stroke state the canvas has.
void line_segment(canvas::Canvas& canvas, canvas::Pt x, canvas::Pt y, canvas::Pt width);

// One decoration line centred on y, in a text-decoration-style code (0 solid,
// 1 double, 2 dotted, 3 dashed, 4 wavy; other codes draw solid). Leaves the
// dash solid and the cap butt. A wavy line draws only its waves that can
// show on the canvas page (one wavelength of margin each side), so a very
// long line costs no more than a page-wide one.
void draw_text_decoration_line(canvas::Canvas& canvas, std::uint8_t style, canvas::Pt x, canvas::Pt y,
                               canvas::Pt width, canvas::Pt thickness);

// The decorations of one stretch of text whose line top is y (the baseline
// lies one font size lower), from x over width, in a saved state with the
// style's decoration colour. `registry` may be null (default geometry);
// with it, the metrics of the style's primary font place the lines.
// Appends nothing when width is not positive or no line is on.
void draw_text_decorations(canvas::Canvas& canvas, const style::TextStyle& style,
                           const font::FontRegistry* registry, canvas::Pt x, canvas::Pt y,
                           canvas::Pt width);

}  // namespace qv::layout
