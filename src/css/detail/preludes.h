#pragma once
// Readers of the at-rule preludes and descriptors that have no public
// structure of their own in condition.h. Internal to the parser.

#include <optional>
#include <string>
#include <vector>

#include "css/rule.h"
#include "css/token.h"

namespace qv::css::detail {

bool is_css_wide_keyword(std::string_view ident);

// @layer names: one or more dotted names separated by commas.
std::optional<std::vector<LayerName>> parse_layer_names(ComponentSpan prelude);
// @scope [(<start>)] [to (<end>)].
std::optional<ScopeRule> parse_scope_prelude(ComponentSpan prelude);
// @page selectors; an empty prelude gives an empty list.
std::optional<std::vector<PageSelector>> parse_page_selectors(ComponentSpan prelude);
std::optional<PageMarginBox> page_margin_box_from_name(std::string_view lower_name);
// A single identifier, trimmed.
const Token* single_ident(ComponentSpan prelude);
// @property --name with its descriptors; absent when the rule is invalid.
std::optional<PropertyRule> make_property_rule(ComponentSpan prelude, const DeclarationBlock& block);
bool is_valid_property_syntax(std::string_view syntax);
// @counter-style name.
std::optional<std::string> parse_counter_style_name(ComponentSpan prelude);
// @keyframes name: an identifier or a string.
bool parse_keyframes_name(ComponentSpan prelude, std::string& name, bool& is_string);
// from, to and percentages separated by commas, as fractions.
std::optional<std::vector<float>> parse_keyframe_selectors(ComponentSpan prelude);
// A style rule prelude that cannot be a selector list on syntax grounds.
bool is_plausible_selector_list(ComponentSpan prelude);

}  // namespace qv::css::detail
