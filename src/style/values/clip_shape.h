#pragma once
// The clip-path property: the basic shapes inset(), circle(), ellipse(),
// xywh(), rect(), polygon() and path(), the shape() drawing language, an
// optional reference box, and the keywords none, inherit, initial and unset.
//
// Lengths stay unresolved (the box painter resolves them against the
// reference box); only path() becomes geometry here, its SVG user units read
// as CSS pixels. Text around a shape function is ignored. Pure functions;
// nothing is logged. An unreadable text gives ClipPathValue kind kNotSet, and
// the caller then keeps what it had.

#include <string_view>

#include "style/record/values.h"

namespace qv::style {

// The declared clip-path of a text; kind kNotSet when the text is no valid
// clip-path (url() references included).
ClipPathValue parse_clip_path(std::string_view text);

// Whether the known-loss reporter may count the text as understood:
// "revert-layer", or anything parse_clip_path reads.
bool clip_path_value_supported(std::string_view text);

}  // namespace qv::style
