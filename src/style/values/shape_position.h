#pragma once
// Positions inside the reference box of a clip shape: the centre of circle()
// and ellipse(), and the points of shape(). A position is an unresolved
// (x, y) pair of Lengths, 0% the left (top) edge and 100% the right (bottom)
// edge; keywords become percentages and an offset from the far edge becomes
// 100% minus the offset. The box painter resolves them against the box.
//
// Pure functions; nothing is logged. A position that cannot be read is
// absent (a single coordinate is Length::NotSet) and the caller fails the
// shape that holds it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/record/values.h"

namespace qv::style {

// x, then y.
using ShapePoint = std::pair<Length, Length>;

// The words of a shape's argument text: pieces between top-level white
// space (parentheses hold together), trimmed, none empty.
std::vector<std::string> shape_words(std::string_view text);

// A position of one, two or four words (see the .cpp for the forms); none
// for any other count or a word that does not fit its place. A word that is
// both horizontal and vertical ("start", "end") is taken as horizontal.
std::optional<ShapePoint> parse_shape_point(std::span<const std::string> words);

// One coordinate: a length as written, else a keyword of its axis (left,
// center, right and the logical forms; top, center, bottom likewise);
// Length::NotSet otherwise.
Length parse_horizontal_position(std::string_view word);
Length parse_vertical_position(std::string_view word);

}  // namespace qv::style
