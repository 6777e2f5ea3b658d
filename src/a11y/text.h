#pragma once
// Text handling shared by the facts, the rules and the audits. "White space"
// is the Unicode White_Space property throughout; "lower-casing" maps ASCII
// letters only, except in `token_set`, which uses the full Unicode mapping.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/ascii.h"

namespace qv::a11y {

// Leading and trailing white space removed.
std::string_view trim(std::string_view text);
// Empty after trimming.
bool is_blank(std::string_view text);

std::string ascii_lower(std::string_view text);
using util::ascii_iequals;

// The text split at runs of white space, empty tokens dropped.
std::vector<std::string_view> whitespace_tokens(std::string_view text);
// The white-space tokens joined with one space.
std::string normalize_whitespace(std::string_view text);

// The set of words of the text, sorted in byte order: each character is
// mapped to its full Unicode lower-case form, ASCII letters and digits of
// the result extend a word, every other character ends one.
std::vector<std::string> token_set(std::string_view text);
// The words of `text` as `token_set` finds them, appended unsorted.
void append_words(std::string_view text, std::vector<std::string>& out);
// The words of `text` with their byte extent: `begin` is where the character
// giving the first letter starts, `end` where the one giving the last ends.
struct WordSpan {
  std::size_t begin;
  std::size_t end;
  std::string word;
};
std::vector<WordSpan> word_spans(std::string_view text);
// The words of `text` that touch its first or its last character (none,
// one or two), appended: the only words of a text that may not be words of
// a longer text holding it.
void append_edge_words(std::string_view text, std::vector<std::string>& out);

// Length in Unicode characters (code points).
std::size_t char_count(std::string_view text);

// The text in double quotes, for messages: backslash before '"' and '\',
// \t \r \n \0 for those four, \u{hex} for every other control character, every
// character that is not printable and every Grapheme_Extend character.
std::string quoted_form(std::string_view text);

}  // namespace qv::a11y
