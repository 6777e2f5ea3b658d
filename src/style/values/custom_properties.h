#pragma once
// The declared forms of a custom property: the store that runs for each
// declaration whose name starts with "--", and the reset it starts with.
//
// Names are keys as written (two leading hyphens, letter case kept): --a and
// --A are two properties. Texts are kept as written too, so that a later
// var() lookup or a url() inside the value sees the author's spelling.

#include <string_view>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// Removes `name` (byte equality) from all six custom-property maps; names a
// map does not hold are passed over.
void remove_custom_property(DeclaredStyle& d, std::string_view name);

// Stores one declared custom property. The name is first removed from every
// map, so that only the last declaration of a name in a block counts. The
// value (serialised with strings quoted, trimmed) goes into custom_raw, and
// exactly one further form, the first that applies:
//   1. a colour found in the token list: custom_colors, alpha 1;
//   2. the text read as a colour: custom_colors blended over white when the
//      alpha is below 1, the alpha (limited to 0..1) in custom_alphas;
//   3. three numbers on the 0..255 scale: custom_colors, alpha 1;
//   4. a text holding var( (any case): custom_texts, the text;
//   5. a name referenced through var: custom_texts, the name;
//   6. a length: custom_lengths;
//   7. a font family list: custom_font_lists;
//   8. otherwise custom_texts, the text.
// Never fails.
void apply_custom_property_tokens(DeclaredStyle& d, std::string_view name, const css::TokenList& tokens);

}  // namespace qv::style
