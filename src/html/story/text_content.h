#pragma once
// Text of the story: white-space processing, text-transform (ICU, root
// locale), the text of a whole subtree, and the glyph-coverage check of a
// finished run. Every function returns a new string and leaves its input
// alone. Texts are UTF-8; bytes that are not are never white space and
// pass unchanged, except through case mapping, which makes them U+FFFD.

#include <string>
#include <string_view>

#include "font/font_registry.h"
#include "html/dom/dom.h"
#include "style/record/computed_style.h"
#include "style/record/enums.h"
#include "style/record/text_style.h"

namespace qv::html {

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);
// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// Pre, PreWrap, BreakSpaces: CR LF and lone CR become LF. PreserveSpaces:
// the same, then tabs and LFs become spaces. Normal, NoWrap, PreLine: runs
// of white space collapse to one space (PreLine keeps one LF per run of line
// breaks and drops the space before it), then spaces, tabs and LFs at both
// ends are removed.
std::string apply_white_space(std::string_view text, style::WhiteSpace mode);
inline std::string normalize_white_space(std::string_view text, style::WhiteSpace mode) {
  return apply_white_space(text, mode);
}

// Full Unicode case mappings (ß to SS, final sigma); Capitalize upper-cases
// the first character after white space or at the start.
std::string apply_text_transform(std::string_view text, style::TextTransform transform);

// Appends the text of a node's subtree: text nodes as they are, a LF per br,
// nothing of script and style elements or of comments.
void collect_text_content(const Dom& dom, NodeId node, std::string& out);

// dir="auto" (any ASCII case): the element takes the direction of the first
// strong character of its text, left to right when it has none. Other
// values are the style sheet's.
void apply_auto_direction(const Dom& dom, NodeId element, style::ComputedStyle& style);
inline std::string collect_text(const Dom& dom, NodeId node) {
  std::string out;
  collect_text_content(dom, node, out);
  return out;
}

// apply_white_space of the element's collected text.
std::string element_text(const Dom& dom, NodeId element, style::WhiteSpace mode);
inline std::string extract_text(const Dom& dom, NodeId element, style::WhiteSpace mode) {
  return element_text(dom, element, mode);
}

// Adds the characters no font can draw to the report: the run, then "…"
// when text-overflow is Ellipsis. Nothing without a report or a registry.
void record_glyph_coverage(font::GlyphReport* report, const font::FontRegistry* fonts, const style::TextStyle& style,
                           std::string_view text);
inline void report_glyphs(font::GlyphReport* report, const font::FontRegistry* fonts, const style::TextStyle& style,
                          std::string_view text) {
  record_glyph_coverage(report, fonts, style, text);
}

}  // namespace qv::html
