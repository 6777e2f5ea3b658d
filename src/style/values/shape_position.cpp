/*
 * Reads positions of one, two or four words into a ShapePoint, and single words for one axis.
 * Words are first matched to an Edge, and the edge then becomes a percentage or an offset measured
 * from it. An unset Length means "does not fit this axis" and lets the readers try the words in
 * swapped order before they give up. Nothing is resolved to a final size: an offset from the far
 * edge stays a mix of percentage and length.
 */
#include "style/values/shape_position.h"

#include <array>

#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// Shared by both axes: Near is left or top, Far is right or bottom, and None marks a word that
// does not belong to the axis asked for.
enum class Edge { Near, Center, Far, None };

constexpr std::array<std::string_view, 4> kLeftWords = {"left", "start", "x-start", "inline-start"};
constexpr std::array<std::string_view, 4> kRightWords = {"right", "end", "x-end", "inline-end"};
// start and end stand in the tables of both axes, so their place in the text decides: "start end"
// is 0% across and 100% down.
constexpr std::array<std::string_view, 4> kTopWords = {"top", "start", "y-start", "block-start"};
constexpr std::array<std::string_view, 4> kBottomWords = {"bottom", "end", "y-end", "block-end"};

bool one_of(std::string_view word, const std::array<std::string_view, 4>& table) {
  for (std::string_view w : table) {
    if (w == word) return true;
  }
  return false;
}

// `lowered` is already lower-cased.
Edge horizontal_edge_of(std::string_view lowered) {
  if (one_of(lowered, kLeftWords)) return Edge::Near;
  if (one_of(lowered, kRightWords)) return Edge::Far;
  if (lowered == "center") return Edge::Center;
  return Edge::None;
}

Edge vertical_edge_of(std::string_view lowered) {
  if (one_of(lowered, kTopWords)) return Edge::Near;
  if (one_of(lowered, kBottomWords)) return Edge::Far;
  if (lowered == "center") return Edge::Center;
  return Edge::None;
}

// Percentages are fractions here, so 1.0 is 100%. None gives the unset length that callers test
// for.
Length keyword_percent(Edge edge) {
  switch (edge) {
    case Edge::Near: return Length::percent(0.0f);
    case Edge::Center: return Length::percent(0.5f);
    case Edge::Far: return Length::percent(1.0f);
    case Edge::None: break;
  }
  return Length::not_set();
}

Length horizontal_keyword_percent(std::string_view lowered) { return keyword_percent(horizontal_edge_of(lowered)); }
Length vertical_keyword_percent(std::string_view lowered) { return keyword_percent(vertical_edge_of(lowered)); }

// The negation of a Pt on the thousandth grid (rounded there first).
Pt negate_pt(Pt p) { return Pt::from_milli(-static_cast<__int128>(p.to_milli())); }

// 100% minus an offset, kept unresolved.
Length from_far_edge(const Length& offset) {
  // The mix holds pt, percent, em and rem in that order. "right 2em" becomes percent 1.0 with em
  // -2, which is 100% - 2em.
  const LengthMix& m = offset.mix;
  switch (offset.kind) {
    case Length::Kind::Pt: return Length::calc(LengthMix{negate_pt(m.pt), 1.0f, 0.0f, 0.0f});
    // Stays a plain percentage: 25% from the far edge is 0.75.
    case Length::Kind::Percent: return Length::percent(1.0f - m.percent);
    case Length::Kind::Em: return Length::calc(LengthMix{Pt(), 1.0f, -m.em, 0.0f});
    case Length::Kind::Rem: return Length::calc(LengthMix{Pt(), 1.0f, 0.0f, -m.rem});
    // The percentage part is taken from 1.0 and the other parts change sign, so 10% + 1em becomes
    // 90% - 1em.
    case Length::Kind::Calc: return Length::calc(LengthMix{negate_pt(m.pt), 1.0f - m.percent, -m.em, -m.rem});
    default: return offset;  // Auto, Inherit, Initial: passed on unchanged
  }
}

// A keyword and its offset on one axis: the offset from the near edge, or
// 100% minus it from the far edge; center and other words take no offset.
Length edge_offset(Edge edge, const Length& offset) {
  if (edge == Edge::Near) return offset;
  if (edge == Edge::Far) return from_far_edge(offset);
  return Length::not_set();
}

Length parse_horizontal_edge(std::string_view keyword, const Length& offset) {
  return edge_offset(horizontal_edge_of(ascii_lowercase(keyword)), offset);
}

Length parse_vertical_edge(std::string_view keyword, const Length& offset) {
  return edge_offset(vertical_edge_of(ascii_lowercase(keyword)), offset);
}

// Joins two axis results into a point; one unset axis is enough to refuse it.
std::optional<ShapePoint> both(Length x, Length y) {
  if (!x.is_set() || !y.is_set()) return std::nullopt;
  return ShapePoint{x, y};
}

std::optional<ShapePoint> one_word(const std::string& word) {
  const Length l = parse_length(word);
  // A lone length is the horizontal one, and the vertical axis is centred.
  if (l.is_set()) return ShapePoint{l, Length::percent(0.5f)};
  const std::string lowered = ascii_lowercase(word);
  if (lowered == "center") return ShapePoint{Length::percent(0.5f), Length::percent(0.5f)};
  const Length x = horizontal_keyword_percent(lowered);
  if (x.is_set()) return ShapePoint{x, Length::percent(0.5f)};
  // Words that fit both axes were taken as horizontal above, so a lone "start" gives 0%, 50%,
  // while "top" gets here and gives 50%, 0%.
  const Length y = vertical_keyword_percent(lowered);
  if (y.is_set()) return ShapePoint{Length::percent(0.5f), y};
  return std::nullopt;
}

std::optional<ShapePoint> two_words(const std::string& first, const std::string& second) {
  const Length a = parse_length(first);
  const Length b = parse_length(second);
  if (a.is_set() && b.is_set()) return ShapePoint{a, b};
  // The order x then y is tried first. For "top right" it fails, as top is no horizontal word, and
  // the swapped reading below gives 100%, 0%.
  if (auto p = both(parse_horizontal_position(first), parse_vertical_position(second))) return p;
  return both(parse_horizontal_position(second), parse_vertical_position(first));
}

std::optional<ShapePoint> four_words(std::span<const std::string> w) {
  const Length first_offset = parse_length(w[1]);
  const Length second_offset = parse_length(w[3]);
  if (!first_offset.is_set() || !second_offset.is_set()) return std::nullopt;
  if (auto p = both(parse_horizontal_edge(w[0], first_offset), parse_vertical_edge(w[2], second_offset))) return p;
  // An offset moves together with its keyword. "bottom 10px right 20px" fails in the first order
  // and gives x as 100% - 20px and y as 100% - 10px here.
  return both(parse_horizontal_edge(w[2], second_offset), parse_vertical_edge(w[0], first_offset));
}

}  // namespace

std::vector<std::string> shape_words(std::string_view text) {
  return collect_split_pieces(split_top_level_whitespace(text));
}

// An empty list and three words are refused, so callers may pass the rest after a marker word
// without checking that anything is left.
std::optional<ShapePoint> parse_shape_point(std::span<const std::string> words) {
  switch (words.size()) {
    case 1: return one_word(words[0]);
    case 2: return two_words(words[0], words[1]);
    case 4: return four_words(words);
    default: return std::nullopt;
  }
}

// Lengths are tried before keywords. The result is unset when neither fits, as for "top", which
// two_words uses to detect the swapped order.
Length parse_horizontal_position(std::string_view word) {
  const Length l = parse_length(word);
  if (l.is_set()) return l;
  return horizontal_keyword_percent(ascii_lowercase(word));
}

Length parse_vertical_position(std::string_view word) {
  const Length l = parse_length(word);
  if (l.is_set()) return l;
  return vertical_keyword_percent(ascii_lowercase(word));
}

}  // namespace qv::style
