/*
 * Turns the text of a clip-path declaration into a ClipPathValue. parse_clip_path settles the
 * keywords, lifts a reference box out of the top-level words and hands the rest to
 * parse_shape_text, which tries the shape readers in turn until one succeeds. Those readers cut
 * their arguments into words, with split_round_radii taking off corner radii and split_at_centre
 * taking off a centre. A reader reports failure with an empty optional, and when no reader
 * succeeds the result is kind kNotSet. The functions here keep no state between calls.
 */
#include "style/values/clip_shape.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "style/values/length.h"
#include "style/values/shape_function.h"
#include "style/values/shape_position.h"
#include "style/values/value_text.h"
#include "svg/path_data.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

using Words = std::vector<std::string>;

// Expects lower-cased text and compares whole words, so the caller must lower-case first. None
// means that the word belongs to the shape text instead.
std::optional<GeometryBox> geometry_box_of(std::string_view lowered) {
  if (lowered == "margin-box") return GeometryBox::MarginBox;
  if (lowered == "border-box") return GeometryBox::BorderBox;
  if (lowered == "half-border-box") return GeometryBox::HalfBorderBox;
  if (lowered == "padding-box") return GeometryBox::PaddingBox;
  if (lowered == "content-box") return GeometryBox::ContentBox;
  return std::nullopt;
}

// Joins the half-open range from..to with single spaces; to must not exceed words.size(). An empty
// range gives an empty string.
std::string join_words(const Words& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out.push_back(' ');
    out += words[i];
  }
  return out;
}

// One to four lengths of a border-radius corner list, expanded to the corners
// top-left, top-right, bottom-right, bottom-left.
std::optional<LengthQuad> parse_corner_radius_list(std::string_view text) {
  const auto lengths = collect_lengths(shape_words(text));
  if (!lengths) return std::nullopt;
  const std::vector<Length>& l = *lengths;
  // Missing corners copy the diagonally opposite one: 1px 2px 3px becomes 1, 2, 3, 2, so
  // bottom-left takes the top-right value. No length, or more than four, is refused.
  switch (l.size()) {
    case 1: return LengthQuad{l[0], l[0], l[0], l[0]};
    case 2: return LengthQuad{l[0], l[1], l[0], l[1]};
    case 3: return LengthQuad{l[0], l[1], l[2], l[1]};
    case 4: return LengthQuad{l[0], l[1], l[2], l[3]};
    default: return std::nullopt;
  }
}

// The result of split_round_radii. Empty radii mean that the word "round" was absent; radii that
// fail to read make the whole split fail instead.
struct RoundSplit {
  Words before;  // the words ahead of "round", or all of them
  std::optional<CornerRadii> radii;
};

// Separates "<words> round <h> [/ <v>]"; none when "round" ends the list or
// its radii do not read.
std::optional<RoundSplit> split_round_radii(const Words& words) {
  std::size_t at = 0;
  while (at < words.size() && !ascii_equals_ignoring_case(words[at], "round")) ++at;
  if (at == words.size()) return RoundSplit{words, std::nullopt};
  if (at + 1 == words.size()) return std::nullopt;
  // The words after "round" are joined again because the slash may stand alone or touch its
  // neighbours. "5px / 2px" and "5px/2px" both split into a horizontal and a vertical list.
  const std::vector<std::string> parts = split_top_level_on(join_words(words, at + 1, words.size()), '/');
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  const auto horizontal = parse_corner_radius_list(parts[0]);
  // Without a slash the vertical radii are read from the same text as the horizontal ones, so
  // "round 5px" gives circular corners.
  const auto vertical = parse_corner_radius_list(parts.size() == 2 ? parts[1] : parts[0]);
  if (!horizontal || !vertical) return std::nullopt;
  return RoundSplit{Words(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at)),
                    CornerRadii{*horizontal, *vertical}};
}

// Reads the offsets ahead of "round" with the one-to-four expansion of box sides: inset(1px 2px
// 3px) stores 1, 2, 3, 2. The switch leaves the radii empty, and they are filled in once the
// offsets are known to be valid.
std::optional<ClipPathShape> parse_inset(std::string_view args) {
  const auto split = split_round_radii(shape_words(args));
  if (!split) return std::nullopt;
  const auto lengths = collect_lengths(split->before);
  if (!lengths) return std::nullopt;
  const std::vector<Length>& l = *lengths;
  InsetRect rect;
  switch (l.size()) {
    case 1: rect = {l[0], l[0], l[0], l[0], {}}; break;
    case 2: rect = {l[0], l[1], l[0], l[1], {}}; break;
    case 3: rect = {l[0], l[1], l[2], l[1], {}}; break;
    case 4: rect = {l[0], l[1], l[2], l[3], {}}; break;
    default: return std::nullopt;
  }
  rect.round = split->radii;
  return ClipPathShape{ClipPathShape::Inset{rect}};
}

// Tries the four extent keywords before the length reader, so a keyword never reaches
// parse_length. A word that is neither gives none, which makes the calling circle or ellipse fail.
std::optional<ShapeRadius> parse_shape_radius(std::string_view word) {
  const std::string lowered = ascii_lowercase(trim_value(word));
  if (lowered == "closest-side") return ShapeRadius::of(ShapeRadius::kClosestSide);
  if (lowered == "farthest-side") return ShapeRadius::of(ShapeRadius::kFarthestSide);
  if (lowered == "closest-corner") return ShapeRadius::of(ShapeRadius::kClosestCorner);
  if (lowered == "farthest-corner") return ShapeRadius::of(ShapeRadius::kFarthestCorner);
  const Length l = parse_length(word);
  if (!l.is_set()) return std::nullopt;
  return ShapeRadius::of_length(l);
}

// The radius words and the centre of circle() and ellipse(), split at the
// first "at"; none when the centre does not read.
struct RadiusAndCentre {
  Words radius_words;
  ShapePoint centre;
};

// Everything ahead of the first "at" is kept unread as radius words, and each caller sets its own
// limit on their number. Without an "at" all words are radius words and the centre stays at the
// percentage 0.5 on both axes.
std::optional<RadiusAndCentre> split_at_centre(std::string_view args) {
  Words words = shape_words(args);
  std::size_t at = 0;
  while (at < words.size() && !ascii_equals_ignoring_case(words[at], "at")) ++at;
  RadiusAndCentre out{Words(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at)),
                      ShapePoint{Length::percent(0.5f), Length::percent(0.5f)}};
  if (at + 1 < words.size()) {
    const auto centre = parse_shape_point(std::span<const std::string>(words).subspan(at + 1));
    if (!centre) return std::nullopt;
    out.centre = *centre;
  }
  return out;
}

std::optional<ClipPathShape> parse_circle(std::string_view args) {
  const auto split = split_at_centre(args);
  // A circle takes one radius at most, so circle(10px 20px) is refused here rather than dropping
  // the second word.
  if (!split || split->radius_words.size() > 1) return std::nullopt;
  ShapeRadius radius = ShapeRadius::of_length(Length::percent(0.5f));
  if (split->radius_words.size() == 1) {
    const auto r = parse_shape_radius(split->radius_words[0]);
    if (!r) return std::nullopt;
    radius = *r;
  }
  return ClipPathShape{ClipPathShape::Circle{split->centre.first, split->centre.second, radius}};
}

std::optional<ClipPathShape> parse_ellipse(std::string_view args) {
  const auto split = split_at_centre(args);
  if (!split || split->radius_words.size() > 2) return std::nullopt;
  ShapeRadius rx = ShapeRadius::of_length(Length::percent(0.5f));
  ShapeRadius ry = rx;
  if (!split->radius_words.empty()) {
    // With a single radius word front and back are the same element, so ellipse(20px) sets both
    // radii to 20px. With two words the first is horizontal and the second vertical.
    const auto a = parse_shape_radius(split->radius_words.front());
    const auto b = parse_shape_radius(split->radius_words.back());
    if (!a || !b) return std::nullopt;
    rx = *a;
    ry = *b;
  }
  return ClipPathShape{ClipPathShape::Ellipse{split->centre.first, split->centre.second, rx, ry}};
}

std::optional<ClipPathShape> parse_xywh(std::string_view args) {
  const auto split = split_round_radii(shape_words(args));
  // Exactly four words must precede "round"; unlike inset, nothing is expanded. The indexing below
  // relies on collect_lengths giving one length for each of those words.
  if (!split || split->before.size() != 4) return std::nullopt;
  const auto l = collect_lengths(split->before);
  if (!l) return std::nullopt;
  return ClipPathShape{ClipPathShape::Xywh{(*l)[0], (*l)[1], (*l)[2], (*l)[3], split->radii}};
}

// Separates auto, a valid side of rect(), from text that does not read at all. The first becomes a
// Length, the second none.
std::optional<Length> parse_length_or_auto(std::string_view text) {
  if (ascii_equals_ignoring_case(trim_value(text), "auto")) return Length::auto_();
  const Length l = parse_length(text);
  if (!l.is_set()) return std::nullopt;
  return l;
}

std::optional<ClipPathShape> parse_rect(std::string_view args) {
  const Words words = shape_words(args);
  // Both splittings are prepared because the choice depends on the content. rect(1px, 2px, 3px,
  // 4px) yields four comma pieces and uses them; a text with "round", or with fewer than two comma
  // pieces, uses the words instead.
  const std::vector<std::string> comma_pieces = split_top_level_on(args, ',');
  bool has_round = false;
  for (const std::string& w : words) has_round = has_round || ascii_equals_ignoring_case(w, "round");
  // The legacy form separates its four values with commas.
  const Words pieces = collect_split_pieces(has_round || comma_pieces.size() < 2 ? words : comma_pieces);
  const auto split = split_round_radii(pieces);
  if (!split || split->before.size() != 4) return std::nullopt;
  // Each side is held as an optional so that one unreadable side refuses the whole shape. The
  // dereferences after the loop are valid because the loop returns at the first empty one.
  std::optional<Length> side[4];
  for (int i = 0; i < 4; ++i) {
    side[i] = parse_length_or_auto(split->before[static_cast<std::size_t>(i)]);
    if (!side[i]) return std::nullopt;
  }
  return ClipPathShape{ClipPathShape::Rect{*side[0], *side[1], *side[2], *side[3], split->radii}};
}

std::optional<ClipPathShape> parse_polygon(std::string_view text) {
  const auto args = find_function_args(text, "polygon(");
  if (!args) return std::nullopt;
  Words pieces = collect_split_pieces(split_top_level_on(*args, ','));
  if (pieces.empty()) return std::nullopt;
  ClipPathShape::Polygon polygon;
  // The fill rule must be a comma piece of its own. In "evenodd, 0 0, 9px 0, 0 9px" it is taken
  // off and three points remain, whereas "evenodd 0 0" stays one piece of three words and fails
  // the point check below.
  const std::string first = ascii_lowercase(pieces.front());
  if (first == "evenodd" || first == "nonzero") {
    polygon.evenodd = first == "evenodd";
    polygon.fill_rule_given = true;
    pieces.erase(pieces.begin());
  }
  // Counted after the fill rule has been removed, so a polygon that is accepted has at least three
  // points.
  if (pieces.size() < 3) return std::nullopt;
  polygon.points.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    const Words xy = shape_words(piece);
    if (xy.size() != 2) return std::nullopt;
    const Length x = parse_length(xy[0]);
    const Length y = parse_length(xy[1]);
    if (!x.is_set() || !y.is_set()) return std::nullopt;
    polygon.points.emplace_back(x, y);
  }
  return ClipPathShape{std::move(polygon)};
}

// Tells whether a character would extend a fill-rule keyword into a longer word. parse_path_shape
// uses it to keep "nonzero2" from being read as "nonzero".
bool continues_word(char c) {
  return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view skip_leading_white_space(std::string_view text) {
  return util::trim_unicode_white_space_front(text);
}

// SVG user units are CSS pixels: each coordinate × 0.75 in single precision.
std::vector<ClipPathSegment> collect_path_segments(const std::vector<svg::SvgPathSegment>& segments) {
  std::vector<ClipPathSegment> out;
  out.reserve(segments.size());
  for (const svg::SvgPathSegment& s : segments) {
    ClipPathSegment c;
    // The kind is carried over by its numeric value, so both enumerations must give the same
    // number to the same command. Reordering one of them alone would silently change the path.
    c.kind = static_cast<ClipPathSegment::Kind>(static_cast<std::uint8_t>(s.kind));
    // All six slots are scaled, whatever the kind uses. A user unit is 1/96 inch and a point 1/72
    // inch, so a coordinate of 100 becomes 75 points.
    for (std::size_t i = 0; i < 6; ++i) c.coords[i] = Pt::from_f32(s.p[i] * 0.75f);
    out.push_back(c);
  }
  return out;
}

std::optional<ClipPathShape> parse_path_shape(std::string_view text) {
  const auto args = find_function_args(text, "path(");
  if (!args) return std::nullopt;
  std::string_view rest = skip_leading_white_space(*args);
  ClipPathShape::Path path;
  // Both fill rules are seven characters long, which allows one fixed-length prefix test. The size
  // check comes first, so rest[7] is read only when it exists.
  if (rest.size() >= 7 && (rest.size() == 7 || !continues_word(rest[7]))) {
    const std::string rule = ascii_lowercase(rest.substr(0, 7));
    if (rule == "evenodd" || rule == "nonzero") {
      path.evenodd = rule == "evenodd";
      path.fill_rule_given = true;
      rest = skip_leading_white_space(rest.substr(7));
      // The comma after the fill rule is optional here, and the path data may follow after white
      // space alone.
      if (!rest.empty() && rest.front() == ',') rest = skip_leading_white_space(rest.substr(1));
    }
  }
  // A quoted string must be the last thing in the arguments, so other text after its closing quote
  // refuses the shape. Without a quoted string, the trimmed remainder itself is taken as path
  // data.
  if (auto quoted = parse_css_string_literal(rest)) {
    if (!trim_value(quoted->second).empty()) return std::nullopt;
    path.data = std::move(quoted->first);
  } else {
    path.data = std::string(trim_value(rest));
    if (path.data.empty()) return std::nullopt;
  }
  const std::vector<svg::SvgPathSegment> segments = svg::parse_svg_path_data(path.data);
  // Data that yields no segment is refused, so a stored Path has at least one segment beside its
  // original text.
  if (segments.empty()) return std::nullopt;
  path.segments = collect_path_segments(segments);
  return ClipPathShape{std::move(path)};
}

// The shape kinds in the order they are tried: the first that reads wins.
std::optional<ClipPathShape> parse_shape_text(std::string_view text) {
  struct Simple {
    std::string_view name;
    std::optional<ClipPathShape> (*read)(std::string_view args);
  };
  static constexpr Simple kSimple[] = {
      {"inset(", parse_inset}, {"circle(", parse_circle}, {"ellipse(", parse_ellipse},
      {"xywh(", parse_xywh},   {"rect(", parse_rect},
  };
  for (const Simple& kind : kSimple) {
    if (const auto args = find_function_args(text, kind.name)) {
      // A reader that fails does not end the search: the remaining kinds still get their turn on
      // the same text.
      if (auto shape = kind.read(*args)) return shape;
    }
  }
  // These three readers receive the whole text rather than extracted arguments, so they stand
  // outside the table.
  if (auto shape = parse_polygon(text)) return shape;
  if (auto shape = parse_path_shape(text)) return shape;
  if (auto shape = parse_shape_function(text)) return ClipPathShape{std::move(*shape)};
  return std::nullopt;
}

}  // namespace

ClipPathValue parse_clip_path(std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  if (trimmed.empty()) return ClipPathValue::of(ClipPathValue::kNotSet);
  const std::string lowered = ascii_lowercase(trimmed);
  if (lowered == "inherit") return ClipPathValue::of(ClipPathValue::kInherit);
  if (lowered == "initial" || lowered == "unset") return ClipPathValue::of(ClipPathValue::kInitial);
  if (lowered == "none") return ClipPathValue::of(ClipPathValue::kNone);

  std::optional<GeometryBox> box;
  std::string shape_text;
  // Splitting only at top-level white space keeps a function with its arguments in one piece.
  // "circle(5px at 0 0) padding-box" gives two pieces, and the box may stand before or after the
  // shape.
  for (const std::string& raw : split_top_level_whitespace(trimmed)) {
    const std::string_view piece = trim_value(raw);
    if (piece.empty()) continue;
    if (const auto b = geometry_box_of(ascii_lowercase(piece))) {
      // A second box keyword refuses the whole value, even when it repeats the first.
      if (box) return ClipPathValue::of(ClipPathValue::kNotSet);
      box = b;
      continue;
    }
    if (!shape_text.empty()) shape_text.push_back(' ');
    shape_text += piece;
  }
  const GeometryBox reference_box = box.value_or(GeometryBox::BorderBox);
  // With no shape text a lone box is a complete value, stored as BoxOnly. With neither box nor
  // shape nothing usable was given.
  if (shape_text.empty()) {
    if (!box) return ClipPathValue::of(ClipPathValue::kNotSet);
    return ClipPathValue::of_shape(ClipPathShape{ClipPathShape::BoxOnly{}}, reference_box);
  }
  auto shape = parse_shape_text(shape_text);
  if (!shape) return ClipPathValue::of(ClipPathValue::kNotSet);
  return ClipPathValue::of_shape(std::move(*shape), reference_box);
}

bool clip_path_value_supported(std::string_view text) {
  // Tested apart because parse_clip_path has no branch for this keyword.
  if (ascii_equals_ignoring_case(trim_value(text), "revert-layer")) return true;
  return parse_clip_path(text).is_set();
}

}  // namespace qv::style
