#pragma once
// shape(): a clip shape written as a small drawing program.
//
//   shape([evenodd | nonzero] from <position>, <command> [, <command>]*)
//
// Commands: move and line (to <position> | by <dx> <dy>), hline and vline
// (to a keyword or length | by a length), curve (… with <control>
// [/ <control>]), smooth (… [with <control>]), arc (… of <rx> [<ry>]
// [cw|ccw] [small|large] [rotate <angle>]) and close. Keywords in any letter
// case. Coordinates stay unresolved Lengths. Pure function; nothing logged.

#include <optional>
#include <string_view>

#include "style/record/values.h"

namespace qv::style {

using ShapeFunction = ClipPathShape::Shape;

// The first shape() call anywhere in the text; none when there is none or
// any part of it fails (one bad command discards the whole value).
std::optional<ShapeFunction> parse_shape_function(std::string_view text);

}  // namespace qv::style
