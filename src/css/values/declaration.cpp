/*
 * Sorts each parsed declaration into a typed value, a CSS-wide keyword for all, or a token list.
 * type_declaration_block passes every declaration through type_declaration, which tries the typed
 * reader for known properties and falls back to tokens when it yields nothing. No state is kept
 * between calls, and normal and important declarations stay in separate lists in source order.
 */
#include "css/values/declaration.h"

#include <new>
#include <stdexcept>

#include "css/parser.h"
#include "css/values/color.h"
#include "css/values/detail/cursor.h"
#include "css/values/detail/grammar.h"

namespace qv::css::values {
namespace {

constexpr std::pair<std::string_view, CssWideKeyword> kWideKeywords[] = {
    {"inherit", CssWideKeyword::Inherit}, {"initial", CssWideKeyword::Initial},
    {"unset", CssWideKeyword::Unset}, {"revert", CssWideKeyword::Revert},
    {"revert-layer", CssWideKeyword::RevertLayer}};

// The value is one CSS-wide keyword.
std::optional<CssWideKeyword> wide_keyword_value(ComponentSpan value) {
  // The token kind is tested as well as the count, so inherit matches, but the quoted string
  // "inherit" and the pair inherit initial do not.
  detail::Cursor c(value);
  const ComponentValue* v = c.next();
  if (!v || !c.at_end() || v->kind() != TokenKind::Ident) return std::nullopt;
  return css_wide_keyword(v->token.text);
}

bool takes_animation_names(PropertyId id) {
  return id == PropertyId::AnimationName || id == PropertyId::Animation;
}

}  // namespace

std::optional<CssWideKeyword> css_wide_keyword(std::string_view ident) {
  for (auto [name, k] : kWideKeywords) {
    if (ascii_iequals(ident, name)) return k;
  }
  return std::nullopt;
}

std::string_view css_wide_keyword_name(CssWideKeyword k) {
  for (auto [name, kw] : kWideKeywords) {
    if (kw == k) return name;
  }
  return "initial";
}

std::optional<PropertyValue> read_property_value(PropertyId id, ComponentSpan values) {
  ComponentSpan value = trim_whitespace(values);
  // Absent here means no typed value, not an invalid declaration: width: inherit ends up in
  // type_declaration as an UnparsedDeclaration holding the keyword's token.
  if (value.empty() || wide_keyword_value(value) || contains_var_or_env(value)) return std::nullopt;
  return detail::read_value(id, value);
}

std::optional<PropertyValue> parse_property_value(PropertyId id, std::string_view text) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  if (too_deep) return std::nullopt;
  return read_property_value(id, values);
}

TypedDeclarationForm type_declaration(const Declaration& declaration) {
  ComponentSpan value = trim_whitespace(declaration.value);
  const std::string& name = declaration.name;
  // This test comes first, so --x: inherit keeps its keyword as a token in a CustomDeclaration.
  if (name.starts_with("--")) return CustomDeclaration{name, build_value_token_list(value)};
  if (ascii_iequals(name, "all")) {
    if (auto k = wide_keyword_value(value)) return AllDeclaration{*k};
    return CustomDeclaration{name, build_value_token_list(value)};
  }
  std::optional<PropertyId> id = property_from_name(name);
  if (!id) return CustomDeclaration{name, build_value_token_list(value)};
  if (auto typed = read_property_value(*id, value)) return TypedDeclaration{*id, std::move(*typed)};
  // The id is kept beside the tokens, and only the two animation properties set the
  // animation_names flag.
  return UnparsedDeclaration{*id, build_value_token_list(value, takes_animation_names(*id))};
}

TypedDeclarationBlock type_declaration_block(const DeclarationBlock& block) {
  TypedDeclarationBlock out;
  out.normal.reserve(block.normal.size());
  out.important.reserve(block.important.size());
  // A declaration whose typing runs out of memory is dropped alone, like any
  // declaration that cannot be read; the allocation failure goes no further.
  auto type_into = [](std::vector<TypedDeclarationForm>& list, const Declaration& d) {
    try {
      // A dropped declaration leaves no gap, so indexes in the typed list may not match those in
      // the block.
      list.push_back(type_declaration(d));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  };
  for (const Declaration& d : block.normal) type_into(out.normal, d);
  for (const Declaration& d : block.important) type_into(out.important, d);
  return out;
}

}  // namespace qv::css::values
