#pragma once
// Text shadows are drawn as tinted copies of the text under it: one copy,
// or nine weighted offset copies standing in for a blur (there is no real
// blur, in the output file or in page images). The drawing itself is
// Paragraph::draw_text_shadows.

#include "canvas/geometry.h"
#include "style/record/values.h"

namespace qv::layout {

// A shadow offset or blur in points: Pt, Em (of the font size), Rem (of the
// root font size) and Calc; a percentage has no base here and gives 0, as
// do Auto, Inherit, Initial and NotSet.
canvas::Pt resolve_shadow_length(canvas::Pt font_size, canvas::Pt root_font_size, const style::Length& length);

}  // namespace qv::layout
