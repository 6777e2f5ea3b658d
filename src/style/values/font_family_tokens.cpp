/*
 * Builds font-family lists from a value text or from parsed tokens. Both routes cut the input into
 * names, pass each through font_family_from_text, which strips quotes and maps generic families,
 * and end in finish_font_family_list, which adds the fallback font. Whether a name was quoted is
 * carried alongside it, because quoting turns off both the generic lookup and the CSS-wide
 * keywords. The mapped standard names are shared statics created on first use.
 */
#include "style/values/font_family_tokens.h"

#include <utility>

#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::TokenKind;
using css::TokenListItem;

// The standard names as process-wide immutable strings, shared by every
// list that maps a generic family.
const SharedString& times_name() {
  static const SharedString name = make_shared_string("Times-Roman");
  return name;
}
const SharedString& courier_name() {
  static const SharedString name = make_shared_string("Courier");
  return name;
}

// Returns a pointer to one of the static names, or null when the text is not a generic family. The
// match is exact apart from case, so the name must already be trimmed and stripped.
const SharedString* generic_family(std::string_view text) {
  const std::string lowered = ascii_lowercase(text);
  if (lowered == "serif" || lowered == "ui-serif") return &times_name();
  if (lowered == "sans-serif" || lowered == "ui-sans-serif") return &helvetica_name();
  if (lowered == "monospace" || lowered == "ui-monospace") return &courier_name();
  return nullptr;
}

bool is_standard_name(std::string_view name) {
  return ascii_equals_ignoring_case(name, "Courier") || ascii_equals_ignoring_case(name, "Times-Roman") ||
         ascii_equals_ignoring_case(name, "Helvetica");
}

bool is_css_wide_word(std::string_view lowered, bool with_initial) {
  return lowered == "inherit" || lowered == "unset" || lowered == "revert" || lowered == "revert-layer" ||
         (with_initial && lowered == "initial");
}

std::string_view strip_all(std::string_view t, char quote) {
  while (!t.empty() && t.front() == quote) t.remove_prefix(1);
  while (!t.empty() && t.back() == quote) t.remove_suffix(1);
  return t;
}

bool ends_in_space(const std::string& s) { return !s.empty() && s.back() == ' '; }

}  // namespace

bool is_quoted_text(std::string_view text) {
  const std::string_view t = trim_value(text);
  // The length test refuses a lone quotation mark, which would otherwise count as both opening and
  // closing mark.
  return t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front();
}

SharedString font_family_from_text(std::string_view text, bool quoted) {
  const std::string_view name = strip_all(strip_all(trim_value(text), '"'), '\'');
  if (name.empty()) return nullptr;
  // Quoted "serif" stays a family called serif; unquoted serif becomes Times-Roman.
  if (!quoted) {
    if (const SharedString* standard = generic_family(name)) return *standard;
  }
  return make_shared_string(std::string(name));
}

std::optional<FontFamilyList> finish_font_family_list(FontFamilyList list) {
  if (list.empty()) return std::nullopt;
  bool has_standard = false;
  for (const SharedString& name : list) {
    // Generic names are mapped before this point, so "Arial, serif" already holds Times-Roman and
    // gets no Helvetica, while "Arial" alone becomes Arial, Helvetica.
    if (name && is_standard_name(*name)) {
      has_standard = true;
      break;
    }
  }
  if (!has_standard) list.push_back(helvetica_name());
  return list;
}

std::optional<FontFamilyList> parse_font_family_list(std::string_view text) {
  FontFamilyList names;
  for (const std::string& piece : split_top_level_commas(text)) {
    if (SharedString name = font_family_from_text(piece, is_quoted_text(piece))) names.push_back(std::move(name));
  }
  return finish_font_family_list(std::move(names));
}

FontFamilyValue parse_font_family_value(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return FontFamilyValue{};
  // Only unquoted text can be a keyword; "inherit" in quotes goes on to the list as a family name.
  if (!is_quoted_text(t)) {
    const std::string lowered = ascii_lowercase(t);
    if (lowered == "initial") return FontFamilyValue::initial();
    if (is_css_wide_word(lowered, false)) return FontFamilyValue::inherit();
  }
  if (auto list = parse_font_family_list(t)) return FontFamilyValue::list(std::move(*list));
  return FontFamilyValue{};
}

void flush_font_family_name(std::string& buffer, bool& quoted, FontFamilyList& names) {
  const bool keyword = !quoted && is_css_wide_word(ascii_lowercase(trim_value(buffer)), true);
  if (!keyword) {
    if (SharedString name = font_family_from_text(buffer, quoted)) names.push_back(std::move(name));
  }
  buffer.clear();
  // The flag must not outlive its name: after "Foo", serif it would otherwise keep serif from
  // being mapped.
  quoted = false;
}

std::optional<FontFamilyList> font_families_from_tokens(std::span<const TokenListItem> items) {
  FontFamilyList names;
  std::string buffer;
  bool quoted = false;
  for (const TokenListItem& item : items) {
    if (item.kind != css::TokenListItemKind::Token) continue;
    const css::Token& t = item.token;
    switch (t.kind) {
      case TokenKind::String:
        // One string marks the whole name as quoted, including identifiers joined to it.
        quoted = true;
        [[fallthrough]];
      case TokenKind::Ident:
        // Adjacent words get one space even with no white space token between them, and existing
        // trailing space is not doubled: Times New Roman stays one name.
        if (!buffer.empty() && !ends_in_space(buffer)) buffer.push_back(' ');
        buffer += t.text;
        break;
      case TokenKind::Whitespace:
        if (!buffer.empty() && !ends_in_space(buffer)) buffer.push_back(' ');
        break;
      case TokenKind::Comma:
        flush_font_family_name(buffer, quoted, names);
        break;
      case TokenKind::Delim:
        // A comma may also come as a plain delimiter and ends the name in the same way.
        if (t.delim == U',') flush_font_family_name(buffer, quoted, names);
        break;
      default:
        break;
    }
  }
  // The last name has no comma after it, so it is flushed here unless the buffer is blank.
  if (!trim_value(buffer).empty()) flush_font_family_name(buffer, quoted, names);
  return finish_font_family_list(std::move(names));
}

}  // namespace qv::style
