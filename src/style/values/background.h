#pragma once
// Background layers and their six parallel lists, and the image value of
// list-style-image.
//
// A layer is url() or one of the three gradients. The list writers split
// their text at top-level commas, drop the items that do not read, and
// replace the field's list only when at least one item is left. Only the
// blend-mode list knows CSS-wide keywords. A background-image text that
// gives no layer but waits for custom properties (var(), currentcolor,
// color-mix()) is kept, letter case as written, for the style resolution.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "css/token_list.h"
#include "css/values/image.h"
#include "style/record/computed_style.h"
#include "style/record/declared_style.h"
#include "style/values/var_lookup.h"

namespace qv::style {

// url(...) with its argument trimmed and unquoted (one matching pair of "
// or '); escapes are not decoded. none and url() give no paint.
std::optional<BackgroundPaint> parse_image_url(std::string_view text);
// url(), then the plain linear, radial and conic readers.
std::optional<BackgroundPaint> parse_background_layer(std::string_view text);
// url(); then, for a text that needs colour resolution, the style-aware
// gradient readings; then the plain ones.
std::optional<BackgroundPaint> parse_background_layer_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                                std::string_view text);
// The layers of a comma list (plain or style-aware), unreadable ones dropped.
std::vector<BackgroundPaint> parse_background_layer_list(std::string_view text);
std::vector<BackgroundPaint> parse_background_layer_list_with_vars(const ComputedStyle& style,
                                                                   const VarLookup& vars, std::string_view text);

// background-image: the layers (the first also as background_paint), or
// the pending text; none and unreadable texts change nothing.
void apply_background_image_text(DeclaredStyle& d, std::string_view text);

// The six list writers.
void parse_background_size_list(std::string_view text, DeclaredStyle& d);
void parse_background_position_list(std::string_view text, DeclaredStyle& d);
void parse_background_repeat_list(std::string_view text, DeclaredStyle& d);
void parse_background_blend_mode_list(std::string_view text, DeclaredStyle& d);
void parse_background_origin_list(std::string_view text, DeclaredStyle& d);
void parse_background_clip_list(std::string_view text, DeclaredStyle& d);

// Item readers, also used for the background shorthand.
std::optional<BackgroundSize> parse_background_size(std::string_view text);
// auto, or a length that is not negative (calc() taken as it is).
std::optional<Length> parse_background_size_component(std::string_view word);
// Keywords in lower case only; a bare length is an offset from the start.
std::optional<BackgroundPosition> parse_background_position(std::string_view text);
struct PositionKeyword {
  bool vertical = false;  // top/bottom axis
  bool end = false;       // right or bottom
  friend bool operator==(const PositionKeyword&, const PositionKeyword&) = default;
};
// left, right, top, bottom and their x-/y-/inline-/block- forms, exactly.
std::optional<PositionKeyword> parse_background_position_keyword(std::string_view word);
std::optional<BackgroundRepeat> parse_background_repeat(std::string_view text);
// repeat 0, no-repeat 1, space 2, round 3.
std::optional<std::uint8_t> parse_repeat_keyword(std::string_view word);
// border-box 0, padding-box 1, content-box 2.
std::optional<std::uint8_t> parse_box_keyword(std::string_view text);

// A typed image of the CSS parser as a declared list-style-image.
StyleImage image_value_from_css(const css::values::Image& image);
// list-style-image from an unparsed declaration.
void apply_list_style_image_tokens(const css::TokenList& tokens, DeclaredStyle& d);

}  // namespace qv::style
