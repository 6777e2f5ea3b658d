#pragma once
// The records shared by the SVG readers, the element walker and the
// command emitter. An SVG document is reduced once to a flat list of
// SvgItems whose geometry is final (points in the drawing box, y down);
// nothing of the XML tree survives the parse.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "canvas/command.h"
#include "font/affine.h"
#include "svg/path_data.h"

namespace qv::svg {

// (a, b, c, d, e, f): (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
using SvgTransform = font::Affine;
inline constexpr SvgTransform kIdentityTransform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The settings inherited from parent to child and copied into each shape.
// Defaults are the root element's values.
struct SvgStyle {
  std::vector<float> dash_array;                         // points; empty: solid
  std::optional<std::string> fill_ref;                   // id of url(#id)
  std::optional<canvas::Color> fill = canvas::Color{};   // none: no solid fill
  std::optional<std::string> stroke_ref;
  std::optional<canvas::Color> stroke;
  canvas::Color color;  // the color property, which currentColor paints
  // Set only in a shape item's own copy, when its fill names a gradient.
  std::optional<canvas::Shading> fill_shading;
  float stroke_width = 1.0f;
  float miter_limit = 4.0f;
  float dash_offset = 0.0f;
  float fill_opacity = 1.0f;    // enclosing opacities already multiplied in
  float stroke_opacity = 1.0f;
  bool fill_evenodd = false;
  std::uint8_t line_cap = 0;    // 0 butt, 1 round, 2 square
  std::uint8_t line_join = 0;   // 0 miter, 1 round, 2 bevel

  friend bool operator==(const SvgStyle&, const SvgStyle&) = default;
};

struct SvgShapeItem {
  std::vector<SvgPathSegment> path;  // box points
  SvgStyle style;
  std::optional<std::vector<SvgPathSegment>> clip;  // box points
  bool clip_evenodd = false;
  friend bool operator==(const SvgShapeItem&, const SvgShapeItem&) = default;
};

struct SvgImageItem {
  std::string href;  // as written; becomes the draw command's resource id
  float x = 0, y = 0, width = 0, height = 0;  // box points
  friend bool operator==(const SvgImageItem&, const SvgImageItem&) = default;
};

using SvgItem = std::variant<SvgShapeItem, SvgImageItem>;

// A relative coordinate is a fraction (a percentage / 100, or a default),
// an absolute one a plain number.
struct SvgGradientCoord {
  float value = 0.0f;
  bool relative = true;
  friend bool operator==(const SvgGradientCoord&, const SvgGradientCoord&) = default;
};

struct SvgLinearGradient {
  std::vector<canvas::ShadingStop> stops;
  SvgGradientCoord x1{0.0f}, y1{0.0f}, x2{1.0f}, y2{0.0f};
  bool user_space = false;
  std::optional<SvgTransform> transform;
  friend bool operator==(const SvgLinearGradient&, const SvgLinearGradient&) = default;
};

struct SvgRadialGradient {
  std::vector<canvas::ShadingStop> stops;
  SvgGradientCoord cx{0.5f}, cy{0.5f}, r{0.5f};
  bool user_space = false;
  std::optional<SvgTransform> transform;
  friend bool operator==(const SvgRadialGradient&, const SvgRadialGradient&) = default;
};

using SvgGradient = std::variant<SvgLinearGradient, SvgRadialGradient>;
// Keyed by the gradient element's id; ordered, so no output depends on
// hash order.
using SvgGradientMap = std::map<std::string, SvgGradient, std::less<>>;

// At least one of the three is present.
struct SvgCompoundSelector {
  std::optional<std::string> tag;  // lower case
  std::optional<std::string> id;
  std::vector<std::string> classes;
  friend bool operator==(const SvgCompoundSelector&, const SvgCompoundSelector&) = default;
};

// One selector of a rule of a `style` element.
struct SvgCssRule {
  std::vector<SvgCompoundSelector> compounds;  // descendant combinators between them
  std::array<std::uint16_t, 3> specificity{};  // ids, classes, tags
  std::string declarations;                    // the block written back as CSS
  std::uint64_t order = 0;                     // rule number over all style elements
  friend bool operator==(const SvgCssRule&, const SvgCssRule&) = default;
};

}  // namespace qv::svg
