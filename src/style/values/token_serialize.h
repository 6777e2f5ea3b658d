#pragma once
// A token list written back as text: the interchange form in which the
// style code hands an untyped declaration value to its own value parsers or
// keeps it for var() resolution. It is not a reprint of the author's CSS:
// absolute lengths come out in points ("7.500pt"), colours come out opaque
// ("#rrggbb", blended over white), var() stays a reference, and token kinds
// that no value parser reads print as the placeholder word "token".
//
// Pure: no state, no style record, no var() substitution. The walk recurses
// into var() fallbacks and function arguments, as deep as the CSS parser
// lets a list nest (its nesting cap).

#include <span>
#include <string>

#include "css/token_list.h"

namespace qv::style {

// `quote_strings`: string tokens come back as double-quoted string literals
// (", \ and control characters escaped) for callers that read the text as
// CSS again with strings in it (custom properties, font-family, font,
// hyphenate-character, content, list-style-type, background-image); without
// it a string prints as its bare text.
std::string serialize_tokens(std::span<const css::TokenListItem> items, bool quote_strings);

// The same, appended to `out`.
void append_serialized_tokens(std::string& out, std::span<const css::TokenListItem> items,
                              bool quote_strings);

}  // namespace qv::style
