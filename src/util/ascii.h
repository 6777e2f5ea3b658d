#pragma once
// ASCII case folding for keywords and names that match case-insensitively in
// ASCII only (CSS keywords, font file names, mode words); other bytes, UTF-8
// included, compare exactly.

#include <cstddef>
#include <string_view>

namespace qv::util {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace qv::util
