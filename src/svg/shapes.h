#pragma once
// The basic shapes as path segments in the element's user space, and the
// number-list reader shared with transform lists. Geometry attributes are
// read with parse_svg_length: units dropped, percentages unreadable.

#include <optional>
#include <string_view>
#include <vector>

#include "svg/path_data.h"
#include "svg/xml.h"

namespace qv::svg {

// None when the shape has no usable size (the element draws nothing).
std::optional<std::vector<SvgPathSegment>> parse_svg_rect(const XmlElement& element);
std::optional<std::vector<SvgPathSegment>> parse_svg_circle(const XmlElement& element);
std::optional<std::vector<SvgPathSegment>> parse_svg_ellipse(const XmlElement& element);
std::optional<std::vector<SvgPathSegment>> parse_svg_line(const XmlElement& element);  // always a list
// polygon (closed) and polyline (open).
std::optional<std::vector<SvgPathSegment>> parse_svg_points(const XmlElement& element, bool closed);

// Four cubic quarters from the right-most point through the bottom.
std::vector<SvgPathSegment> ellipse_to_cubics(float cx, float cy, float rx, float ry);

// Split at commas and white space; pieces that are not plain numbers
// (10px, 5-3) are skipped.
std::vector<float> parse_svg_number_list(std::string_view text);

}  // namespace qv::svg
