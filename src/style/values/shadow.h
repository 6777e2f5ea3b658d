#pragma once
// box-shadow and text-shadow lists, and the text-shadow writer.
//
// One grammar for both: per comma-separated entry, lengths, an optional
// colour and (box shadows only) inset or outset, in any order. Nothing is
// resolved: lengths stay relative, and a colour given as currentcolor, given
// not at all, or holding var() is kept as the entry's colour text (a var()
// text as written, letter case kept) with opaque black as placeholder.

#include <optional>
#include <string_view>
#include <vector>

#include "style/record/declared_style.h"

namespace qv::style {

using ShadowList = std::vector<ShadowSpec>;

// none gives the empty list; none for an invalid text. 2 to 4 lengths per
// entry (x, y, blur, spread), a negative blur refused, percentages refused.
std::optional<ShadowList> parse_box_shadow_list(std::string_view text);
// The same with 2 or 3 lengths and no inset or outset keyword.
std::optional<ShadowList> parse_text_shadow_list(std::string_view text);

// inherit, unset, revert Inherit; initial Initial; revert-layer not set with
// the flag; a list; a text holding var() as the raw text (as written);
// anything else changes nothing.
void apply_text_shadow_text(DeclaredStyle& d, std::string_view text);

}  // namespace qv::style
