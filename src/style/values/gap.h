#pragma once
// gap, row-gap and column-gap from a token list. All three write the one
// declared gap length; a value that waits for a custom property is kept in
// gap_raw, as written (custom property names are case-sensitive).

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// In order: gap_raw is cleared; a CSS-wide keyword (first identifier) sets
// the kind of gap; a first identifier normal stores 0 pt and stops; a first
// value only the element can fold becomes gap_raw; a length read from the
// list is stored (the first of several wins); otherwise a
// trimmed serialised text holding var( becomes gap_raw, or else the name of
// the custom property the list references. Never fails.
void apply_gap_tokens(const css::TokenList& tokens, DeclaredStyle& d);

}  // namespace qv::style
