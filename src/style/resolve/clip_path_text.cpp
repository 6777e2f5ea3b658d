/*
 * Writes clip-path shapes as CSS text by appending to a string the caller owns. append_clip_path
 * selects the branch for the shape held in the variant, and the helpers above it write the
 * recurring pieces: coordinate pairs, radii, control points, rounded corners and, for shape(), the
 * individual commands. Helpers add no separator around their own output, so the calling branch
 * decides on commas and blanks. The fmt_ functions start with an empty string and run the matching
 * append function on it.
 */
#include "style/resolve/clip_path_text.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "style/resolve/text_forms.h"

namespace qv::style {

namespace {

// The float nearest to 0.0005 degrees: smaller arc rotations are not printed.
constexpr float kArcRotationThreshold = 0.0005f;

// The fill-rule keyword to print, or empty when none was written.
std::string_view fill_rule_keyword(bool evenodd, bool fill_rule_given) {
  // An evenodd shape prints its keyword whether or not the rule was marked as given. As nonzero is
  // the CSS default, it appears only when it was written. Callers test the result for emptiness to
  // decide whether a separator follows.
  if (evenodd) return "evenodd";
  if (fill_rule_given) return "nonzero";
  return {};
}

void append_shape_radius(std::string& out, const ShapeRadius& radius) {
  // The tag is looked at only when the radius is no length; a tag outside the four keywords adds
  // nothing.
  if (radius.is_length()) {
    append_length_css(out, radius.length);
    return;
  }
  switch (radius.tag) {
    case ShapeRadius::kClosestSide: out += "closest-side"; break;
    case ShapeRadius::kFarthestSide: out += "farthest-side"; break;
    case ShapeRadius::kClosestCorner: out += "closest-corner"; break;
    case ShapeRadius::kFarthestCorner: out += "farthest-corner"; break;
    default: break;
  }
}

void append_control_point(std::string& out, const Length& x, const Length& y,
                          ControlPoint::Anchor anchor) {
  append_length_css(out, x);
  out += ' ';
  append_length_css(out, y);
  // An anchor other than End or Origin prints no suffix, which leaves the plain coordinate pair.
  switch (anchor) {
    case ControlPoint::Anchor::End: out += " from end"; break;
    case ControlPoint::Anchor::Origin: out += " from origin"; break;
    default: break;
  }
}

void append_control_point(std::string& out, const ControlPoint& point) {
  append_control_point(out, point.x, point.y, point.anchor);
}

void append_pair(std::string& out, const Length& x, const Length& y) {
  append_length_css(out, x);
  out += ' ';
  append_length_css(out, y);
}

// Path data between double quotes: tab, line feed and carriage return as CSS
// hex escapes with their terminating space, quote and backslash escaped.
// Every byte they match is ASCII, so walking bytes equals walking characters.
void append_escaped_path_data(std::string& out, std::string_view data) {
  out += '"';
  for (char c : data) {
    switch (c) {
      // The blank closes the hex escape. Without it, a line feed followed by the digit 5 would be
      // written as \a5 and read back as the single character U+00A5.
      case '\t': out += "\\9 "; break;
      case '\n': out += "\\a "; break;
      case '\r': out += "\\d "; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  out += '"';
}

// Rounded corners count only when the first of the eight radii is set.
bool has_round(const std::optional<CornerRadii>& round) {
  // The optional is tested before its content, so callers may dereference round once this returns
  // true.
  return round && round->horizontal[0].is_set();
}

// The trailing blank belongs to the word, so a coordinate can be appended directly after it.
std::string_view coord_word(CoordMode mode) { return mode == CoordMode::By ? "by " : "to "; }

void append_command(std::string& out, const ShapeCommand& command) {
  std::visit(
      [&out](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // The branches are chosen at compile time for each alternative, because the members
        // differ: an HLine has no y and a VLine no x.
        if constexpr (std::is_same_v<C, ShapeCommand::Move>) {
          out += "move ";
          out += coord_word(c.mode);
          append_pair(out, c.x, c.y);
        } else if constexpr (std::is_same_v<C, ShapeCommand::Line>) {
          out += "line ";
          out += coord_word(c.mode);
          append_pair(out, c.x, c.y);
        } else if constexpr (std::is_same_v<C, ShapeCommand::HLine>) {
          out += "hline ";
          out += coord_word(c.mode);
          append_length_css(out, c.x);
        } else if constexpr (std::is_same_v<C, ShapeCommand::VLine>) {
          out += "vline ";
          out += coord_word(c.mode);
          append_length_css(out, c.y);
        } else if constexpr (std::is_same_v<C, ShapeCommand::Curve>) {
          out += "curve ";
          out += coord_word(c.mode);
          append_pair(out, c.x, c.y);
          out += " with ";
          append_control_point(out, c.control1);
          // A curve has at least one control point, so " with " is written without a test and a
          // second point follows after a slash: "curve to x y with a b / c d".
          if (c.control2.is_present()) {
            out += " / ";
            append_control_point(out, c.control2);
          }
        } else if constexpr (std::is_same_v<C, ShapeCommand::Smooth>) {
          out += "smooth ";
          out += coord_word(c.mode);
          append_pair(out, c.x, c.y);
          // Here the single control point is optional, so " with " has to stay inside the test;
          // otherwise it would dangle before the next comma.
          if (c.control.is_present()) {
            out += " with ";
            append_control_point(out, c.control);
          }
        } else if constexpr (std::is_same_v<C, ShapeCommand::Arc>) {
          out += "arc ";
          out += coord_word(c.mode);
          append_pair(out, c.x, c.y);
          out += " of ";
          append_length_css(out, c.radius_x);
          // One radius stands for both when they are equal, as CSS allows: equal radii give "of
          // r", different ones "of rx ry".
          if (!(c.radius_y == c.radius_x)) {
            out += ' ';
            append_length_css(out, c.radius_y);
          }
          // The small arc and the counter-clockwise sweep are the CSS defaults, so only their
          // opposites are spelled out.
          if (c.large) out += " large";
          if (c.clockwise) out += " cw";
          // A NaN rotation fails the test and is left out.
          if (std::fabs(c.rotation) > kArcRotationThreshold) {
            out += " rotate ";
            append_number(out, c.rotation, 3);
            out += "deg";
          }
        } else {
          // This last branch takes every alternative not named above. A new command type added to
          // the variant would compile and print "close" until it gets a branch of its own.
          out += "close";
        }
      },
      command.v);
}

void append_box_with_round(std::string& out, std::string_view name, const Length& a, const Length& b,
                           const Length& c, const Length& d, const std::optional<CornerRadii>& round) {
  out += name;
  out += '(';
  // The four lengths are printed in the order received. Their meaning is up to the caller: x, y,
  // width, height for xywh, and top, right, bottom, left for rect.
  append_length_quad(out, LengthQuad{a, b, c, d});
  if (has_round(round)) {
    out += " round ";
    append_corner_radii(out, *round);
  }
  out += ')';
}

}  // namespace

void append_inset(std::string& out, const InsetRect& rect) {
  // The order top, right, bottom, left is the one inset() is read in. No name or parentheses are
  // written here; append_clip_path adds them, while fmt_inset returns the bare body.
  append_length_quad(out, LengthQuad{rect.top, rect.right, rect.bottom, rect.left});
  if (has_round(rect.round)) {
    out += " round ";
    append_corner_radii(out, *rect.round);
  }
}

std::string fmt_inset(const InsetRect& rect) {
  std::string out;
  append_inset(out, rect);
  return out;
}

std::string fmt_shape_radius(const ShapeRadius& radius) {
  std::string out;
  append_shape_radius(out, radius);
  return out;
}

// Takes the coordinates and anchor separately, so a caller needs no ControlPoint object.
std::string fmt_control_point(const Length& x, const Length& y, ControlPoint::Anchor anchor) {
  std::string out;
  append_control_point(out, x, y, anchor);
  return out;
}

// Text already in out is kept, so a caller can put other output in front.
void append_clip_path(std::string& out, const ClipPathShape& shape) {
  std::visit(
      [&out](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // The chain has no final else: an alternative without a branch prints nothing and raises
        // no compile error.
        if constexpr (std::is_same_v<S, ClipPathShape::Inset>) {
          out += "inset(";
          append_inset(out, s.rect);
          out += ')';
        } else if constexpr (std::is_same_v<S, ClipPathShape::Circle>) {
          out += "circle(";
          append_shape_radius(out, s.radius);
          // The centre is printed whether or not it is the default, here and for ellipse().
          out += " at ";
          append_pair(out, s.center_x, s.center_y);
          out += ')';
        } else if constexpr (std::is_same_v<S, ClipPathShape::Ellipse>) {
          out += "ellipse(";
          append_shape_radius(out, s.radius_x);
          out += ' ';
          append_shape_radius(out, s.radius_y);
          out += " at ";
          append_pair(out, s.center_x, s.center_y);
          out += ')';
        } else if constexpr (std::is_same_v<S, ClipPathShape::Xywh>) {
          append_box_with_round(out, "xywh", s.x, s.y, s.width, s.height, s.round);
        } else if constexpr (std::is_same_v<S, ClipPathShape::Rect>) {
          append_box_with_round(out, "rect", s.top, s.right, s.bottom, s.left, s.round);
        } else if constexpr (std::is_same_v<S, ClipPathShape::Polygon>) {
          out += "polygon(";
          const std::string_view rule = fill_rule_keyword(s.evenodd, s.fill_rule_given);
          // The fill rule counts as the first list item, so the comma logic covers both cases:
          // "evenodd, x y, x y" with a rule and "x y, x y" without one.
          bool first = true;
          if (!rule.empty()) {
            out += rule;
            first = false;
          }
          for (const auto& [x, y] : s.points) {
            if (!first) out += ", ";
            first = false;
            append_pair(out, x, y);
          }
          out += ')';
        } else if constexpr (std::is_same_v<S, ClipPathShape::Path>) {
          out += "path(";
          const std::string_view rule = fill_rule_keyword(s.evenodd, s.fill_rule_given);
          if (!rule.empty()) {
            out += rule;
            // In path() the rule is set off by a comma, whereas shape() below takes just a blank
            // before "from".
            out += ", ";
          }
          append_escaped_path_data(out, s.data);
          out += ')';
        } else if constexpr (std::is_same_v<S, ClipPathShape::Shape>) {
          out += "shape(";
          const std::string_view rule = fill_rule_keyword(s.evenodd, s.fill_rule_given);
          if (!rule.empty()) {
            out += rule;
            out += ' ';
          }
          out += "from ";
          append_pair(out, s.start_x, s.start_y);
          // Each command brings its own leading comma, so a shape without commands ends cleanly
          // after the start point.
          for (const ShapeCommand& command : s.commands) {
            out += ", ";
            append_command(out, command);
          }
          out += ')';
        }
        // BoxOnly: the empty text.
      },
      shape.v);
}

std::string fmt_clip_path(const ClipPathShape& shape) {
  std::string out;
  append_clip_path(out, shape);
  return out;
}

}  // namespace qv::style
