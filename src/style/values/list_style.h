#pragma once
// List markers: the typed list-style-type value into the record's three
// parts (kind, marker text, symbols), the list-style-type and
// list-style-position writers for unparsed declarations, the symbols
// descriptor of @counter-style, and the replacement of a custom counter
// style's symbols by the registered ones.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "css/token_list.h"
#include "css/values/list_style.h"
#include "style/record/computed_style.h"
#include "style/record/declared_style.h"

namespace qv::style {

// The three parts of one list-style-type value.
struct ListStyleTypeParts {
  ListStyleType type = ListStyleType::Auto;
  // CustomString: the string; CustomCounterStyleName: the name as written.
  std::optional<std::string> marker;
  // AnonymousSymbols: the symbols() value.
  std::optional<AnonymousListStyleSymbols> symbols;
  friend bool operator==(const ListStyleTypeParts&, const ListStyleTypeParts&) = default;
};

// Predefined names (with the aliases upper-armenian, khmer, lower-latin and
// upper-latin), cjk-ideographic in any case, custom names, strings and
// symbols(). A symbols() value with an image symbol, no symbol, or a single
// symbol for the numeric and alphabetic systems gives Auto.
ListStyleTypeParts list_style_type_from_css(const css::values::ListStyleType& value);

// revert-layer marks the flag; a value the CSS parser reads replaces the
// declared value whole; anything else (the other CSS-wide keywords
// included) changes nothing.
void apply_list_style_type_tokens(DeclaredStyle& d, const css::TokenList& tokens);
// outside, inside, inherit (also unset and revert), initial by the first
// identifier; revert-layer marks the flag; anything else changes nothing.
void apply_list_style_position_tokens(DeclaredStyle& d, const css::TokenList& tokens);

// The symbols of @counter-style: identifiers and quoted strings with white
// space between them. Any other token, or no symbol, gives none.
std::optional<std::vector<std::string>> collect_symbol_tokens(const css::TokenList& tokens);

// The registered counter styles, by exact name.
using CounterStyleRegistry = std::map<std::string, AnonymousListStyleSymbols, std::less<>>;

// For a CustomCounterStyleName whose name is registered (letter case
// counts), list_style_symbols becomes a copy of the registered symbols; the
// type and the name stay.
void resolve_counter_style(ComputedStyle& style, const CounterStyleRegistry& registry);

}  // namespace qv::style
