#pragma once
// Font-family lists from value texts and from token lists.
//
// Every list built here maps the unquoted generic families onto the three
// standard PDF text fonts (serif and ui-serif: Times-Roman; sans-serif and
// ui-sans-serif: Helvetica; monospace and ui-monospace: Courier) and ends in
// a usable standard font: when no entry names Courier, Times-Roman or
// Helvetica (in any ASCII case), Helvetica is appended. A list is never
// empty; where it would be, the result is none (or NotSet). Names are
// shared immutable strings.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "css/token_list.h"
#include "style/record/values.h"

namespace qv::style {

// Trimmed, at least two bytes, starting and ending with the same quotation
// mark (" or ').
bool is_quoted_text(std::string_view text);

// One family name: trimmed, then stripped of every leading and trailing ",
// then of every leading and trailing '. A quoted name is kept as written;
// an unquoted one is looked up in the generic table (ASCII case ignored),
// else kept as written. Null when nothing is left.
SharedString font_family_from_text(std::string_view text, bool quoted);

// Appends Helvetica when no standard name is present; none for an empty list.
std::optional<FontFamilyList> finish_font_family_list(FontFamilyList list);

// A comma-separated family list (commas inside quotes and parentheses do not
// split); none when no name is left.
std::optional<FontFamilyList> parse_font_family_list(std::string_view text);

// A font-family value: an unquoted inherit, unset, revert or revert-layer
// gives Inherit, initial gives Initial (ASCII case ignored); otherwise the
// list, or NotSet when the text gives none.
FontFamilyValue parse_font_family_value(std::string_view text);

// The family names of a token list: identifiers and strings separated by
// white space join into one name (single spaces), commas end a name, every
// other token and every non-token item is passed over. An unquoted CSS-wide
// keyword between commas is dropped. None when no name is left.
std::optional<FontFamilyList> font_families_from_tokens(std::span<const css::TokenListItem> items);

// The step of font_families_from_tokens that ends one name: unless `quoted`,
// a trimmed CSS-wide keyword is dropped; otherwise font_family_from_text of
// the buffer is appended to `names`. The buffer is emptied and the flag
// cleared.
void flush_font_family_name(std::string& buffer, bool& quoted, FontFamilyList& names);

}  // namespace qv::style
