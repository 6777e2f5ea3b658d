#pragma once
// Font names as draw commands carry them (CSS families, PDF base fonts with
// subset tags and style words, PostScript names) reduced to a family key of
// a small vocabulary and a style, for the system-font fallback. Pure
// functions: no files, no environment.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::raster {

// Bit 0 bold, bit 1 italic: 0 regular, 1 bold, 2 italic, 3 bold italic.
using FontStyle = std::uint8_t;

struct FamilyKey {
  std::string key;
  FontStyle style = 0;
  friend bool operator==(const FamilyKey&, const FamilyKey&) = default;
};

// White space trimmed, then every leading and trailing double quote, then
// single quote, then ASCII lower case (white space is not trimmed again).
std::string fallback_family_key(std::string_view text);

FamilyKey normalize_font_family_name(std::string_view name);

}  // namespace qv::raster
