#pragma once
// The declared values of the three font properties that select a face:
// weight, style and family.
//
// There is no font-stretch value: the stretch keywords are recognised, and
// dropped, only inside the font shorthand. Nothing is resolved here (bolder,
// lighter and inherit wait for the parent's computed weight).

#include <cstdint>
#include <optional>
#include <string_view>

#include "css/values/font_family.h"
#include "style/record/values.h"

namespace qv::style {

// inherit, unset, revert and revert-layer give Inherit; initial Initial;
// bolder and lighter their kinds; a weight of parse_font_weight_number
// Absolute; anything else (the empty text included) NotSet.
FontWeightValue parse_font_weight(std::string_view text);

// normal 400, bold 700, or an unsigned decimal integer (an optional "+",
// digits only, at most 65535) from 1 to 1000; none otherwise.
std::optional<std::uint16_t> parse_font_weight_number(std::string_view text);

// normal, italic, oblique (14 degrees), or "oblique " (one space) followed
// by an angle, clamped to -90..90 degrees and kept in hundredths; NotSet for
// anything else, the CSS-wide keywords included (font-style keeps no
// inherit state: not set keeps the inherited style).
FontStyleValue parse_font_style(std::string_view text);

// The CSS parser's typed family list: generic families become standard PDF
// font names (serif and ui-serif Times-Roman; monospace and ui-monospace
// Courier; every other generic Helvetica); inherit anywhere gives Inherit;
// initial, unset, default, revert or revert-layer anywhere Initial; a name
// is written back by the CSS serialiser and stripped of surrounding quotes.
// Later duplicates (same bytes) are dropped; no fallback is appended (unlike
// the text reader parse_font_family_value). NotSet when no name is left.
FontFamilyValue font_family_from_css(const css::values::FontFamilyList& list);

}  // namespace qv::style
