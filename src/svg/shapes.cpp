/*
 * Reads geometry attributes and builds move, line, curve and close segments in the element's own
 * coordinates, leaving transforms to later steps. A missing position counts as 0, while a missing
 * or non-positive size means no shape. Circles and ellipses share ellipse_to_cubics, and point
 * lists go through the same number reader as transform arguments.
 */
#include "svg/shapes.h"

#include "svg/detail/number.h"
#include "svg/values.h"

namespace qv::svg {

namespace {

using S = SvgPathSegment;

// Absent reads as "0"; unreadable gives 0.
float position(const XmlElement& e, std::string_view name) {
  return parse_svg_length(e.attribute(name).value_or("0")).value_or(0.0f);
}

// Unlike position, this keeps absent or unreadable apart from 0, so callers can refuse the shape.
std::optional<float> size(const XmlElement& e, std::string_view name) {
  auto v = e.attribute(name);
  if (!v) return std::nullopt;
  return parse_svg_length(*v);
}

}  // namespace

std::optional<std::vector<S>> parse_svg_rect(const XmlElement& e) {
  const float x = position(e, "x"), y = position(e, "y");
  const auto w = size(e, "width"), h = size(e, "height");
  // Written as !(v > 0) rather than v <= 0 so that NaN is refused as well.
  if (!w || !h || !(*w > 0.0f) || !(*h > 0.0f)) return std::nullopt;
  return std::vector<S>{S::move_to(x, y), S::line_to(x + *w, y), S::line_to(x + *w, y + *h),
                        S::line_to(x, y + *h), S::close_path()};
}

std::optional<std::vector<S>> parse_svg_circle(const XmlElement& e) {
  const auto r = size(e, "r");
  if (!r || !(*r > 0.0f)) return std::nullopt;
  return ellipse_to_cubics(position(e, "cx"), position(e, "cy"), *r, *r);
}

std::optional<std::vector<S>> parse_svg_ellipse(const XmlElement& e) {
  const auto rx = size(e, "rx"), ry = size(e, "ry");
  if (!rx || !ry || !(*rx > 0.0f) || !(*ry > 0.0f)) return std::nullopt;
  return ellipse_to_cubics(position(e, "cx"), position(e, "cy"), *rx, *ry);
}

std::optional<std::vector<S>> parse_svg_line(const XmlElement& e) {
  return std::vector<S>{S::move_to(position(e, "x1"), position(e, "y1")),
                        S::line_to(position(e, "x2"), position(e, "y2"))};
}

std::optional<std::vector<S>> parse_svg_points(const XmlElement& e, bool closed) {
  const auto text = e.attribute("points");
  if (!text) return std::nullopt;
  const std::vector<float> n = parse_svg_number_list(*text);
  // Two points, hence four numbers, are the least that makes a line.
  if (n.size() < 4) return std::nullopt;
  std::vector<S> out;
  out.reserve(n.size() / 2 + 1);
  out.push_back(S::move_to(n[0], n[1]));
  // A trailing unpaired number is ignored: five numbers give two points.
  for (std::size_t i = 2; i + 1 < n.size(); i += 2) out.push_back(S::line_to(n[i], n[i + 1]));
  if (closed) out.push_back(S::close_path());
  return out;
}

std::vector<S> ellipse_to_cubics(float cx, float cy, float rx, float ry) {
  // Length of a control handle as a fraction of the radius: with radius 10, each handle reaches
  // about 5.52 from its end point, along the tangent there.
  constexpr float k = 0.5522848f;
  const float kx = k * rx, ky = k * ry;
  return {S::move_to(cx + rx, cy),
          S::curve_to(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry),
          S::curve_to(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy),
          S::curve_to(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry),
          S::curve_to(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy),
          S::close_path()};
}

std::vector<float> parse_svg_number_list(std::string_view text) {
  std::vector<float> out;
  for (std::string_view piece : detail::split_list(text)) {
    // Skipped pieces leave no gap, so the result can be shorter than the list and callers must
    // check its size before indexing.
    if (auto v = detail::parse_float(piece)) out.push_back(*v);
  }
  return out;
}

}  // namespace qv::svg
