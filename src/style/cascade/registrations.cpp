/*
 * Turns @property and @counter-style rules into entries of the maps where the cascade looks names
 * up. A counter style starts from the defaults, takes its declarations one by one through
 * apply_declaration and apply_descriptor, and is stored only if it has enough symbols for its
 * system. A descriptor that cannot be read leaves the value set before it. The order of
 * registration matters, since an entry replaces an earlier one of the same name.
 */
#include "style/cascade/registrations.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "css/serialize.h"
#include "css/token.h"
#include "css/token_list.h"
#include "css/values/declaration.h"
#include "css/values/property.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

// The integer of a number token, truncated toward zero and kept within 32
// bits (the tokenizer clamps literals to the float range, far beyond them).
std::int32_t number_token_integer(const css::Token& token) {
  if (token.is_integer) return token.int_value;
  const float v = std::trunc(token.value);
  if (std::isnan(v)) return 0;
  // 2147483648.0f is 2^31, which a float holds exactly, while 2^31 - 1 has no float of its own;
  // hence >= here. Converting a float outside the range of the integer is undefined, so NaN and
  // both ends are dealt with before the cast. 2.9 gives 2 and -2.9 gives -2.
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Takes the first identifier that names a known system and passes over the others; when there is
// none, system and fixed_start stay as they were.
void apply_system(const css::TokenList& tokens, CounterStyleDefinition& style) {
  static constexpr std::pair<std::string_view, CounterSystem> kSystems[] = {
      {"cyclic", CounterSystem::Cyclic},         {"numeric", CounterSystem::Numeric},
      {"alphabetic", CounterSystem::Alphabetic}, {"symbolic", CounterSystem::Symbolic},
      {"fixed", CounterSystem::Fixed},
  };
  for (const css::TokenListItem& item : tokens) {
    if (!item.is_token(css::TokenKind::Ident)) continue;
    const std::string name = css::ascii_lower(item.token.text);
    for (const auto& [system_name, system] : kSystems) {
      if (name != system_name) continue;
      style.system = system;
      // Set back to 1 so that the start from an earlier "fixed 5" does not outlive a later system
      // descriptor.
      style.fixed_start = 1;
      if (system == CounterSystem::Fixed) {
        bool after_ident = false;
        for (const css::TokenListItem& t : tokens) {
          if (t.is_token(css::TokenKind::Ident)) {
            after_ident = true;
          } else if (after_ident && t.is_token(css::TokenKind::Number)) {
            const std::int32_t first = number_token_integer(t.token);
            // "fixed 5" starts at 5; "fixed 0" and "fixed -3" start at 1, as does "fixed" without
            // a number.
            style.fixed_start = first < 2 ? 1 : first;
            break;
          }
        }
      }
      return;
    }
  }
}

void apply_descriptor(std::string_view name, const css::TokenList& tokens,
                      CounterStyleDefinition& style) {
  const std::string lower = css::ascii_lower(name);
  if (lower == "symbols") {
    if (auto symbols = collect_symbol_tokens(tokens)) style.symbols = std::move(*symbols);
  } else if (lower == "suffix") {
    if (auto parts = collect_symbol_tokens(tokens)) {
      std::string suffix;
      // Several parts are joined without a gap: ")" and " " become ") ".
      for (const std::string& part : *parts) suffix += part;
      style.suffix = std::move(suffix);
    }
  } else if (lower == "system") {
    apply_system(tokens, style);
  }
}

void apply_declaration(const css::Declaration& declaration, CounterStyleDefinition& style) {
  // Only the forms that carry a name and a token list take part.
  const css::values::TypedDeclarationForm typed = css::values::type_declaration(declaration);
  if (const auto* c = std::get_if<css::values::CustomDeclaration>(&typed)) {
    apply_descriptor(c->name, c->tokens, style);
  } else if (const auto* u = std::get_if<css::values::UnparsedDeclaration>(&typed)) {
    apply_descriptor(css::values::property_name(u->id), u->tokens, style);
  }
}

}  // namespace

CounterStyleDefinition default_counter_style() {
  CounterStyleDefinition style;
  style.system = CounterSystem::Symbolic;
  style.fixed_start = 1;
  style.suffix = ". ";
  return style;
}

void register_property_rule(const css::PropertyRule& rule, PropertyRegistrations& registered,
                            const diag::DiagLog& log) {
  PropertyRegistration registration;
  registration.syntax = css::serialize_property_syntax(rule.syntax);
  registration.inherits = rule.inherits;
  if (rule.initial_value) {
    const std::string text = css::serialize_component_values(*rule.initial_value);
    const std::string_view trimmed = util::trim_unicode_white_space(text);
    // trimmed is a view into text, so it has to be copied before text goes out of scope.
    if (!trimmed.empty()) registration.initial_value = std::string(trimmed);
  }
  // A rule without an initial value thus also clears the one an earlier rule registered.
  registered.insert_or_assign(rule.name, std::move(registration));
  if (log) {
    log.add_count(kPropertyRulesCounter, 1);
    log.add_count(kPropertyRulesRegisteredCounter, 1);
    if (rule.initial_value) log.add_count(kPropertyInitialValuesCounter, 1);
  }
}

CounterStyleDefinition read_counter_style_rule(const css::CounterStyleRule& rule) {
  CounterStyleDefinition style = default_counter_style();
  for (const css::Declaration& d : rule.declarations.normal) apply_declaration(d, style);
  for (const css::Declaration& d : rule.declarations.important) apply_declaration(d, style);
  return style;
}

void register_counter_style_rule(const css::CounterStyleRule& rule,
                                 CounterStyleRegistry& counter_styles) {
  CounterStyleDefinition style = read_counter_style_rule(rule);
  // A refused style leaves an earlier one of the same name in place. The numeric and alphabetic
  // systems use the symbols as digits, and a base of 1 cannot express numbers by place.
  if (style.symbols.empty()) return;
  if (style.symbols.size() == 1 &&
      (style.system == CounterSystem::Numeric || style.system == CounterSystem::Alphabetic)) {
    return;
  }
  counter_styles.insert_or_assign(rule.name, std::move(style));
}

}  // namespace qv::style
