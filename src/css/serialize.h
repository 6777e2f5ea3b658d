#pragma once
// Writing tokens, component values, names and rules back to CSS text. The
// output reads back (through tokenize and parse) as the same tokens: where
// two adjacent tokens would otherwise merge (a b written as ab), an empty
// comment is put between them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/condition.h"
#include "css/rule.h"
#include "css/token.h"

namespace qv::css {

// Numbers. format_number gives the shortest decimal text that reads back as
// the same 32-bit float, never in exponent form, without a decimal point for
// whole values (2, 0.5, -0.75; a negative zero prints as -0).
// format_dimension_number drops the leading zero below one (.5, -.5).
std::string format_number(float value);
std::string format_dimension_number(float value);
// A number and unit in the dimension form (.5turn, 12px).
std::string serialize_dimension(float value, std::string_view unit);

// An identifier with the escapes a reader needs; "--" and custom names stay.
std::string serialize_identifier(std::string_view name);
// A double-quoted string: " and \ are escaped with a backslash, control
// characters (line feed, tab, ...) as hex escapes followed by a space.
std::string serialize_string(std::string_view text);

std::string serialize_token(const Token& token);
std::string serialize_component_values(ComponentSpan values);

// A selector list prelude: trimmed, whitespace runs as one space, and the
// comma-separated selectors joined by ", ". One selector per top-level comma.
std::string serialize_selector_list(ComponentSpan selectors);

// Identifiers joined by "."; absent for a name without parts.
std::optional<std::string> serialize_layer_name(const LayerName& name);

// name: value; ... with " !important" on the important ones (normal first).
std::string serialize_declaration(const Declaration& declaration);
std::string serialize_declaration_block(const DeclarationBlock& block);

std::string serialize_media_query(const MediaQuery& query);
std::string serialize_media_query_list(const MediaQueryList& queries);
std::string serialize_query_condition(const QueryCondition& condition);
std::string serialize_feature_value(const FeatureValue& value);
std::string serialize_supports_condition(const SupportsCondition& condition);
std::string serialize_page_selectors(const std::vector<PageSelector>& selectors);
std::string_view page_margin_box_name(PageMarginBox box);  // "top-left-corner"
// The syntax descriptor of @property as a string: "<length>", "*".
std::string serialize_property_syntax(std::string_view syntax);

// A rule or a whole stylesheet; reads back as the same rules.
std::string serialize_rule(const Rule& rule);
std::string serialize_stylesheet(const Stylesheet& sheet);

}  // namespace qv::css
