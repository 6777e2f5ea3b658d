#pragma once
// The text-decoration properties and the text-decoration shorthand: parsers,
// text writers, part writers, token writers and field setters, and the two
// setters of the declared text-shadow field.
//
// Codes are the record's: TextDecorationLine with its state in the underline
// byte (2 inherit, 3 initial, 4 not set); style 0..4 with 5, 6, 7;
// DecorationThickness and UnderlineOffset tags (length kinds, then their own
// keywords and states); TextUnderlinePosition placement 0..2 with 3, 4, 5.
// Named thicknesses are stored as points.
//
// Raw texts keep the author's text (trimmed, letter case kept).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// --- Parsers -----------------------------------------------------------------

// Words underline, overline, line-through (other words passed over, at
// least one of the three needed); none anywhere gives no lines at all.
std::optional<TextDecorationLine> parse_text_decoration_line(std::string_view text);
// solid, double, dotted, dashed, wavy: the style code.
std::optional<std::uint8_t> parse_text_decoration_style(std::string_view text);
// auto, from-font, hairline 0.5pt, thin 0.75pt, medium 2.25pt, thick 3.75pt,
// a length or percentage of zero or more, or any calc().
std::optional<DecorationThickness> parse_text_decoration_thickness(std::string_view text);
// auto, or a length, percentage or calc() of either sign.
std::optional<UnderlineOffset> parse_text_underline_offset(std::string_view text);
// auto alone, or at most one of from-font and under with at most one of
// left and right, in either order.
std::optional<TextUnderlinePosition> parse_text_underline_position(std::string_view text);

// --- Setters -----------------------------------------------------------------
// Value setters store the value, drop the raw text and clear the flag; text
// setters leave the value not set, replace the raw text and clear the flag.

void set_text_decoration_color(DeclaredStyle& d, StyleColor c);
void set_text_decoration_color_text(DeclaredStyle& d, std::string text);
void set_text_decoration_thickness(DeclaredStyle& d, DecorationThickness v);
void set_text_decoration_thickness_text(DeclaredStyle& d, std::string text);
void set_text_underline_offset(DeclaredStyle& d, UnderlineOffset v);
void set_text_underline_offset_text(DeclaredStyle& d, std::string text);
void set_text_underline_position(DeclaredStyle& d, std::uint8_t placement, std::uint8_t side);
void set_text_underline_position_text(DeclaredStyle& d, std::string text);
void set_text_shadow(DeclaredStyle& d, std::vector<ShadowSpec> shadows);
void set_text_shadow_text(DeclaredStyle& d, std::string text);

// --- Text writers ------------------------------------------------------------
// Each returns whether it used the value.

// inherit; initial, unset, revert Initial; revert-layer the marker of
// set_revert_layer_a; currentcolor; a colour (blended over white); a text
// holding var() or color-mix() that is no colour as the raw text.
bool apply_text_decoration_color_text(DeclaredStyle& d, std::string_view text);
// unset and revert give Initial; a text holding var() is kept.
bool apply_text_decoration_thickness_text(DeclaredStyle& d, std::string_view text);
// unset and revert give Initial; no raw text (a var() text is not used).
bool apply_text_decoration_style_text(DeclaredStyle& d, std::string_view text);
// unset and revert inherit; a text holding var() is kept.
bool apply_text_underline_offset_text(DeclaredStyle& d, std::string_view text);
bool apply_text_underline_position_text(DeclaredStyle& d, std::string_view text);

// --- Part writers of the shorthand -------------------------------------------
// The shorthand text split at ASCII white space; the first piece the text
// writer uses ends the search. True when one was used.

bool apply_text_decoration_color_part(DeclaredStyle& d, std::string_view text);
bool apply_text_decoration_thickness_part(DeclaredStyle& d, std::string_view text);
bool apply_text_decoration_style_part(DeclaredStyle& d, std::string_view text);

// --- Token writers (first identifier only) -----------------------------------

// none no lines; inherit; initial, unset, revert Initial; revert-layer not
// set with the flag; otherwise the identifier as a line keyword.
void apply_text_decoration_line_token(const css::TokenList& tokens, DeclaredStyle& d);
// inherit; initial, unset, revert and revert-layer Initial (flag cleared);
// currentcolor. True when used.
bool apply_text_decoration_color_token(const css::TokenList& tokens, DeclaredStyle& d);
// text-decoration-thickness: the CSS-wide keywords only. True when used.
bool apply_wide_keyword_token_c(const css::TokenList& tokens, DeclaredStyle& d);
bool apply_text_decoration_style_token(const css::TokenList& tokens, DeclaredStyle& d);

// --- The shorthand -----------------------------------------------------------
// Lines when the text names them (else the line field stays); then colour,
// thickness and style, each from its part writer or reset to current
// colour, Initial and Initial. The token form tries each field's token
// writer on `tokens` before the reset; `text` is the list written back.

void apply_text_decoration_text(DeclaredStyle& d, std::string_view text);
void apply_text_decoration_tokens(DeclaredStyle& d, const css::TokenList& tokens, std::string_view text);

}  // namespace qv::style
