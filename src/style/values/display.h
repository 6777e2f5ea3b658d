#pragma once
// Text writers of display, visibility, position and z-index. The codes are
// the record's (Display 0..20 with 21 inherit, 22 initial, 23 not set;
// Visibility 0..2 with 3, 4, 5; Position 0..3 with 4 not set; z-index an
// optional integer, auto stored as 0).
//
// The text is trimmed and compared ASCII-case-insensitively as a whole.
// None of these writers keeps a var() text: like any text that matches
// nothing, it leaves the record unchanged. A written code clears the
// property's revert-layer flag.

#include <string_view>

#include "style/record/declared_style.h"

namespace qv::style {

void apply_display_text(DeclaredStyle& d, std::string_view text);
void apply_visibility_text(DeclaredStyle& d, std::string_view text);
void apply_position_text(DeclaredStyle& d, std::string_view text);
// z-index: auto and initial, unset, revert store 0; a signed decimal integer
// within 32 bits stores itself; inherit, revert-layer and the rest change
// nothing.
void apply_auto_integer_text(DeclaredStyle& d, std::string_view text);

}  // namespace qv::style
