#pragma once
// content and quotes read from token lists, and the list style of a
// counter() or counters() item. The default quotes of a root style
// (`default_quotes`, one pair of U+0022 marks) live with the record types.
//
// Refused values leave the record as it was; inside a content value a
// broken attr(), counter() or counters() is left out while the rest counts.

#include <optional>
#include <string_view>

#include "css/token_list.h"
#include "style/record/declared_style.h"
#include "style/record/values.h"

namespace qv::style {

// A list style from a counter-style text: trimmed; empty or refused by the
// list-style-type reader gives none; Auto comes back as Decimal.
std::optional<ListStyle> parse_counter_style_text(std::string_view text);

// The content value of a token list. normal, none and inherit end the walk
// at once with their own kind, initial, unset, revert and revert-layer with
// Initial (items gathered before are dropped); strings, attr(), counter(),
// counters() and the quote keywords become items; everything else is passed
// over. A value of strings only gives Text (concatenated); no item gives
// NotSet.
ContentValue tokens_to_content(const css::TokenList& tokens);

// The quotes value: auto, initial, revert and revert-layer give Initial;
// inherit, unset and match-parent Inherit; none an empty list (each ends the
// walk); otherwise the strings in pairs (a last one without a partner is
// dropped), NotSet for fewer than two.
QuotesValue tokens_to_quotes(const css::TokenList& tokens);

// Store an accepted value whole; a refused one changes nothing.
void apply_content_tokens(DeclaredStyle& d, const css::TokenList& tokens);
void apply_quotes_tokens(DeclaredStyle& d, const css::TokenList& tokens);

}  // namespace qv::style
