/*
 * Turns glyph names into UTF-8 text. The entry point checks and trims the name, then a lookup
 * tries its rules in a fixed order: the part before a full stop, the hexadecimal forms, a single
 * byte, and last a binary search of a constant table. No state is kept between calls, and a name
 * that no rule matches gives nothing, not a placeholder.
 */
#include "pdfread/glyph_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pdfread/detail/text_util.h"

namespace qv::pdfread {

namespace {

struct NamedText {
  std::string_view name;
  std::string_view text;  // UTF-8
};

// Sorted by name for binary search.
constexpr std::array<NamedText, 71> kTable = {{
    {"AE", "\u00C6"},          {"OE", "\u0152"},          {"ae", "\u00E6"},
    {"ampersand", "&"},        {"asciicircum", "^"},      {"asciitilde", "~"},
    {"asterisk", "*"},         {"at", "@"},               {"backslash", "\\"},
    {"bar", "|"},              {"braceleft", "{"},        {"braceright", "}"},
    {"bracketleft", "["},      {"bracketright", "]"},     {"bullet", "\u2022"},
    {"colon", ":"},            {"comma", ","},            {"copyright", "\u00A9"},
    {"degree", "\u00B0"},      {"dollar", "$"},           {"dotlessi", "i"},
    {"eight", "8"},            {"ellipsis", "\u2026"},    {"emdash", "\u2014"},
    {"endash", "\u2013"},      {"equal", "="},            {"exclam", "!"},
    {"ff", "ff"},              {"ffi", "ffi"},            {"ffl", "ffl"},
    {"fi", "fi"},              {"five", "5"},             {"fl", "fl"},
    {"four", "4"},             {"germandbls", "\u00DF"},  {"greater", ">"},
    {"hyphen", "-"},           {"less", "<"},             {"mu", "\u00B5"},
    {"nbspace", " "},          {"nine", "9"},             {"nonbreakingspace", " "},
    {"numbersign", "#"},       {"oe", "\u0153"},          {"one", "1"},
    {"paragraph", "\u00B6"},   {"parenleft", "("},        {"parenright", ")"},
    {"percent", "%"},          {"period", "."},           {"plus", "+"},
    {"question", "?"},         {"quotedbl", "\u201D"},    {"quotedblleft", "\u201C"},
    {"quotedblright", "\u201D"}, {"quoteleft", "\u2018"}, {"quoteright", "\u2019"},
    {"quotesingle", "\u2019"}, {"registered", "\u00AE"},  {"section", "\u00A7"},
    {"semicolon", ";"},        {"seven", "7"},            {"six", "6"},
    {"slash", "/"},            {"space", " "},            {"tab", "\t"},
    {"three", "3"},            {"trademark", "\u2122"},   {"two", "2"},
    {"underscore", "_"},       {"zero", "0"},
}};

// The binary search would miss names if the order broke, so a new entry must go in its byte-order
// place. Upper case sorts first: OE stands before ae.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const NamedText& a, const NamedText& b) { return a.name < b.name; }));

bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

// Expects digits that all_hex has accepted. Setting bit 0x20 folds case, so C and c both give 12,
// and 00C6 gives 12 * 16 + 6 = 198.
char32_t hex_value(std::string_view s) {
  char32_t v = 0;
  for (char c : s) {
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * 16 + static_cast<char32_t>(d);
  }
  return v;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::optional<std::string> lookup(std::string_view name) {
  // Suffix: the part before the first full stop.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    // Recursion stops after one level, as this part holds no full stop. If it is unknown, the
    // whole name is still tried, so a lone full stop reaches the one-byte rule.
    if (auto base = lookup(name.substr(0, dot))) {
      if (name.size() >= 3 && name.substr(name.size() - 3) == ".sc") {
        // Only ASCII letters change: fi.sc gives FI.
        for (char& c : *base) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
      }
      return base;
    }
  }
  if (name.size() > 3 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0 && all_hex(name.substr(3))) {
    std::string out;
    // Each four digits are one code point, so uni00410042 gives AB. One surrogate rejects the
    // whole name.
    for (std::size_t i = 3; i < name.size(); i += 4) {
      char32_t cp = hex_value(name.substr(i, 4));
      if (is_surrogate(cp)) return std::nullopt;
      if (cp == 0xA0) cp = 0x20;
      util::append_utf8(out, cp);
    }
    return out;
  }
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && all_hex(name.substr(1))) {
    char32_t cp = hex_value(name.substr(1));
    // Six digits can reach FFFFFF, past the last Unicode code point, so the upper bound is needed
    // here but not for the four-digit groups.
    if (!is_surrogate(cp) && cp <= 0x10FFFF) {
      if (cp == 0xA0) cp = 0x20;
      return detail::utf8_of(cp);
    }
  }
  if (name.size() == 1) return std::string(name);
  auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                             [](const NamedText& e, std::string_view n) { return e.name < n; });
  if (it != kTable.end() && it->name == name) return std::string(it->text);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> glyph_name_to_unicode(std::string_view name) {
  // Checked first because lookup returns a one-byte name as it stands, which is valid UTF-8 only
  // for ASCII.
  if (!detail::valid_utf8(name)) return std::nullopt;
  const std::string_view trimmed = detail::trim_white(name);
  if (trimmed.empty()) return std::nullopt;
  return lookup(trimmed);
}

}  // namespace qv::pdfread
