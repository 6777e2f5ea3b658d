#pragma once
// Colours from token lists and from three-number texts. A translucent colour
// from a token list keeps its alpha (kept_color); a three-number text is
// opaque. Hexadecimal texts are read by parse_hex_color
// (style/values/color.h).

#include <optional>
#include <span>
#include <string_view>

#include "css/token_list.h"
#include "style/record/values.h"

namespace qv::style {

// The first item that decides: the identifiers white and black (transparent
// and currentcolor give none at once; other names are passed over), a hash
// token (its hexadecimal text, valid or not), a "#" delim followed by a
// number or identifier that reads as hexadecimal, a colour item with a fixed
// value, or an rgb()/rgba() function item whose text parse_color accepts.
// None when nothing decides.
std::optional<Color> color_from_tokens(std::span<const css::TokenListItem> items);

// "r, g, b": exactly three comma-separated finite decimal numbers on the
// 0..255 scale (empty pieces are dropped), each divided by 255 without
// clamping; none otherwise.
std::optional<Color> parse_rgb_triple(std::string_view text);

}  // namespace qv::style
