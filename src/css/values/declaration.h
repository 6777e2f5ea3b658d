#pragma once
// Typing of parsed declarations. Each declaration arrives in one of four
// forms:
// - a known property with its typed value;
// - `all` with a CSS-wide keyword;
// - unparsed: a known property's id with the value as a token list. This is
//   the form of every CSS-wide keyword (inherit, initial, unset, revert,
//   revert-layer), every value holding var() or env(), an empty value, and
//   every value outside the property's grammar;
// - custom or unrecognised: the name as written with the value as a token
//   list (custom properties, unknown names, and `all` with anything but a
//   CSS-wide keyword).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "css/rule.h"
#include "css/token_list.h"
#include "css/values/property.h"
#include "css/values/value.h"

namespace qv::css::values {

enum class CssWideKeyword : std::uint8_t { Inherit, Initial, Unset, Revert, RevertLayer };

std::optional<CssWideKeyword> css_wide_keyword(std::string_view ident);
std::string_view css_wide_keyword_name(CssWideKeyword k);

struct TypedDeclaration {
  PropertyId id;
  PropertyValue value;
  bool operator==(const TypedDeclaration&) const = default;
};

struct AllDeclaration {
  CssWideKeyword keyword = CssWideKeyword::Initial;
  bool operator==(const AllDeclaration&) const = default;
};

struct UnparsedDeclaration {
  PropertyId id;
  TokenList tokens;
  bool operator==(const UnparsedDeclaration&) const = default;
};

struct CustomDeclaration {
  std::string name;  // as written
  TokenList tokens;
  bool operator==(const CustomDeclaration&) const = default;
};

using TypedDeclarationForm = std::variant<TypedDeclaration, AllDeclaration, UnparsedDeclaration, CustomDeclaration>;

struct TypedDeclarationBlock {
  std::vector<TypedDeclarationForm> normal;
  std::vector<TypedDeclarationForm> important;
};

TypedDeclarationForm type_declaration(const Declaration& declaration);
TypedDeclarationBlock type_declaration_block(const DeclarationBlock& block);

// The typed value of a property's value, or nothing when the value is
// outside the property's grammar (CSS-wide keywords and var() included).
std::optional<PropertyValue> read_property_value(PropertyId id, ComponentSpan values);
// The same from text ("10px solid red" for border).
std::optional<PropertyValue> parse_property_value(PropertyId id, std::string_view text);

}  // namespace qv::css::values
