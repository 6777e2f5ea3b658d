#pragma once
// Small text helpers of the selector engine.

#include <string>
#include <string_view>
#include <vector>

namespace qv::style::detail {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The pieces between commas that stand outside parentheses (quoted text kept
// whole), each trimmed of Unicode white space.
std::vector<std::string_view> split_top_level_commas(std::string_view text);

// The words of a text split at Unicode white space.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Whether one of those words equals `word`, without building the list.
bool has_white_space_word(std::string_view text, std::string_view word);

}  // namespace qv::style::detail
