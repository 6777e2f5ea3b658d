#pragma once
// Straight border bands: one side of a box's or table cell's border along
// one edge of a rectangle, in the eight line styles, and the dash patterns
// and shades those styles share with the rounded painters.
//
// Coordinates are page points, y down; the band lies inside the rectangle.

#include <array>
#include <cstdint>

#include "canvas/canvas.h"

namespace qv::paint {

using canvas::Canvas;
using canvas::Color;
using canvas::Pt;

enum class BorderSide : std::uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// Border style codes as the painters receive them.
namespace border_style {
inline constexpr std::uint8_t kSolid = 0;
inline constexpr std::uint8_t kDotted = 1;
inline constexpr std::uint8_t kDashed = 2;
inline constexpr std::uint8_t kDouble = 3;
inline constexpr std::uint8_t kGroove = 4;
inline constexpr std::uint8_t kRidge = 5;
inline constexpr std::uint8_t kInset = 6;
inline constexpr std::uint8_t kOutset = 7;
}  // namespace border_style

// Widths in the order top, right, bottom, left.
using SideWidths = std::array<Pt, 4>;

// The colour mixed 45 % toward black / toward white, per channel in single
// precision.
Color dark_shade(const Color& c);
Color light_shade(const Color& c);

// One side as a band of its own width. Nothing for a width not above 0 or
// a style code above 7.
void paint_border_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height,
                       const SideWidths& widths, const Color& color, std::uint8_t style);

// The side's band of width b filled with one colour.
void fill_border_edge(Canvas& canvas, BorderSide side, Pt x, Pt y, Pt width, Pt height, Pt b,
                      const Color& color);

// Line cap and dash of a style for line width w (round dots, projecting
// dashes, else a solid butt line); always appends SetDash.
void apply_border_dash(Canvas& canvas, std::uint8_t style, Pt w);

}  // namespace qv::paint
