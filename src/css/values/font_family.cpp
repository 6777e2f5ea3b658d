/*
 * Turns a font-family value into typed entries and writes such entries back as CSS text. Both
 * directions share one keyword table: reading looks a lone identifier up in it, and writing uses
 * it to print keywords and to notice names that would be mistaken for one. Nothing is kept between
 * calls, and a failure anywhere in a list gives no result rather than a partial list.
 */
#include "css/values/font_family.h"

#include "css/serialize.h"
#include "css/values/detail/cursor.h"

namespace qv::css::values {
namespace {

// Searched by word and by value, so each enumerator needs a row here: one without a row would not
// be read and would be printed as serif.
constexpr std::pair<std::string_view, GenericFamily> kGenerics[] = {
    {"serif", GenericFamily::Serif}, {"sans-serif", GenericFamily::SansSerif},
    {"monospace", GenericFamily::Monospace}, {"cursive", GenericFamily::Cursive},
    {"fantasy", GenericFamily::Fantasy}, {"system-ui", GenericFamily::SystemUi},
    {"ui-serif", GenericFamily::UiSerif}, {"ui-sans-serif", GenericFamily::UiSansSerif},
    {"ui-monospace", GenericFamily::UiMonospace}, {"ui-rounded", GenericFamily::UiRounded},
    {"emoji", GenericFamily::Emoji}, {"math", GenericFamily::Math},
    {"fangsong", GenericFamily::Fangsong}, {"inherit", GenericFamily::Inherit},
    {"initial", GenericFamily::Initial}, {"unset", GenericFamily::Unset},
    {"default", GenericFamily::Default}, {"revert", GenericFamily::Revert},
    {"revert-layer", GenericFamily::RevertLayer}};

std::optional<GenericFamily> generic_of(std::string_view word) {
  for (auto [name, g] : kGenerics) {
    if (ascii_iequals(word, name)) return g;
  }
  return std::nullopt;
}

}  // namespace

std::string_view generic_family_name(GenericFamily g) {
  for (auto [name, k] : kGenerics) {
    if (k == g) return name;
  }
  return "serif";
}

std::optional<FontFamilyList> read_font_family_list(ComponentSpan values) {
  FontFamilyList out;
  std::size_t i = 0;
  auto skip_ws = [&]() {
    while (i < values.size() && (values[i].is_whitespace() || values[i].kind() == TokenKind::Comment)) ++i;
  };
  skip_ws();
  if (i >= values.size()) return std::nullopt;
  while (true) {
    skip_ws();
    // Reached with nothing left after a comma, so a trailing comma makes the whole list invalid.
    if (i >= values.size()) return std::nullopt;
    FontFamily entry;
    if (values[i].kind() == TokenKind::String) {
      // A string skips the keyword lookup: a quoted "serif" stays a family name and is not the
      // generic.
      entry.name = values[i].token.text;
      ++i;
    } else {
      std::vector<std::string> words;
      while (i < values.size() && values[i].kind() == TokenKind::Ident) {
        words.push_back(values[i].token.text);
        ++i;
        skip_ws();
      }
      if (words.empty()) return std::nullopt;
      // Only a lone word can be a keyword; "system-ui foo" is an ordinary name of two words.
      if (words.size() == 1) {
        if (auto g = generic_of(words[0])) {
          entry.generic = true;
          entry.keyword = *g;
        }
      }
      if (!entry.generic) {
        for (const auto& w : words) entry.name += (entry.name.empty() ? "" : " ") + w;
      }
    }
    out.push_back(std::move(entry));
    skip_ws();
    if (i >= values.size()) break;
    if (values[i].kind() != TokenKind::Comma) return std::nullopt;
    ++i;
  }
  return out;
}

std::string serialize_family_name(std::string_view name) {
  std::string quoted = serialize_string(name);
  std::string idents;
  bool ident_ok = !name.empty();
  std::size_t start = 0;
  bool first = true;
  while (ident_ok && start <= name.size()) {
    std::size_t sp = name.find(' ', start);
    std::string_view word = name.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
    // A leading, trailing or doubled space gives an empty word. Identifiers are joined by one
    // space when read, so only the string form keeps such a name intact.
    if (word.empty()) {
      ident_ok = false;
      break;
    }
    // A first word that is a keyword would read back as that keyword.
    if (first && generic_of(word)) ident_ok = false;
    idents += (first ? "" : " ") + serialize_identifier(word);
    first = false;
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  // Open Sans is 9 characters bare and 11 quoted, so it stays bare, as it would on a tie. Escapes
  // in the identifiers can make the string the shorter one.
  if (!ident_ok || quoted.size() < idents.size()) return quoted;
  return idents;
}

std::optional<std::string> serialize_font_family_list(const FontFamilyList& list) {
  if (list.empty()) return std::nullopt;
  std::string out;
  for (const FontFamily& f : list) {
    if (!out.empty()) out += ", ";
    out += f.generic ? std::string(generic_family_name(f.keyword)) : serialize_family_name(f.name);
  }
  return out;
}

}  // namespace qv::css::values
