#pragma once
// Helpers of paragraph drawing (Paragraph::draw): alignment offsets and the
// word widths of inter-word justification.

#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {

// Paragraph::measure_text of each word, in order.
std::vector<canvas::Pt> collect_word_widths(const std::vector<std::string_view>& words,
                                            const Paragraph& paragraph);

}  // namespace qv::layout
