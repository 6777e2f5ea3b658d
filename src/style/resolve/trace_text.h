#pragma once
// Small texts of the style trace records ("css.match", "css.computed"):
// quoted JSON strings and string lists, the selector-like step that names an
// element in a node path, and the debug strings of list-style symbols.

#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "style/cascade/match_element.h"

namespace qv::style {

// A JSON string: the text escaped by diag::json_escape between double quotes.
void append_json_string(std::string& out, std::string_view text);

// "null" when absent, else the JSON string of the text.
void append_json_quote(std::string& out, std::optional<std::string_view> text);
std::string json_quote(std::optional<std::string_view> text);

// ["a","b"]: each text as a JSON string, "," between, no spaces; "[]" when
// empty. Takes any range of texts (strings or string views).
template <std::ranges::input_range R>
std::string json_string_list(const R& texts) {
  std::string out = "[";
  bool first = true;
  for (const auto& text : texts) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, std::string_view(text));
  }
  out += ']';
  return out;
}

// tag, "#id", ".class" per class in order, then ":nth-child(i)" unless the
// sibling count is 0: div#main.a.b:nth-child(3). The cascade joins the
// steps of an element's ancestors and its own with " > ".
std::string element_path_step(const MatchElement& element);

// A debug string: the text between double quotes with \" \\ \t \r \n \0,
// and \u{hex} for every character that is not printable (controls, format,
// separators other than the space, private use, unassigned) or that extends
// a grapheme (combining marks). Bytes that are not UTF-8 print as \xHH.
void append_debug_string(std::string& out, std::string_view text);

}  // namespace qv::style
