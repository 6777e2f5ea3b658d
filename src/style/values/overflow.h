#pragma once
// overflow, object-fit and object-position read from the text or token list
// of a declaration the CSS parser left untyped (or that holds var()).
//
// The keyword readers trim the text (Unicode white space), lower-case a
// copy in ASCII and compare it byte for byte; nothing else is normalised. A
// value that is only a var() reference matches nothing here. Each apply
// function leaves the record as it was for a value its reader refuses.

#include <cstdint>
#include <string_view>
#include <utility>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// Overflow axis codes of a declared record.
namespace overflow_code {
inline constexpr std::uint8_t kVisible = 0;
inline constexpr std::uint8_t kHidden = 1;  // also clip, scroll and auto
inline constexpr std::uint8_t kInvalid = 2;
}  // namespace overflow_code

// visible 0; hidden, clip, scroll, auto 1; anything else (CSS-wide keywords
// included) 2.
std::uint8_t parse_overflow_keyword(std::string_view text);

// The x and y codes of the overflow shorthand: one keyword for both axes or
// two separated by white space. A first code of 2 means invalid (the second
// is then meaningless).
std::pair<std::uint8_t, std::uint8_t> parse_overflow_pair(std::string_view text);

// fill 0, contain 1, cover 2, none 3, scale-down 4, inherit 5; initial,
// unset, revert and revert-layer 6; anything else 7 (invalid).
std::uint8_t parse_object_fit(std::string_view text);

// unset and inherit give Inherit (unset inherits here, unlike object-fit);
// initial, revert and revert-layer give Initial; otherwise the untrimmed
// text as parse_background_position reads it, or NotSet when it refuses.
ObjectPositionValue parse_object_position(std::string_view text);

// The five overflow properties by name ("overflow", "overflow-x",
// "overflow-y", "overflow-inline", "overflow-block"; any other name changes
// nothing). A trimmed value of revert-layer (any ASCII case) makes the
// field or fields not set and sets their flags; an accepted value is stored
// and clears the flags.
void apply_overflow_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens);

// object-fit by the first identifier of the list, or by the serialised
// text when the list holds none.
void apply_object_fit_tokens(DeclaredStyle& d, const css::TokenList& tokens);

// object-position from the trimmed serialised text; an accepted value
// replaces the field whole.
void apply_object_position_tokens(DeclaredStyle& d, const css::TokenList& tokens);

}  // namespace qv::style
