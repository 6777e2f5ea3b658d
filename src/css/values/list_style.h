#pragma once
// Typed list-style-type values: none, a counter style name (predefined or
// custom), a string, or symbols().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"
#include "css/values/image.h"

namespace qv::css::values {

enum class SymbolsType : std::uint8_t { Cyclic, Numeric, Alphabetic, Symbolic, Fixed };

struct Symbol {
  bool is_image = false;
  std::string text;  // a string symbol
  Image image;       // an image symbol

  bool operator==(const Symbol&) const = default;
};

struct SymbolsValue {
  SymbolsType type = SymbolsType::Symbolic;
  bool type_written = false;
  std::vector<Symbol> symbols;

  bool operator==(const SymbolsValue&) const = default;
};

struct ListStyleType {
  enum class Kind : std::uint8_t { None, Predefined, Custom, String, Symbols };
  Kind kind = Kind::None;
  // Predefined: the counter style name, lower case (aliases as written:
  // "lower-latin", "khmer"); Custom: the name as written; String: the text.
  std::string name;
  SymbolsValue symbols;

  bool operator==(const ListStyleType&) const = default;
};

// The predefined counter style names the reader knows, lower case.
bool is_predefined_counter_style(std::string_view lower_name);

// The whole span or text as one list-style-type value. CSS-wide keywords
// are not list-style-type values.
std::optional<ListStyleType> read_list_style_type(ComponentSpan values);
std::optional<ListStyleType> parse_list_style_type_text(std::string_view text);

std::optional<std::string> serialize_list_style_type(const ListStyleType& value);

}  // namespace qv::css::values
