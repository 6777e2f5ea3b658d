#pragma once
// The table path of text measurement on its own: widths and kerning from a
// font's Latin-1 tables, no parsing.

#include <string_view>

#include "canvas/geometry.h"
#include "font/font_metrics.h"

namespace qv::font {

// Sum of the table widths (missing_width outside U+0020..U+00FF) plus the
// kerning of adjacent pairs, scaled by the size; 0 for an empty text or a
// sum that is not positive.
canvas::Pt table_text_width(const FontMetrics& metrics, canvas::Pt size, std::string_view text);

}  // namespace qv::font
