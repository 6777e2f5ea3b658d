#pragma once
// CSS colours: the colour text reader with its own lenient fast paths
// (hexadecimal, black, white, transparent, rgb(), rgba(), hsl(), hsla(),
// hwb()), the conversion of the CSS parser's typed colours into Rgba and
// StyleColor, the CSS-wide keyword writers of the colour fields, and the
// component and angle readers that other value readers share.
//
// Every number read here must be finite, and channels are clamped to 0..1,
// so no NaN reaches a colour. Nothing here logs or fails loudly.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "css/token_list.h"
#include "css/values/color.h"
#include "style/record/declared_style.h"

namespace qv::style {

// One colour text; none when it is no colour (currentcolor and texts
// holding var() included). "transparent" is white with alpha 0.
std::optional<Rgba> parse_color(std::string_view text);

// "#rgb", "#rrggbb", or the same without "#": channels byte / 255. No alpha
// forms; any other length or a non-hexadecimal digit gives none.
std::optional<Color> parse_hex_color(std::string_view text);

// The whole colour text (starting "hsl(" / "hsla(" or "hwb(", any case).
std::optional<Rgba> parse_hsl_color(std::string_view text);
std::optional<Rgba> parse_hwb_color(std::string_view text);

// Component readers, each clamped to 0..1: a channel ("none" 0, n% / 100,
// n / 255), an alpha ("none" 1, n% / 100, n), and a saturation-like value
// ("none" 0, n% / 100, n / 100).
std::optional<float> parse_rgb_channel(std::string_view text);
std::optional<float> parse_alpha(std::string_view text);
std::optional<float> parse_number_or_percent(std::string_view text);
// A hue in degrees, not normalised: "none" 0, an angle with a unit, or a
// plain number of degrees.
std::optional<float> parse_hue(std::string_view text);
// An angle with a unit (deg, turn, grad, rad) in degrees; a bare number is
// none.
std::optional<float> parse_gradient_angle(std::string_view text);

// The text before and after the first "/" outside parentheses and square
// brackets, each trimmed; none without one or with an empty side.
std::optional<std::pair<std::string, std::string>> split_color_args(std::string_view text);

Color hsl_to_rgb(float hue_degrees, float saturation, float lightness);
Color hwb_to_rgb(float hue_degrees, float whiteness, float blackness);

// A typed colour as a style colour: currentcolor kept as such, a colour
// without a fixed value NotSet, any other with its alpha (as kept_color).
StyleColor color_from_css(const css::values::CssColor& color);
// A typed colour with its alpha, channels clamped; none without a fixed value.
std::optional<Rgba> color_from_css_rgba(const css::values::CssColor& color);

// A translucent colour over white: c × a + (1 − a) when a < 1.
Color blend_over_white(const Rgba& c);
// The colour as a style keeps it, painted later with its alpha: channels as
// given, the alpha limited to 1 (and not below 0, NaN as 1).
Color kept_color(const Rgba& c);

// The CSS-wide keywords and currentcolor of an unparsed colour declaration
// (its first identifier token): (a) color, where unset, revert and
// revert-layer inherit; (b) the background colour and (c) border colours
// (side code of BoxSide), where they give Initial. Each store clears the
// field's pending text and flag; other identifiers change nothing.
void apply_color_keyword_tokens_a(const css::TokenList& tokens, DeclaredStyle& d);
void apply_color_keyword_tokens_b(const css::TokenList& tokens, DeclaredStyle& d);
void apply_color_keyword_tokens_c(const css::TokenList& tokens, DeclaredStyle& d, BoxSide side);

// Stores a border colour: first the whole-border colour (and its pending
// text) is moved into every physical side that holds none; then side 0 sets
// the whole-border colour and the four physical sides, sides 1..8 their own
// side; each stored side's pending text is dropped and its flag cleared.
void set_box_side(DeclaredStyle& d, BoxSide side, StyleColor color);

}  // namespace qv::style
