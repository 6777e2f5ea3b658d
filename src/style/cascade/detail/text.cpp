/*
 * Splits text at top-level commas or at Unicode white space, in one forward pass each. The results
 * are views into the input, which must outlive them.
 */
#include "style/cascade/detail/text.h"

#include "util/utf8.h"

namespace qv::style::detail {

// For 'a, b(c, d), "e, f"' this gives three pieces. Empty text gives one empty piece, and a
// trailing comma adds an empty last one.
std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // An unmatched closing parenthesis is ignored, so the unsigned depth cannot wrap and hide
      // later commas.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      pieces.push_back(util::trim_unicode_white_space(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(util::trim_unicode_white_space(text.substr(start)));
  return pieces;
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (util::is_unicode_white_space(c.code)) {
      if (in_word) words.push_back(text.substr(start, pos - start));
      in_word = false;
    } else if (!in_word) {
      start = pos;
      in_word = true;
    }
    // Steps over whole characters, so that a word never begins or ends inside a multi-byte
    // sequence.
    pos += c.length;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

// An empty `word` never matches, since a word here holds at least one character.
bool has_white_space_word(std::string_view text, std::string_view word) {
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (util::is_unicode_white_space(c.code)) {
      if (in_word && text.substr(start, pos - start) == word) return true;
      in_word = false;
    } else if (!in_word) {
      start = pos;
      in_word = true;
    }
    pos += c.length;
  }
  return in_word && text.substr(start) == word;
}

}  // namespace qv::style::detail
