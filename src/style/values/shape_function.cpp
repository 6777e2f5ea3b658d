/*
 * Builds a ShapeFunction from shape() text by cutting it into ever smaller parts: arguments at
 * commas, pieces into words, and words around the markers "with" and "of". parse_shape_function
 * reads the header itself and passes each later piece to parse_command, which chooses the reading
 * by the command name. End points come from the shared position reader in "to" mode and from two
 * plain lengths in "by" mode. A failure at any depth comes back as nullopt, false or an unset
 * length, and the whole shape is then given up.
 */
#include "style/values/shape_function.h"

#include <span>
#include <string>
#include <vector>

#include "style/cascade/selector.h"
#include "style/values/length.h"
#include "style/values/shape_position.h"
#include "style/values/transform.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using Words = std::vector<std::string>;
using WordSpan = std::span<const std::string>;

// 180 divided by pi. parse_angle gives radians and Arc::rotation is kept in degrees, so 90deg
// arrives as about 1.5708 and is stored as about 90.
constexpr float kDegreesPerRadian = 57.29578f;

std::optional<CoordMode> parse_coord_mode(std::string_view word) {
  const std::string lowered = ascii_lowercase(word);
  if (lowered == "to") return CoordMode::To;
  if (lowered == "by") return CoordMode::By;
  return std::nullopt;
}

// "to": a position (keywords allowed); "by": exactly two lengths.
std::optional<ShapePoint> parse_command_point(WordSpan words, CoordMode mode) {
  if (mode == CoordMode::To) return parse_shape_point(words);
  // A displacement has no edges to refer to, so keywords such as left fail here because
  // parse_length leaves them unset.
  if (words.size() != 2) return std::nullopt;
  const Length x = parse_length(words[0]);
  const Length y = parse_length(words[1]);
  if (!x.is_set() || !y.is_set()) return std::nullopt;
  return ShapePoint{x, y};
}

// Tries three forms in turn: two lengths, measured from the start point; two lengths with "from"
// and a named anchor; and a position, measured from the origin.
std::optional<ControlPoint> parse_control_point(WordSpan words) {
  using Anchor = ControlPoint::Anchor;
  if (words.size() == 2) {
    const Length x = parse_length(words[0]);
    const Length y = parse_length(words[1]);
    // There is no refusal when this fails: "left 20px" falls through to the position reader and
    // becomes 0%, 20px with the Origin anchor.
    if (x.is_set() && y.is_set()) return ControlPoint{x, y, Anchor::Start};
  }
  // Once "from" stands in third place the form is settled, and errors are final. Four words
  // without it, such as "right 10px bottom 20px", go on to the position reader.
  if (words.size() == 4 && ascii_equals_ignoring_case(words[2], "from")) {
    const Length x = parse_length(words[0]);
    const Length y = parse_length(words[1]);
    if (!x.is_set() || !y.is_set()) return std::nullopt;
    const std::string anchor = ascii_lowercase(words[3]);
    if (anchor == "start") return ControlPoint{x, y, Anchor::Start};
    if (anchor == "end") return ControlPoint{x, y, Anchor::End};
    if (anchor == "origin") return ControlPoint{x, y, Anchor::Origin};
    return std::nullopt;
  }
  const auto p = parse_shape_point(words);
  if (!p) return std::nullopt;
  return ControlPoint{p->first, p->second, Anchor::Origin};
}

struct ControlPair {
  ControlPoint first;
  ControlPoint second;  // absent for a quadratic curve
};

// The words are joined again because the slash need not have spaces around it. "10px 20px/30px
// 40px" holds the word "20px/30px"; joined and split at the slash it gives "10px 20px" and "30px
// 40px". A slash inside calc() is not at the top level and does not split.
std::optional<ControlPair> parse_curve_control_points(WordSpan words) {
  std::string joined;
  for (const std::string& w : words) {
    if (!joined.empty()) joined.push_back(' ');
    joined += w;
  }
  const std::vector<std::string> parts = split_top_level_on(joined, '/');
  // One part makes a quadratic curve and two make a cubic one.
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  ControlPair out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto c = parse_control_point(shape_words(parts[i]));
    if (!c) return std::nullopt;
    (i == 0 ? out.first : out.second) = *c;
  }
  return out;
}

// Decides whether the word after the first radius is an option or a second radius. An option added
// to the loop in parse_arc_options must be added here too, or it would be read as a radius when it
// comes first.
bool is_arc_option(std::string_view lowered) {
  return lowered == "cw" || lowered == "ccw" || lowered == "small" || lowered == "large" || lowered == "rotate";
}

// The words after "of": radii, then options each given at most once.
bool parse_arc_options(WordSpan words, ShapeCommand::Arc& arc) {
  // The caller has already set the end point and mode. On false the arc may be half filled and
  // must be thrown away.
  if (words.empty()) return false;
  arc.radius_x = parse_length(words[0]);
  if (!arc.radius_x.is_set()) return false;
  arc.radius_y = arc.radius_x;
  std::size_t i = 1;
  // "10px cw" keeps 10px for both radii and starts the options at word 1; "10px 5px cw" sets the
  // second radius to 5px and starts at word 2.
  if (words.size() > 1 && !is_arc_option(ascii_lowercase(words[1]))) {
    arc.radius_y = parse_length(words[1]);
    if (!arc.radius_y.is_set()) return false;
    i = 2;
  }
  bool direction_seen = false;
  bool size_seen = false;
  bool rotate_seen = false;
  for (; i < words.size(); ++i) {
    const std::string option = ascii_lowercase(words[i]);
    if (option == "cw" || option == "ccw") {
      // The flag covers the pair, so "cw ccw" is refused just like "cw cw". An option that is not
      // given leaves the default of Arc in place.
      if (direction_seen) return false;
      direction_seen = true;
      arc.clockwise = option == "cw";
    } else if (option == "small" || option == "large") {
      if (size_seen) return false;
      size_seen = true;
      arc.large = option == "large";
    } else if (option == "rotate") {
      // The bound check comes before words[i + 1] is read, so a trailing "rotate" is refused.
      if (rotate_seen || i + 1 >= words.size()) return false;
      const auto angle = parse_angle(words[i + 1]);
      if (!angle) return false;
      rotate_seen = true;
      arc.rotation = *angle * kDegreesPerRadian;
      // Steps over the angle, which the loop would otherwise take for an unknown option.
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// The index of the first "with" (or "of") word, counted from the command word.
std::optional<std::size_t> first_keyword(const Words& words, bool with) {
  WordCursor cursor{words, 0};
  return with ? find_keyword_with(cursor) : find_keyword_of(cursor);
}

// Needs at least one word, since w[0] is read at once.
std::optional<ShapeCommand> parse_command(const Words& w) {
  const std::string name = ascii_lowercase(w[0]);
  const WordSpan all(w);
  if (name == "close") {
    if (w.size() != 1) return std::nullopt;
    return ShapeCommand{ShapeCommand::Close{}};
  }
  // Apart from close, the shortest command has three words, such as "hline to 10px". This check
  // also covers the reads of w[1] and w[2] below.
  if (w.size() < 3) return std::nullopt;
  const auto mode = parse_coord_mode(w[1]);
  if (!mode) return std::nullopt;

  if (name == "move" || name == "line") {
    const auto p = parse_command_point(all.subspan(2), *mode);
    if (!p) return std::nullopt;
    if (name == "move") return ShapeCommand{ShapeCommand::Move{p->first, p->second, *mode}};
    return ShapeCommand{ShapeCommand::Line{p->first, p->second, *mode}};
  }
  if (name == "hline" || name == "vline") {
    if (w.size() != 3) return std::nullopt;
    const bool horizontal = name == "hline";
    // With "to", the axis decides which keywords fit: hline takes left but not top, and vline the
    // reverse. With "by", just a length will do.
    const Length v = *mode == CoordMode::By ? parse_length(w[2])
                     : horizontal           ? parse_horizontal_position(w[2])
                                            : parse_vertical_position(w[2]);
    if (!v.is_set()) return std::nullopt;
    if (horizontal) return ShapeCommand{ShapeCommand::HLine{v, *mode}};
    return ShapeCommand{ShapeCommand::VLine{v, *mode}};
  }
  if (name == "curve") {
    if (w.size() < 6) return std::nullopt;
    const auto with = first_keyword(w, true);
    // An index below 3 means that no word stands between the mode and "with". It also keeps the
    // subtraction below from giving an empty or wrapped count.
    if (!with || *with < 3) return std::nullopt;
    // In "curve by 10px 20px with 5px 5px" the index is 4, so the end point gets the two words
    // from 2 on and the control points start at word 5. A trailing "with" leaves an empty span,
    // which is refused.
    const auto end = parse_command_point(all.subspan(2, *with - 2), *mode);
    const auto controls = parse_curve_control_points(all.subspan(*with + 1));
    if (!end || !controls) return std::nullopt;
    return ShapeCommand{ShapeCommand::Curve{end->first, end->second, controls->first, controls->second, *mode}};
  }
  if (name == "smooth") {
    const auto with = first_keyword(w, true);
    if (with && *with < 3) return std::nullopt;
    // Without "with", the words after the mode all belong to the end point, and the control point
    // stays at its default.
    const std::size_t end_words = with ? *with - 2 : w.size() - 2;
    const auto end = parse_command_point(all.subspan(2, end_words), *mode);
    if (!end) return std::nullopt;
    ShapeCommand::Smooth smooth{end->first, end->second, ControlPoint{}, *mode};
    if (with) {
      const auto control = parse_control_point(all.subspan(*with + 1));
      if (!control) return std::nullopt;
      smooth.control = *control;
    }
    return ShapeCommand{smooth};
  }
  if (name == "arc") {
    if (w.size() < 6) return std::nullopt;
    const auto of = first_keyword(w, false);
    // Same index rule as for curve: in "arc by 10px 10px of 5px" the index is 4, and the radii
    // start at word 5.
    if (!of || *of < 3) return std::nullopt;
    const auto end = parse_command_point(all.subspan(2, *of - 2), *mode);
    if (!end) return std::nullopt;
    ShapeCommand::Arc arc;
    arc.x = end->first;
    arc.y = end->second;
    arc.mode = *mode;
    if (!parse_arc_options(all.subspan(*of + 1), arc)) return std::nullopt;
    return ShapeCommand{arc};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ShapeFunction> parse_shape_function(std::string_view text) {
  const auto args = find_function_args(text, "shape(");
  if (!args) return std::nullopt;
  // Commas inside nested functions such as min() do not split, so a piece is the header or one
  // whole command.
  const Words pieces = collect_split_pieces(split_top_level_on(*args, ','));
  // A header without a command is refused.
  if (pieces.size() < 2) return std::nullopt;

  ShapeFunction shape;
  const Words header = shape_words(pieces[0]);
  std::size_t at = 0;
  if (!header.empty()) {
    const std::string rule = ascii_lowercase(header[0]);
    if (rule == "evenodd" || rule == "nonzero") {
      shape.evenodd = rule == "evenodd";
      // Recorded separately because evenodd is false both for a written nonzero and for no rule at
      // all.
      shape.fill_rule_given = true;
      at = 1;
    }
  }
  // at is 1 after a fill rule and 0 otherwise; the bound check also refuses an empty header or a
  // lone rule.
  if (at >= header.size() || !ascii_equals_ignoring_case(header[at], "from")) return std::nullopt;
  const auto start = parse_shape_point(WordSpan(header).subspan(at + 1));
  if (!start) return std::nullopt;
  shape.start_x = start->first;
  shape.start_y = start->second;

  shape.commands.reserve(pieces.size() - 1);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const Words words = shape_words(pieces[i]);
    auto command = parse_command(words);
    if (!command) return std::nullopt;
    shape.commands.push_back(std::move(*command));
  }
  return shape;
}

}  // namespace qv::style
