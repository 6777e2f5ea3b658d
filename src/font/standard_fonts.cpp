/*
 * Answers questions about the standard fonts from constant tables, with no state and no
 * allocation. The first half turns a name into a StandardFont, takes each character to its WinAnsi
 * byte and that byte to an advance, and sums these into a width. The second half sorts family
 * names into sans, serif or mono and names the families that may replace a standard face. Several
 * functions do arithmetic on the StandardFont value, so the order of that enumeration is part of
 * how they work.
 */
#include "font/standard_fonts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "font/detail/standard_widths.h"
#include "font/detail/utf8.h"

namespace qv::font {
namespace {

// Must follow the order of StandardFont, since standard_font casts the index of the match to the
// enumeration. The keys must be lower case for equals_lower to find them.
constexpr std::array<std::string_view, detail::kStandardFontCount> kKeys = {
    "courier",      "courier-bold", "courier-oblique", "courier-boldoblique", "helvetica",
    "helvetica-bold", "helvetica-oblique", "helvetica-boldoblique", "times-roman", "times-bold",
    "times-italic", "times-bolditalic", "symbol", "zapfdingbats"};

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Removes repeated marks at both ends, paired or not, and leaves those inside the name alone.
std::string_view strip(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// Only s is folded, so lower_key must already be lower case. Bytes outside A to Z are compared as
// they are.
bool equals_lower(std::string_view s, std::string_view lower_key) {
  if (s.size() != lower_key.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_key[i]) return false;
  }
  return true;
}

std::int32_t byte_advance(StandardFont font, std::uint8_t byte) {
  // The width rows start at the space, so 'A' (65) is read at index 33; control bytes lie before
  // the row and advance by 0.
  if (byte < 32) return 0;
  return detail::kStandardWidths[static_cast<std::size_t>(font)][byte - 32];
}

}  // namespace

std::optional<StandardFont> standard_font(std::string_view name) {
  // The short test first: most names asked about are registered fonts.
  while (!name.empty() && is_white(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_white(name.back())) name.remove_suffix(1);
  // Double quotes come off first, then single ones, so "'Courier'" is reduced to Courier.
  name = strip(strip(name, '"'), '\'');
  // The shortest key is "symbol" with 6 characters and the longest "helvetica-boldoblique" with
  // 21. A key of another length would need these bounds widened.
  if (name.size() < 6 || name.size() > 21) return std::nullopt;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (equals_lower(name, kKeys[i])) return static_cast<StandardFont>(i);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> winansi_byte(char32_t c) {
  // U+0080 to U+009F are left out because WinAnsi uses those bytes for other characters: U+20AC
  // becomes 0x80, while U+0080 itself has no byte.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (const auto& [cp, byte] : kWinAnsiHigh) {
    if (cp == c) return byte;
  }
  return std::nullopt;
}

std::int32_t standard_advance(StandardFont font, char32_t c) {
  if (const auto byte = winansi_byte(c)) return byte_advance(font, *byte);
  // Neither sign has a WinAnsi byte, so this test has to come before the fallback to '?'. The
  // result is the advance of two characters.
  if (c == 0x2264 || c == 0x2265) return byte_advance(font, c == 0x2264 ? '<' : '>') + byte_advance(font, '=');
  return byte_advance(font, '?');
}

canvas::Pt standard_text_width(StandardFont font, canvas::Pt size, std::string_view text) {
  std::int64_t sum = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    sum += standard_advance(font, c.code);
  }
  if (sum <= 0) return canvas::Pt();
  // The product is taken in 128 bits because a 64-bit size times a 64-bit sum may not fit in 64.
  // At 9,500 thousandths of a point, a sum of 277 gives 2,631,500, which rounds up to 2,632. A
  // negative product moves by 500 the other way, as the division truncates towards zero.
  const __int128 product = __int128{size.to_milli()} * sum;
  return canvas::Pt::from_milli((product + (product >= 0 ? 500 : -500)) / 1000);
}

namespace {

struct FamilyAlias {
  std::string_view key;  // normalised
  FontClass font_class;
};

// Sorted by key.
constexpr std::array<FamilyAlias, 40> kFamilyAliases = {{
    {"andale mono", FontClass::Mono},
    {"arial", FontClass::Sans},
    {"arimo", FontClass::Sans},
    {"book antiqua", FontClass::Serif},
    {"calibri", FontClass::Sans},
    {"cambria", FontClass::Serif},
    {"consolas", FontClass::Mono},
    {"courier", FontClass::Mono},
    {"courier new", FontClass::Mono},
    {"cousine", FontClass::Mono},
    {"dejavu sans", FontClass::Sans},
    {"dejavu sans mono", FontClass::Mono},
    {"dejavu serif", FontClass::Serif},
    {"garamond", FontClass::Serif},
    {"georgia", FontClass::Serif},
    {"helvetica", FontClass::Sans},
    {"helvetica neue", FontClass::Sans},
    {"liberation mono", FontClass::Mono},
    {"liberation sans", FontClass::Sans},
    {"liberation serif", FontClass::Serif},
    {"lucida console", FontClass::Mono},
    {"lucida grande", FontClass::Sans},
    {"menlo", FontClass::Mono},
    {"monaco", FontClass::Mono},
    {"noto sans", FontClass::Sans},
    {"noto sans mono", FontClass::Mono},
    {"noto serif", FontClass::Serif},
    {"palatino", FontClass::Serif},
    {"palatino linotype", FontClass::Serif},
    {"roboto", FontClass::Sans},
    {"roboto mono", FontClass::Mono},
    {"segoe ui", FontClass::Sans},
    {"sf mono", FontClass::Mono},
    {"source code pro", FontClass::Mono},
    {"tahoma", FontClass::Sans},
    {"times", FontClass::Serif},
    {"times new roman", FontClass::Serif},
    {"tinos", FontClass::Serif},
    {"trebuchet ms", FontClass::Sans},
    {"verdana", FontClass::Sans},
}};

// Ordered by preference, and spelled with capitals unlike the alias keys. These arrays have static
// storage, so the spans handed out by standard_stand_in_families stay valid.
constexpr std::array<std::string_view, 6> kSansStandIns = {"Liberation Sans", "Arimo",    "DejaVu Sans",
                                                           "Noto Sans",       "FreeSans", "Open Sans"};
constexpr std::array<std::string_view, 5> kSerifStandIns = {"Liberation Serif", "Tinos", "DejaVu Serif",
                                                            "Noto Serif", "FreeSerif"};
constexpr std::array<std::string_view, 5> kMonoStandIns = {"Liberation Mono", "Cousine", "DejaVu Sans Mono",
                                                           "Noto Sans Mono", "FreeMono"};

}  // namespace

std::optional<FontClass> font_class_of_family(std::string_view name) {
  while (!name.empty() && is_white(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_white(name.back())) name.remove_suffix(1);
  name = strip(strip(name, '"'), '\'');
  // The upper bound protects the 20-byte buffer below, so the two must change together. The
  // longest alias, "palatino linotype", has 17 characters.
  if (name.size() < 4 || name.size() > 20) return std::nullopt;
  char lower[20];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The buffer has no terminating zero; the view carries the length, and it must not outlive this
  // call.
  const std::string_view key(lower, name.size());
  // The binary search relies on the aliases being in byte order, where a space sorts before
  // letters. It finds the first key not less than the name, so a near miss must still be rejected:
  // "courier prime" lands on "cousine".
  const auto it = std::lower_bound(kFamilyAliases.begin(), kFamilyAliases.end(), key,
                                   [](const FamilyAlias& a, std::string_view k) { return a.key < k; });
  if (it == kFamilyAliases.end() || it->key != key) return std::nullopt;
  return it->font_class;
}

std::string_view standard_family_name(FontClass font_class) {
  switch (font_class) {
    case FontClass::Sans: return "Helvetica";
    case FontClass::Serif: return "Times-Roman";
    case FontClass::Mono: return "Courier";
  }
  // Reached only by a value outside the enumerators, which is treated as sans.
  return "Helvetica";
}

std::optional<StandardFaceStyle> standard_face_style(StandardFont font) {
  const auto i = static_cast<unsigned>(font);
  // These two must leave before the division: Symbol is 12, and 12 / 4 would index past the three
  // classes.
  if (font == StandardFont::Symbol || font == StandardFont::ZapfDingbats) return std::nullopt;
  static constexpr FontClass kClasses[3] = {FontClass::Mono, FontClass::Sans, FontClass::Serif};
  // Each family has four faces in the order regular, bold, slanted, bold slanted.
  return StandardFaceStyle{kClasses[i / 4], i % 4 == 1 || i % 4 == 3, i % 4 >= 2};
}

std::span<const std::string_view> standard_stand_in_families(FontClass font_class) {
  switch (font_class) {
    case FontClass::Sans: return kSansStandIns;
    case FontClass::Serif: return kSerifStandIns;
    case FontClass::Mono: return kMonoStandIns;
  }
  return kSansStandIns;
}

}  // namespace qv::font
