#pragma once
// Typed font-family lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"

namespace qv::css::values {

// The generic family keywords, and the CSS-wide keywords when they stand
// as one entry of a longer list (a lone CSS-wide keyword is no family list).
enum class GenericFamily : std::uint8_t {
  Serif, SansSerif, Monospace, Cursive, Fantasy, SystemUi, UiSerif, UiSansSerif,
  UiMonospace, UiRounded, Emoji, Math, Fangsong,
  Inherit, Initial, Unset, Default, Revert, RevertLayer,
};

struct FontFamily {
  bool generic = false;
  GenericFamily keyword = GenericFamily::Serif;  // when generic
  std::string name;                              // a family name: its words joined by one space, or the string

  bool operator==(const FontFamily&) const = default;
};

using FontFamilyList = std::vector<FontFamily>;

std::string_view generic_family_name(GenericFamily g);

// Reads a comma-separated list of family names (strings or identifier
// sequences) and generic keywords; absent unless the whole span is one.
std::optional<FontFamilyList> read_font_family_list(ComponentSpan values);

// A family name as identifiers, or as a double-quoted string when that is
// shorter or a word could be taken for a keyword.
std::string serialize_family_name(std::string_view name);
std::optional<std::string> serialize_font_family_list(const FontFamilyList& list);

}  // namespace qv::css::values
