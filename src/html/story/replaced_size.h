#pragma once
// Box sizes of images and inline drawings read before their content is
// known: the absolute width and height of a style attribute, and the box of
// an inline svg from its attributes, viewBox and computed size (300 by 150
// CSS pixels without any). 1 CSS pixel = 0.75 pt; boxes are at least 1 pt.

#include <optional>
#include <string_view>

#include "canvas/geometry.h"
#include "style/record/computed_style.h"

namespace qv::html {

struct InlineStyleSize {
  std::optional<canvas::Pt> width;
  std::optional<canvas::Pt> height;
  friend bool operator==(const InlineStyleSize&, const InlineStyleSize&) = default;
};

// The width and height a style attribute declares in absolute units (px,
// in, cm, mm, q, pt, pc); !important declarations win; the last declaration
// of a side decides, and one in another unit leaves it unset. Both unset
// without an attribute or for a text the parser refuses.
InlineStyleSize inline_style_size(std::optional<std::string_view> style_attribute);

// The default box of an inline svg.
inline constexpr canvas::Pt kDefaultSvgWidth = canvas::Pt::from_milli(225000);
inline constexpr canvas::Pt kDefaultSvgHeight = canvas::Pt::from_milli(112500);

// The box of an inline svg. Each side: the style attribute, else the width
// or height attribute (CSS pixels, trailing "px" allowed), else the computed
// size against the default box; a missing side follows from the other
// through the viewBox ratio, or the viewBox size when neither is known, or
// the default.
canvas::Size inline_svg_box_size(std::optional<canvas::Pt> style_width, std::optional<canvas::Pt> style_height,
                                 std::optional<std::string_view> width_attribute,
                                 std::optional<std::string_view> height_attribute,
                                 std::optional<std::string_view> view_box, const style::ComputedStyle& style);
inline canvas::Size inline_svg_size(const InlineStyleSize& style_size, std::optional<std::string_view> width_attribute,
                                    std::optional<std::string_view> height_attribute,
                                    std::optional<std::string_view> view_box, const style::ComputedStyle& style) {
  return inline_svg_box_size(style_size.width, style_size.height, width_attribute, height_attribute, view_box, style);
}

}  // namespace qv::html
