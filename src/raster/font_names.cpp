/*
 * Reduces a font name to a lower-case family key and two style bits by string work alone. The
 * public function folds case, drops a subset tag, splits the rest into words and sorts them into
 * style words and family words. The family words are then compacted and looked up in alias tables.
 * "ABCDEF+Helvetica-BoldOblique" leaves the words "helvetica", "bold" and "oblique", so the key is
 * "helvetica" and the style 3.
 */
#include "raster/font_names.h"

#include <array>
#include <utility>
#include <vector>

#include "util/utf8.h"

namespace qv::raster {
namespace {

// The result is a view into the caller's bytes, so those must outlive it; a string made up of c
// alone becomes empty.
std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The search resumes after the inserted text, so a replacement that contains its own pattern is
// not replaced again. The pattern must not be empty, or the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool one_of(std::string_view w, std::initializer_list<std::string_view> words) {
  for (std::string_view x : words) {
    if (w == x) return true;
  }
  return false;
}

// Words split at Unicode white space, "-" and "_"; empty words dropped.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t pos = 0; pos < s.size();) {
    const util::Utf8Char c = util::decode_utf8(s, pos);
    const bool separator = util::is_unicode_white_space(c.code) || c.code == '-' || c.code == '_';
    if (separator) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      current.clear();
    } else {
      current.append(s.substr(pos, c.length));
    }
    pos += c.length;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// The compact form: white space, "-" and "_" removed.
std::string compact(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const util::Utf8Char c = util::decode_utf8(s, pos);
    if (!util::is_unicode_white_space(c.code) && c.code != '-' && c.code != '_') {
      out.append(s.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

// Expects the compact lower-case form; an empty view means no alias. Prefixes let trailing words
// through, so "helveticaltstdlight" gives "helvetica", while the second table needs the whole
// name. The views point at literals and stay valid.
std::string_view alias_of(std::string_view c) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPrefixes{{
      {"helveticaworld", "helvetica"},
      {"helveticaltstd", "helvetica"},
      {"helveticaneueltstd", "helvetica"},
      {"newcenturyschlbk", "century schoolbook"},
      {"mercurytext", "times"},
      {"decimal", "arial"},
  }};
  for (const auto& [prefix, family] : kPrefixes) {
    if (c.starts_with(prefix)) return family;
  }
  if (c.starts_with("notosanscjk")) return "noto sans";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kExact{{
      {"arial", "arial"},
      {"arialmt", "arial"},
      {"times", "times"},
      {"timesroman", "times"},
      {"timesnewroman", "times"},
      {"timesnewromanpsmt", "times"},
      {"courier", "courier"},
      {"couriernew", "courier"},
      {"couriernewpsmt", "courier"},
      {"helvetica", "helvetica"},
      {"helveticaneue", "helvetica"},
      {"segoeui", "segoe ui"},
      {"notosans", "noto sans"},
      {"systemui", "system-ui"},
      {"sansserif", "sans-serif"},
      {"uisansserif", "ui-sans-serif"},
      {"uimonospace", "ui-monospace"},
      {"liberationsans", "liberation sans"},
      {"liberationmono", "liberation mono"},
      {"liberationserif", "liberation serif"},
  }};
  for (const auto& [name, family] : kExact) {
    if (!name.empty() && c == name) return family;
  }
  return {};
}

}  // namespace

// The quote order matters: double quotes inside single ones survive one pass.
std::string fallback_family_key(std::string_view text) {
  std::string_view s = util::trim_unicode_white_space(text);
  s = strip_char(s, '"');
  s = strip_char(s, '\'');
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

FamilyKey normalize_font_family_name(std::string_view name) {
  std::string s = fallback_family_key(name);
  for (char& c : s) {
    if (c == '_') c = ' ';
  }
  const std::size_t plus = s.find('+');
  // The first plus sign must stand at index 6 after six letters: "abcdef+arial" loses seven
  // characters and becomes "arial".
  if (plus == 6) {
    bool tag = true;
    for (std::size_t i = 0; i < 6; ++i) tag = tag && is_ascii_letter(s[i]);
    if (tag) s.erase(0, 7);
  }
  replace_all(s, "boldoblique", "bold oblique");
  replace_all(s, "bolditalic", "bold italic");
  // Joined before the split at "-", or "semi" would be left behind as a family word.
  replace_all(s, "semi-bold", "semibold");
  replace_all(s, "demi-bold", "demibold");

  bool bold = false, italic = false, narrow = false;
  std::string base;
  // One word may set several flags: "blkcn" counts as bold and narrow.
  for (const std::string& w : split_words(s)) {
    bool dropped = false;
    if (one_of(w, {"bold", "bd", "blk", "black", "semibold", "demibold"}) || contains(w, "blk") ||
        contains(w, "black")) {
      bold = true;
      dropped = true;
    }
    if (one_of(w, {"italic", "oblique", "it"})) {
      italic = true;
      dropped = true;
    }
    if (w == "bi") {
      bold = italic = true;
      dropped = true;
    }
    if (one_of(w, {"narrow", "cn", "condensed"}) || w.ends_with("cn") || contains(w, "condensed")) {
      narrow = true;
      dropped = true;
    }
    // Whole words are compared, so "schoolbook" stays in the family although "book" is dropped.
    if (one_of(w, {"regular", "normal", "medium", "roman", "book", "mt", "psmt"})) dropped = true;
    if (dropped) continue;
    if (!base.empty()) base.push_back(' ');
    base += w;
  }
  // A name of style words alone, such as "Bold", keeps its text as the key and still sets the
  // style.
  if (base.empty()) base = s;

  FamilyKey out;
  // The second pass takes off double quotes that were hidden inside single ones.
  const std::string n = fallback_family_key(base);
  const std::string_view alias = alias_of(compact(n));
  out.key = alias.empty() ? n : std::string(alias);
  // For other families the narrow flag leaves no trace in the key.
  if (narrow && (out.key == "arial" || out.key == "helvetica")) out.key = "arial narrow";
  out.style = static_cast<FontStyle>((italic ? 2 : 0) + (bold ? 1 : 0));
  return out;
}

}  // namespace qv::raster
