#pragma once
// Typed <image> values (none, url(), linear, radial and conic gradients with
// their colour stops) and <position>.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"
#include "css/values/color.h"
#include "css/values/length.h"

namespace qv::css::values {

// One axis of a <position>: an edge (left/top is Start, right/bottom End)
// with an optional offset from it, or a bare offset from the start edge.
struct PositionComponent {
  enum class Edge : std::uint8_t { Start, Center, End };
  Edge edge = Edge::Center;
  // A keyword was written (or implied, as the centre of a one-value
  // position); false for a bare offset.
  bool keyword = true;
  std::optional<LengthPercentage> offset;

  bool operator==(const PositionComponent&) const = default;
};

struct Position {
  PositionComponent x;
  PositionComponent y;

  bool operator==(const Position&) const = default;
};

struct StopPosition {
  bool is_angle = false;
  LengthPercentage length;  // when !is_angle
  Angle angle;              // when is_angle

  bool operator==(const StopPosition&) const = default;
};

// A colour stop, or a colour hint (a bare position between two stops).
struct ColorStop {
  bool hint = false;
  CssColor color;                     // stops only
  std::optional<StopPosition> position;
  std::optional<StopPosition> position2;  // a double-position stop

  bool operator==(const ColorStop&) const = default;
};

struct LinearGradient {
  bool repeating = false;
  // "-webkit-", "-moz-" or "-o-" for the prefixed forms, whose direction
  // names the side the gradient starts from (no "to").
  std::string vendor_prefix;
  enum class Direction : std::uint8_t { Default, Angle, SideOrCorner };
  Direction direction = Direction::Default;
  Angle angle;
  // SideOrCorner: -1 left / top, +1 right / bottom, 0 not given.
  std::int8_t to_x = 0;
  std::int8_t to_y = 0;
  std::vector<ColorStop> stops;

  bool operator==(const LinearGradient&) const = default;
};

struct RadialGradient {
  bool repeating = false;
  std::string vendor_prefix;
  enum class Shape : std::uint8_t { Default, Circle, Ellipse };
  Shape shape = Shape::Default;
  enum class Extent : std::uint8_t { Default, ClosestSide, ClosestCorner, FarthestSide, FarthestCorner, Explicit };
  Extent extent = Extent::Default;
  // Explicit: one radius for a circle, two for an ellipse.
  std::vector<LengthPercentage> radii;
  std::optional<Position> position;
  std::vector<ColorStop> stops;

  bool operator==(const RadialGradient&) const = default;
};

struct ConicGradient {
  bool repeating = false;
  std::optional<Angle> from;
  std::optional<Position> position;
  std::vector<ColorStop> stops;  // positions are angles or percentages

  bool operator==(const ConicGradient&) const = default;
};

struct Image {
  enum class Kind : std::uint8_t { None, Url, Linear, Radial, Conic };
  Kind kind = Kind::None;
  std::string url;  // Url: the URL text
  LinearGradient linear;
  RadialGradient radial;
  ConicGradient conic;

  bool operator==(const Image&) const = default;
};

// Readers of whole spans and texts (none, url() or a gradient).
std::optional<Image> read_image(ComponentSpan values);
std::optional<Image> parse_image_text(std::string_view text);
// <position> (1 to 4 values).
std::optional<Position> read_position(ComponentSpan values);

std::optional<std::string> serialize_image(const Image& image);
std::optional<std::string> serialize_position(const Position& position);

}  // namespace qv::css::values
