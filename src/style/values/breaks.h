#pragma once
// break-before, break-after and break-inside with their legacy
// page-break-* forms, and orphans and widows, read from declarations the
// CSS parser left untyped.
//
// A legacy property writes the same field as its modern form through a
// smaller keyword table, in which always means a page break. The break
// fields have no inherit code: a value is a keyword, initial or unset
// (stored as Auto), or refused. Refused values leave the record as it was.

#include <cstdint>
#include <string_view>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// A BreakValue code, or 14 when the value is not accepted. The value is
// compared byte for byte (callers pass the lower-cased first identifier);
// "page-break-before" selects the legacy table, any other name the modern.
std::uint8_t parse_break_before(std::string_view property, std::string_view value);
// The same with "page-break-after" as the legacy name.
std::uint8_t parse_break_after(std::string_view property, std::string_view value);
// A BreakInside code, or 5; "page-break-inside" selects the legacy table.
std::uint8_t parse_break_inside(std::string_view property, std::string_view value);

// orphans and widows: the first top-level identifier decides alone
// (inherit, unset, revert, revert-layer: Inherit; initial: Initial; any
// other: NotSet); otherwise the first plain number, truncated toward zero
// and saturated to the signed 32-bit range, must be above zero. NotSet
// means not accepted.
LineCountValue tokens_to_line_count(const css::TokenList& tokens);

// The six break properties by name (any other name changes nothing), read
// from the first identifier of the list; no identifier changes nothing.
void apply_break_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens);

// "orphans" or "widows" (any other name changes nothing).
void apply_line_count_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens);

}  // namespace qv::style
