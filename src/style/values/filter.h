#pragma once
// Compositing values: filter and backdrop-filter chains (folded into one
// PaintFilterSpec), mix-blend-mode, isolation, opacity, and the two
// backdrop-root flags that will-change and mask set.
//
// A filter text is folded as it is read: saturate(), brightness() and
// contrast() multiply, grayscale() multiplies into saturate, sepia() and
// invert() combine their amounts, hue-rotate() angles and blur() radii add
// up, and drop-shadow() entries stay in text order. Every number must be
// finite, and so must every folded amount: a value that overflows is
// unreadable as a whole, so that no NaN or infinity reaches a graphics
// state. Em and rem lengths are read against the font sizes given; the
// writers use 12 pt and keep the text, which the style resolution reads
// again with the element's own sizes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "style/record/declared_style.h"
#include "style/record/values.h"

namespace qv::style {

// none gives the identity filter; an empty or unreadable text gives none.
std::optional<PaintFilterSpec> parse_filter_list(std::string_view text, Pt font_size, Pt root_font_size);

// Pt as it is, em and rem against the sizes (a non-finite product 0 pt),
// calc() without a percentage part resolved; none for anything else.
std::optional<Pt> filter_length_to_pt(const Length& length, Pt font_size, Pt root_font_size);

// The argument text of drop-shadow(): two or three lengths (the third a
// blur radius, not negative) and at most one colour; without a colour, or
// with currentcolor, the shadow takes the element's text colour.
std::optional<FilterDropShadowSpec> parse_drop_shadow(std::string_view text, Pt font_size, Pt root_font_size);

// revert-layer, or a text parse_filter_list reads (12 pt font sizes).
bool filter_value_supported(std::string_view text);

// filter and backdrop-filter: the parsed filter (12 pt font sizes) and the
// trimmed text, letter case kept; an unreadable text changes nothing.
void apply_filter_text(DeclaredStyle& d, std::string_view text);
void apply_backdrop_filter_text(DeclaredStyle& d, std::string_view text);

// will-change: auto gives 0; a comma list gives 1 when one item names a
// property that makes a backdrop root, else 0. An empty item, a var() text
// or an empty text changes nothing.
void apply_will_change_text(DeclaredStyle& d, std::string_view text);
// mask and mask-image: none, auto, unset, revert and initial give 0; a
// layer list gives 1 when a layer is an image (not none). An empty item, a
// var() text or an empty text changes nothing.
void apply_mask_text(DeclaredStyle& d, std::string_view text);

// A BlendMode code 0..17, or 18 for anything else (CSS-wide keywords too).
inline constexpr std::uint8_t kBlendModeNotSet = 18;
std::uint8_t parse_blend_mode(std::string_view text);

// auto, isolate, inherit, the initial group; NotSet for any other text.
IsolationValue parse_isolation(std::string_view text);

// inherit; the initial group; an alpha value (a number or a percentage,
// clamped to 0..1; "none" is 1); NotSet for any other text, "nan" and
// "inf" included.
OpacityValue classify_opacity_value(std::string_view text);

}  // namespace qv::style
