#pragma once
// Border and outline line styles from token lists, and border radii from
// text.
//
// Border style codes are the record's (LineStyle 0..7, 8 none, 9 hidden,
// 10 nothing found). Outline styles share codes 0..8 and read "auto" as
// solid; there is no hidden outline, and 9 means nothing found. A result of
// "nothing found" tells the caller to store nothing.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "css/token_list.h"
#include "style/record/values.h"

namespace qv::style {

namespace outline_style_code {
inline constexpr std::uint8_t kNone = 8;
inline constexpr std::uint8_t kNotFound = 9;
}  // namespace outline_style_code

// The first identifier token that names a border style (ASCII case
// ignored); other tokens and other identifiers are passed over, so the
// style can stand among a width and a colour. 10 when none does.
std::uint8_t parse_border_style(std::span<const css::TokenListItem> tokens);
// One border-style keyword (any case); kNotSet for anything else.
std::uint8_t parse_border_style_word(std::string_view word);
// The same walk with the outline keywords ("auto" and "solid" 0 .. "none"
// 8; "hidden" is passed over); 9 when none is found.
std::uint8_t parse_outline_style(std::span<const css::TokenListItem> tokens);

// One to four radii in corner order (top-left, top-right, bottom-right,
// bottom-left), expanded as CSS four-value lists are. Negative lengths,
// percentages, em and rem are refused (calc() is taken whatever its sign).
// Unreadable: Length::NotSet in the first corner.
LengthQuad parse_corner_radii(std::string_view text);

// border-radius: horizontal radii, optionally "/" and vertical radii (a
// copy of the horizontal ones when absent). Unreadable: NotSet in
// horizontal[0], which the record reads as "not set".
CornerRadii parse_border_radius(std::string_view text);

// The same with each radius read by `read` instead of parse_length (a
// reader that also folds lengths only the element can, against its font
// and page).
using RadiusReader = std::function<Length(std::string_view)>;
CornerRadii parse_border_radius(std::string_view text, const RadiusReader& read);

// Whether parse_border_radius refuses the text only because some of its
// radii are lengths only the element can fold (calc(1ex + 5vw)): read with
// those standing as 0, it is a border-radius.
bool radius_needs_element_bases(std::string_view text);

}  // namespace qv::style
