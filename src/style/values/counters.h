#pragma once
// counter-reset, counter-increment and counter-set read from token lists.
//
// A plain counter name keeps its letter case; a name given in reversed() is
// ASCII-lower-cased. An integer after a name is optional (the list's default
// value stands in); a refused name, a stray number or any other item makes
// the whole value not accepted, and a refused value leaves the record as it
// was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// The text of the first identifier token or dashed-identifier item,
// ASCII-lower-cased; other items before it are passed over.
std::optional<std::string> first_name_lowercase(const css::TokenList& tokens);

// The entries of a counter list; none when not accepted. none, unset,
// revert, initial and revert-layer (the whole value) give an empty list;
// inherit is refused as a counter name. A non-integral number is refused;
// an integral float is rounded to the nearest integer and saturated to the
// signed 32-bit range.
std::optional<std::vector<CounterEntry>> tokens_to_counter_list(const css::TokenList& tokens,
                                                                std::int32_t default_value);

// The entries whose name (byte equality) does not occur again later, in
// their order.
std::vector<CounterEntry> keep_last_counter_entries(std::vector<CounterEntry> entries);

// The three counter properties by name (any other name changes nothing):
// counter-reset (default 0, duplicates dropped), counter-increment
// (default 1) and counter-set (default 0); an accepted list replaces the
// field whole.
void apply_counter_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens);

}  // namespace qv::style
