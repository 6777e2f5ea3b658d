#pragma once
// Helpers of paragraph drawing (Paragraph::draw): alignment offsets, the
// word widths of inter-word justification, and what drawn lines read as
// (shared with table cells and inline rows).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "layout/paragraph/line_layout.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {

// Paragraph::measure_text of each word, in order.
std::vector<canvas::Pt> collect_word_widths(const std::vector<std::string_view>& words,
                                            const Paragraph& paragraph);

// What each line reads as in text extraction, where that differs from its
// glyphs: a word broken at soft hyphens reads whole from its first line and
// as nothing from the lines it goes on on (a word whose rest lies beyond
// these lines reads as far as they hold it, without the hyphen); a line
// wider than `width` reads as its text from where it starts, so that
// readers that keep only what lies on the page still get all of it. A
// line's text ends with `hyphen` where a soft hyphen broke it (an empty
// `hyphen`: nothing is taken off).
std::vector<std::optional<std::string>> replaced_line_texts(std::span<const TextLine> lines, canvas::Pt width,
                                                            std::string_view hyphen, bool rtl);

}  // namespace qv::layout
