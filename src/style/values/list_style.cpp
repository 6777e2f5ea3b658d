/*
 * Applies the list-style-type and list-style-position declarations to a DeclaredStyle and builds
 * the record's marker type from typed CSS values. A type comes out as three parts that belong
 * together: the variant, an optional marker text (a custom name or string) and optional anonymous
 * symbols. Both apply functions also keep a revert flag, set by revert-layer and cleared by the
 * next declaration they accept. A custom counter style stays a name until resolve_counter_style
 * looks it up in the registry and attaches its symbols.
 */
#include "style/values/list_style.h"

#include <string_view>

#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

// "decimal-leading-zero" and "DecimalLeadingZero" name the same variant.
bool kebab_matches_camel(std::string_view kebab, std::string_view camel) {
  // Walks the kebab name while j marks the place in the camel one. A hyphen consumes nothing but
  // makes the next letter upper case: in "lower-alpha" the "a" after the hyphen is looked for as
  // "A".
  std::size_t j = 0;
  bool upper_next = true;
  for (const char c : kebab) {
    if (c == '-') {
      upper_next = true;
      continue;
    }
    const char want = upper_next && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper_next = false;
    if (j >= camel.size() || camel[j] != want) return false;
    ++j;
  }
  // The camel name must be used up too, or "disc" would match "DisclosureClosed".
  return j == camel.size();
}

// Expects lower-case input. The four aliases come first because their spelling does not lead to
// the variant's name.
std::optional<ListStyleType> predefined_type(std::string_view lower) {
  if (lower == "upper-armenian") return ListStyleType::Armenian;
  if (lower == "khmer") return ListStyleType::Cambodian;
  if (lower == "lower-latin") return ListStyleType::LowerAlpha;
  if (lower == "upper-latin") return ListStyleType::UpperAlpha;
  // The search runs over the codes from Disc to DisclosureClosed, so the enum's order matters: a
  // new predefined style is found by name only if it lies between them.
  constexpr auto kFirst = static_cast<std::uint8_t>(ListStyleType::Disc);
  constexpr auto kLast = static_cast<std::uint8_t>(ListStyleType::DisclosureClosed);
  for (std::uint8_t code = kFirst; code <= kLast; ++code) {
    if (kebab_matches_camel(lower, EnumInfo<ListStyleType>::names[code])) return static_cast<ListStyleType>(code);
  }
  return std::nullopt;
}

CounterSystem counter_system(css::values::SymbolsType t) {
  using T = css::values::SymbolsType;
  switch (t) {
    case T::Cyclic: return CounterSystem::Cyclic;
    case T::Numeric: return CounterSystem::Numeric;
    case T::Alphabetic: return CounterSystem::Alphabetic;
    case T::Symbolic: return CounterSystem::Symbolic;
    case T::Fixed: return CounterSystem::Fixed;
  }
  return CounterSystem::Symbolic;
}

ListStyleTypeParts symbols_parts(const css::values::SymbolsValue& value) {
  ListStyleTypeParts automatic;  // Auto, no text, no symbols
  // An unusable symbols() value falls back to the automatic parts: an empty list, an image
  // anywhere in it, or too few symbols for its system.
  if (value.symbols.empty()) return automatic;
  AnonymousListStyleSymbols symbols;
  symbols.system = counter_system(value.type);
  for (const css::values::Symbol& s : value.symbols) {
    if (s.is_image) return automatic;
    symbols.symbols.push_back(s.text);
  }
  // Numeric and alphabetic systems use the number of symbols as their base, and counting needs a
  // base of at least 2.
  if ((symbols.system == CounterSystem::Numeric || symbols.system == CounterSystem::Alphabetic) &&
      symbols.symbols.size() < 2) {
    return automatic;
  }
  symbols.suffix = " ";
  symbols.fixed_start = 1;
  return ListStyleTypeParts{ListStyleType::AnonymousSymbols, std::nullopt, std::move(symbols)};
}

}  // namespace

ListStyleTypeParts list_style_type_from_css(const css::values::ListStyleType& value) {
  using Kind = css::values::ListStyleType::Kind;
  switch (value.kind) {
    case Kind::None: return ListStyleTypeParts{ListStyleType::None, std::nullopt, std::nullopt};
    case Kind::Predefined:
      if (const auto t = predefined_type(ascii_lowercase(value.name))) return ListStyleTypeParts{*t, {}, {}};
      [[fallthrough]];  // a name the reader knows but the record does not: a custom name
    case Kind::Custom:
      // Checked for names from both cases above. Other names are stored as written, without
      // lower-casing, since custom counter style names are case-sensitive.
      if (ascii_equals_ignoring_case(value.name, "cjk-ideographic")) {
        return ListStyleTypeParts{ListStyleType::TradChineseInformal, std::nullopt, std::nullopt};
      }
      return ListStyleTypeParts{ListStyleType::CustomCounterStyleName, value.name, std::nullopt};
    case Kind::String: return ListStyleTypeParts{ListStyleType::CustomString, value.name, std::nullopt};
    case Kind::Symbols: return symbols_parts(value.symbols);
  }
  return ListStyleTypeParts{};
}

void apply_list_style_type_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  std::uint8_t& flag = d.revert_flags[revert_flag::kListStyleType];
  // trim_value returns a view, so the text is copied into a string of its own.
  const std::string text(trim_value(serialize_tokens(tokens, true)));
  // Handled before the typed parser. The value and the symbols are both cleared, so nothing from
  // an earlier declaration is left beside the flag.
  if (ascii_equals_ignoring_case(text, "revert-layer")) {
    d.list_style_type = ListStyleTypeValue{};
    d.list_style_symbols.reset();
    flag = 1;
    return;
  }
  const auto typed = css::values::parse_list_style_type_text(text);
  // Text that does not parse changes nothing, the flag included, so the earlier declaration
  // stands.
  if (!typed) return;
  ListStyleTypeParts parts = list_style_type_from_css(*typed);
  d.list_style_type = ListStyleTypeValue{true, parts.type, std::move(parts.marker)};
  // Assigned even when there are no symbols: a plain "disc" after symbols() must clear the old
  // ones.
  d.list_style_symbols = std::move(parts.symbols);
  flag = 0;
}

void apply_list_style_position_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  using Code = DeclaredStyle::KeepsWide<ListStylePosition>;
  std::uint8_t& flag = d.revert_flags[revert_flag::kListStylePosition];
  const std::string text(trim_value(serialize_tokens(tokens, false)));
  if (ascii_equals_ignoring_case(text, "revert-layer")) {
    d.list_style_position = Code{};
    flag = 1;
    return;
  }
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  if (*ident == "outside") {
    d.list_style_position = Code::of(ListStylePosition::Outside);
  } else if (*ident == "inside") {
    // list-style-position is an inherited property, so unset means inherit; revert is treated the
    // same way here.
    d.list_style_position = Code::of(ListStylePosition::Inside);
  } else if (*ident == "inherit" || *ident == "unset" || *ident == "revert") {
    d.list_style_position = Code::inherit();
  } else if (*ident == "initial") {
    d.list_style_position = Code::initial();
  } else {
    // An unknown keyword leaves before the flag is cleared, which keeps an earlier revert-layer in
    // force.
    return;
  }
  flag = 0;
}

// Identifiers and strings end up alike as plain text. Any other token except white space voids the
// whole list, and an empty list is none, so a returned vector has at least one entry.
std::optional<std::vector<std::string>> collect_symbol_tokens(const css::TokenList& tokens) {
  std::vector<std::string> out;
  for (const css::TokenListItem& item : tokens) {
    if (item.is_token(css::TokenKind::Whitespace)) continue;
    if (item.is_token(css::TokenKind::Ident) || item.is_token(css::TokenKind::String)) {
      out.push_back(item.token.text);
    } else if (item.kind == css::TokenListItemKind::DashedIdent) {
      out.push_back(item.name);  // an identifier the builder typed as "--name"
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Needs the type and marker to be set already. A found style's symbols are copied in, while type
// and name stay; a name missing from the registry leaves the style untouched.
void resolve_counter_style(ComputedStyle& style, const CounterStyleRegistry& registry) {
  if (style.list_style_type != ListStyleType::CustomCounterStyleName || !style.list_style_marker ||
      registry.empty()) {
    return;
  }
  const auto it = registry.find(*style.list_style_marker);
  if (it == registry.end()) return;
  style.list_style_symbols = it->second;
}

}  // namespace qv::style
