#pragma once
// Path segments and the SVG path-data reader. Only four segment kinds
// exist: lines, cubic curves, moves and closes; quadratic curves and
// elliptical arcs are converted to cubics while reading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace qv::svg {

enum class SvgSegmentKind : std::uint8_t { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };

// Coordinates in the order x1 y1 x2 y2 x y. MoveTo and LineTo keep their
// point in the first pair (p[0], p[1]); CurveTo uses all three pairs (first
// control point, second control point, end point); ClosePath none.
struct SvgPathSegment {
  SvgSegmentKind kind = SvgSegmentKind::MoveTo;
  std::array<float, 6> p{};

  static SvgPathSegment move_to(float x, float y) { return {SvgSegmentKind::MoveTo, {x, y, 0, 0, 0, 0}}; }
  static SvgPathSegment line_to(float x, float y) { return {SvgSegmentKind::LineTo, {x, y, 0, 0, 0, 0}}; }
  static SvgPathSegment curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    return {SvgSegmentKind::CurveTo, {x1, y1, x2, y2, x, y}};
  }
  static SvgPathSegment close_path() { return {SvgSegmentKind::ClosePath, {}}; }

  // How many points the kind uses: 1, 1, 3, 0.
  int point_count() const {
    return kind == SvgSegmentKind::CurveTo ? 3 : kind == SvgSegmentKind::ClosePath ? 0 : 1;
  }

  friend bool operator==(const SvgPathSegment&, const SvgPathSegment&) = default;
};

// Reads path data (a `d` attribute, the text of a CSS path()) in the units
// of the text. Never fails: reading stops where no progress is possible and
// keeps what it produced. Data that starts with a drawing command instead
// of a move begins with MoveTo (0, 0), so every path has a current point.
// At most max_segments segments are produced; the rest is dropped.
std::vector<SvgPathSegment> parse_svg_path_data(
    std::string_view d, std::size_t max_segments = std::numeric_limits<std::size_t>::max());

// An elliptical arc from (x0, y0) to (x, y) as cubic curves, each spanning
// at most a quarter turn (single precision throughout). A degenerate arc (a
// zero radius, equal end points) or one whose geometry is not finite is a
// single LineTo (x, y). Never a MoveTo or ClosePath.
std::vector<SvgPathSegment> arc_to_cubics(float x0, float y0, float rx, float ry, float rotation_deg,
                                          bool large_arc, bool sweep, float x, float y);

}  // namespace qv::svg
