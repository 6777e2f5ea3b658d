#pragma once
// Shorthand carriers: the font, text-wrap and white-space shorthands that
// held var() leave a marker followed by their value text in each of their
// longhands' pending texts. The resolvers here read the whole shorthand
// again once the custom properties are known; each longhand keeps its part.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "style/record/computed_style.h"
#include "style/values/box_sides.h"
#include "style/values/font_shorthand.h"
#include "style/values/text_keywords.h"
#include "style/resolve/var_refs.h"

namespace qv::style {

inline constexpr int kFontCarrierDepthLimit = 16;
inline constexpr int kKeywordDepthLimit = 12;

// Whether the (trimmed) text begins with the marker, byte for byte.
bool has_font_carrier_marker(std::string_view text);
bool has_text_wrap_carrier_marker(std::string_view text);
bool has_white_space_carrier_marker(std::string_view text);

// The font shorthand of a carrier's value text (the part after the
// marker); none when it does not resolve to a valid shorthand. Depth limit
// 16 and the context's visited list against cycles.
std::optional<FontShorthand> resolve_font_shorthand_carrier(VarContext& ctx, std::string_view text, int depth);

// (text-wrap-mode, text-wrap-style) of a text-wrap carrier, with or without
// its marker; depth limit 12.
std::optional<std::pair<TextWrapMode, TextWrapStyle>> resolve_text_wrap_carrier(VarContext& ctx,
                                                                                  std::string_view text,
                                                                                  int depth);

// (white-space, text-wrap-mode) of a white-space carrier, with or without
// its marker; the CSS-wide keywords keep the style's current pair, initial
// gives (Normal, Wrap); depth limit 12.
std::optional<std::pair<WhiteSpace, TextWrapMode>> resolve_white_space_carrier(VarContext& ctx,
                                                                                std::string_view text,
                                                                                int depth);

bool has_box_sides_carrier_marker(std::string_view text);

// One side's part of a box shorthand carrier (kBoxSidesMarker): the value's
// references substituted, then the value read as if written out (one to
// four parts in top, right, bottom, left order; one or two for a pair; the
// longhand's part of a border shorthand for the form 'b'). None when the
// text is no carrier, a reference does not resolve, the context is
// exhausted or the parts do not fit the form.
struct BoxSidesPart {
  std::string text;
  BoxSidesKind kind = BoxSidesKind::Length;
};
std::optional<BoxSidesPart> resolve_box_sides_carrier(const ComputedStyle& style, std::string_view text);

// Fresh-context forms.
std::optional<FontShorthand> resolve_font_shorthand_carrier(const ComputedStyle& style, std::string_view text);
std::optional<std::pair<TextWrapMode, TextWrapStyle>> resolve_text_wrap_carrier(const ComputedStyle& style,
                                                                                  std::string_view text,
                                                                                  int depth = 0);
std::optional<std::pair<WhiteSpace, TextWrapMode>> resolve_white_space_carrier(const ComputedStyle& style,
                                                                                std::string_view text,
                                                                                int depth = 0);

}  // namespace qv::style
