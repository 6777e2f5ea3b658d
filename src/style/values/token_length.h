#pragma once
// Lengths and custom-property references read out of token lists.
//
// When the CSS parser leaves a length-valued declaration untyped, the
// appliers first try tokens_to_length; when the value depends on a custom
// property they record which one (first_var_name, last_dashed_name) and, for
// calc(var(--gap) * -1) and the like, the constant factor around it
// (scaled_var_reference), which Length::scale applies to the resolved value.
//
// Custom-property names are case-sensitive and come back as written, with
// their two leading hyphens. An identifier starting with "--" counts the
// same whether the list holds it as an identifier token or as a dashed
// identifier item. All functions are pure; none fails or logs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/token_list.h"
#include "style/record/values.h"

namespace qv::style {

// The list written back (serialize_tokens, strings unquoted) and read by
// parse_length; if that refuses it, the first top-level number, percentage,
// dimension or length item decides: a number followed (white space aside) by
// a "%" delim is a percentage, any other number is pixels; absolute units
// become points, em and rem stay; any other unit gives NotSet. NotSet when
// the list holds none of these.
Length tokens_to_length(std::span<const css::TokenListItem> items);

// The name of the first var() reference at the top level: a var() item, an
// identifier "--name" after the word "var" (a var function or an identifier
// var), or the first "--name" argument of a var function item that did not
// become a reference. Other functions are not searched.
std::optional<std::string> first_var_name(std::span<const css::TokenListItem> items);

// The last "--name" in document order: identifiers, var() items, the first
// "--name" argument of a var function item, and recursively the arguments
// of every other function (unresolved colours included).
std::optional<std::string> last_dashed_name(std::span<const css::TokenListItem> items);

// One term of a calc() expression as scaled_var_reference reads it.
struct CalcTerm {
  enum class Kind : std::uint8_t { Name, Number, Operator };
  Kind kind = Kind::Number;
  std::string name;    // Name
  float number = 0.0f; // Number
  char op = 0;         // Operator: '*', '/' or '-'

  static CalcTerm of_name(std::string n) { return CalcTerm{Kind::Name, std::move(n), 0.0f, 0}; }
  static CalcTerm of_number(float v) { return CalcTerm{Kind::Number, {}, v, 0}; }
  static CalcTerm of_operator(char c) { return CalcTerm{Kind::Operator, {}, 0.0f, c}; }
  friend bool operator==(const CalcTerm&, const CalcTerm&) = default;
};

// Appends the terms of a list: custom-property names (identifiers, var()
// items, var function items), numbers ("-" followed by a number is a
// negative number), the operators "*", "/" and "-", and the terms inside
// calc() functions. Lengths and everything else add nothing.
void collect_calc_terms(std::span<const css::TokenListItem> items, std::vector<CalcTerm>& terms);

struct ScaledVarReference {
  std::string name;
  float factor = 1.0f;
  friend bool operator==(const ScaledVarReference&, const ScaledVarReference&) = default;
};

// The first custom-property name of the calc terms and the constant factor
// around it: "n *" before it, "* n" or "/ n" after it (division by 0 leaves
// the factor), and a unary minus before it negates. None without a name.
std::optional<ScaledVarReference> scaled_var_reference(std::span<const css::TokenListItem> items);

// Whether the text holds "var(" or "color-mix(" in any ASCII case: such a
// value waits for the element's custom properties.
bool contains_var_or_color_mix(std::string_view text);

}  // namespace qv::style
