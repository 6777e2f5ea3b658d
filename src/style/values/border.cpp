/*
 * Turns border and outline style words into small codes and border-radius text into lengths for
 * the four corners. Styles are looked up in two tables that share one token search. The radius
 * functions share one pair of templates that differ only in the reader for a single length, so
 * splitting, range checks and corner filling are the same for each caller. A failed radius is
 * reported as unset lengths, and testing the first corner is enough to see it.
 */
#include "style/values/border.h"

#include <string>
#include <vector>

#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

struct StyleKeyword {
  std::string_view word;
  std::uint8_t code;
};

constexpr StyleKeyword kBorderStyles[] = {
    {"solid", 0}, {"dotted", 1}, {"dashed", 2}, {"double", 3}, {"groove", 4},
    {"ridge", 5}, {"inset", 6},  {"outset", 7}, {"none", 8},   {"hidden", 9},
};

// auto shares code 0 with solid, and hidden has no entry, so the search passes over it. The other
// words have the same codes as in kBorderStyles.
constexpr StyleKeyword kOutlineStyles[] = {
    {"auto", 0},  {"solid", 0}, {"dotted", 1}, {"dashed", 2}, {"double", 3},
    {"groove", 4}, {"ridge", 5}, {"inset", 6},  {"outset", 7}, {"none", 8},
};

// The first matching identifier in token order wins; other tokens and unknown words are skipped.
// For "2px dashed red" the length is passed over and dashed returns 2 before red is seen.
template <std::size_t N>
std::uint8_t first_style_keyword(std::span<const css::TokenListItem> tokens, const StyleKeyword (&table)[N],
                                 std::uint8_t not_found) {
  for (const css::TokenListItem& item : tokens) {
    if (!item.is_token(css::TokenKind::Ident)) continue;
    const std::string word = ascii_lowercase(item.token.text);
    for (const StyleKeyword& k : table) {
      if (k.word == word) return k.code;
    }
  }
  return not_found;
}

// An unread length falls to the default case, so this one test covers both unreadable and negative
// pieces.
bool acceptable_radius(const Length& l) {
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt.raw() >= 0;
    // Written as >= so that a NaN factor is refused too.
    case Length::Kind::Percent: return l.mix.percent >= 0.0f;
    case Length::Kind::Em: return l.mix.em >= 0.0f;
    case Length::Kind::Rem: return l.mix.rem >= 0.0f;
    case Length::Kind::Calc: return true;
    default: return false;
  }
}

}  // namespace

std::uint8_t parse_border_style(std::span<const css::TokenListItem> tokens) {
  return first_style_keyword(tokens, kBorderStyles, border_style_code::kNotSet);
}

// The whole trimmed word must match, so "solid red" gives kNotSet here, unlike in the token
// search.
std::uint8_t parse_border_style_word(std::string_view word) {
  const std::string lower = ascii_lowercase(trim_value(word));
  for (const StyleKeyword& k : kBorderStyles) {
    if (k.word == lower) return k.code;
  }
  return border_style_code::kNotSet;
}

std::uint8_t parse_outline_style(std::span<const css::TokenListItem> tokens) {
  return first_style_keyword(tokens, kOutlineStyles, outline_style_code::kNotFound);
}

namespace {

template <class Read>
LengthQuad corner_radii(std::string_view text, const Read& read) {
  LengthQuad unreadable;  // all NotSet
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(text);
  if (pieces.empty() || pieces.size() > 4) return unreadable;
  std::vector<Length> v;
  v.reserve(pieces.size());
  for (const std::string& p : pieces) {
    const Length l = read(p);
    // One bad piece discards all four corners, so a returned quad is either wholly set or wholly
    // unset.
    if (!acceptable_radius(l)) return unreadable;
    v.push_back(l);
  }
  // The order is top-left, top-right, bottom-right, bottom-left, and a missing corner copies the
  // opposite one: "1px 2px 3px" gives 1, 2, 3, 2.
  switch (v.size()) {
    case 1: return {v[0], v[0], v[0], v[0]};
    case 2: return {v[0], v[1], v[0], v[1]};
    case 3: return {v[0], v[1], v[2], v[1]};
    default: return {v[0], v[1], v[2], v[3]};
  }
}

template <class Read>
CornerRadii border_radius(std::string_view text, const Read& read) {
  // The part before the slash is horizontal: "10px 20px / 5px" gives 10, 20, 10, 20 across and 5
  // four times down. Without a slash the vertical radii copy the horizontal ones.
  const std::vector<std::string> halves = split_top_level_on(text, '/');
  if (halves.empty() || halves.size() > 2) return CornerRadii{};
  CornerRadii out;
  out.horizontal = corner_radii(halves[0], read);
  if (!out.horizontal[0].is_set()) return CornerRadii{};
  if (halves.size() == 2) {
    out.vertical = corner_radii(halves[1], read);
    if (!out.vertical[0].is_set()) return CornerRadii{};
  } else {
    out.vertical = out.horizontal;
  }
  return out;
}

Length plain_radius(std::string_view text) { return parse_length(text); }

}  // namespace

LengthQuad parse_corner_radii(std::string_view text) { return corner_radii(text, plain_radius); }

CornerRadii parse_border_radius(std::string_view text) { return border_radius(text, plain_radius); }

// The caller's reader decides what a piece means, but its result must still pass
// acceptable_radius.
CornerRadii parse_border_radius(std::string_view text, const RadiusReader& read) {
  return border_radius(text, read);
}

bool radius_needs_element_bases(std::string_view text) {
  bool waits = false;
  const auto stand_in = [&waits](std::string_view piece) {
    if (const Length l = parse_length(piece); l.is_set()) return l;
    // An unset length makes the whole parse fail, so a text with a broken piece answers false even
    // if another piece waits for the element.
    if (!needs_element_bases(piece, true)) return Length::not_set();
    waits = true;
    // Zero is an acceptable radius, so parsing goes on and checks the remaining pieces.
    return Length::zero();
  };
  // The parse must run before waits is read, because the reader sets it; the left side of &&
  // guarantees that. "10px 20px" parses but leaves waits false.
  return border_radius(text, stand_in).horizontal[0].is_set() && waits;
}

}  // namespace qv::style
