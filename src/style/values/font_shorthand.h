#pragma once
// The font shorthand and the text writers of the font properties.
//
// A shorthand that holds var() cannot be split before the custom properties
// are known: its writer stores the marker text (kFontShorthandMarker followed
// by the trimmed shorthand, letter case kept) as the raw text of all five
// longhands, and the style resolution strips the marker and reads the rest
// with parse_font_shorthand.
//
// The font writers take the CSS-wide keywords through their readers and set
// no revert-layer flag: revert-layer is written like inherit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/record/declared_style.h"
#include "style/values/font_size.h"

namespace qv::style {

inline constexpr std::string_view kFontShorthandMarker = "__quirevane_font_shorthand__:";

// The parts of one font shorthand. `size` NotSet means the text is no valid
// shorthand (the other parts are then meaningless).
struct FontShorthand {
  FontSizeValue size;
  LineHeightValue line_height = LineHeightValue::normal();
  FontStyleValue style = FontStyleValue::normal();
  FontWeightValue weight{FontWeightValue::Kind::Initial, 0};
  FontFamilyValue family;

  bool is_valid() const { return size.is_set(); }
};

// One token of a shorthand text: its characters (quotes kept) and the byte
// offset where it ends in the text it was cut from.
struct FontShorthandToken {
  std::string text;
  std::size_t end = 0;
  friend bool operator==(const FontShorthandToken&, const FontShorthandToken&) = default;
};

// [ style | weight | small-caps | stretch ]* size [ / line-height ]? family,
// or a CSS-wide keyword or system font alone. Never fails: an invalid text
// gives size NotSet.
FontShorthand parse_font_shorthand(std::string_view text);

// Tokens separated by Unicode white space outside quotes and parentheses.
// Quoted runs (a backslash escapes inside them) and parenthesised runs stay
// inside one token; an unclosed one runs to the end of the text.
std::vector<FontShorthandToken> split_font_shorthand_tokens(std::string_view text);

// caption, icon, menu, message-box, small-caption, status-bar (the text
// already lower-cased).
bool is_system_font_keyword(std::string_view lowered);

// The style and weight of the tokens before the size (normal Normal and
// Initial when none names them); none when one token is neither a style, a
// weight, normal, small-caps nor a stretch keyword.
std::optional<std::pair<FontStyleValue, FontWeightValue>> parse_font_shorthand_prefix(
    const std::vector<FontShorthandToken>& tokens);

// The size token: a plain number (700, 1.5, a bare 0) is never a size;
// anything else through parse_font_size.
FontSizeValue parse_font_shorthand_size(std::string_view token);

// Writers of font declarations given as text.
void apply_font_shorthand_text(DeclaredStyle& d, std::string_view text);
void apply_font_family_text(DeclaredStyle& d, std::string_view text);
void apply_font_size_text(DeclaredStyle& d, std::string_view text);
void apply_line_height_text(DeclaredStyle& d, std::string_view text);
void apply_font_weight_text(DeclaredStyle& d, std::string_view text);
void apply_font_style_text(DeclaredStyle& d, std::string_view text);

}  // namespace qv::style
