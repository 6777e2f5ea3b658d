#pragma once
// The at-rules that define names the cascade looks up later: @property
// registers a custom property (syntax, inheritance, initial value) and
// @counter-style a list-marker counter style. Rule collection registers
// them as it walks past (only under matching @media and @supports); a later
// registration under the same key replaces the earlier one whole, across
// the user-agent and author sheets too.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "css/rule.h"
#include "diag/diag_log.h"
#include "style/record/values.h"
#include "style/values/list_style.h"

namespace qv::style {

inline constexpr std::string_view kPropertyRulesCounter = "css.property.rules";
inline constexpr std::string_view kPropertyRulesRegisteredCounter = "css.property.rules_registered";
inline constexpr std::string_view kPropertyInitialValuesCounter = "css.property.initial_values";

struct PropertyRegistration {
  // The syntax descriptor as CSS text, double quotes included ("<length>",
  // "*").
  std::string syntax;
  bool inherits = false;
  // The initial value as CSS text, trimmed; absent when the rule has none
  // or it is only white space.
  std::optional<std::string> initial_value;

  friend bool operator==(const PropertyRegistration&, const PropertyRegistration&) = default;
};

// Keyed by the custom-property name as written ("--Gap" and "--gap" are two
// properties), like every other custom-property lookup.
using PropertyRegistrations = std::map<std::string, PropertyRegistration, std::less<>>;

// A counter style as the list markers use it: system, symbols, suffix and
// the first symbol value of the fixed system (`fixed_start`, at least 1).
// Registered into the CounterStyleRegistry that resolve_counter_style
// reads, keyed by the name exactly as written (letter case kept).
using CounterStyleDefinition = AnonymousListStyleSymbols;

// The defaults before any descriptor: symbolic, no symbols, suffix ". ",
// first symbol value 1.
CounterStyleDefinition default_counter_style();

// Registers the rule, replacing what the key had. With a log it adds 1 to
// css.property.rules and css.property.rules_registered, and 1 to
// css.property.initial_values when the rule has an initial value at all
// (also one that is only white space).
void register_property_rule(const css::PropertyRule& rule, PropertyRegistrations& registered,
                            const diag::DiagLog& log);

// Reads the descriptors (normal ones, then important ones, each in order;
// later ones override earlier ones): symbols, suffix and system. Registers
// only a style with symbols, and not one with a single symbol for the
// numeric or alphabetic system. No counter, no trace.
void register_counter_style_rule(const css::CounterStyleRule& rule,
                                 CounterStyleRegistry& counter_styles);

// The counter style the descriptors describe, before the registration test.
CounterStyleDefinition read_counter_style_rule(const css::CounterStyleRule& rule);

}  // namespace qv::style
