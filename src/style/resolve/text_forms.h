#pragma once
// Short CSS-like texts of style values, written by the computed-style dump
// and the style traces: lengths, four-value groups, corner radii, position
// axes, transform steps, filter chains and text shadows.
//
// Number form. Every number is printed from a 32-bit float in plain decimal
// notation (never an exponent) with a fixed count of fraction digits: the
// correctly rounded decimal of the float's exact value, exact ties to the
// even digit. A set sign bit prints "-" even when the digits are all zero
// (-0.000); NaN prints "NaN", infinities "inf" and "-inf". A Pt is first
// turned into its nearest float. Lengths and filter amounts use 3 digits,
// scale factors and radian angles 6, colour channels 0.
//
// Every function reads its value and returns (or appends) a new text; none
// keeps state or fails. The append forms write into the caller's buffer so
// that a large text is built without intermediate strings.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "style/record/values.h"

namespace qv::style {

// The number form with `digits` fraction digits (clamped to 0..9).
void append_number(std::string& out, float value, int digits);
std::string fmt_number(float value, int digits);
// A Pt through Pt::to_f32, 3 digits, no unit.
void append_points(std::string& out, Pt value);

// "#rrggbb", lower-case: each channel (of a translucent colour composited
// over white) clamped to 0..1, times 255, rounded half away from zero; a
// NaN channel gives 00.
void append_hex_color(std::string& out, const Color& color);
std::string fmt_hex_color(const Color& color);

// Length::fmt_css into `out`. A NotSet length (never handed over by
// callers) writes nothing.
void append_length_css(std::string& out, const Length& length);

// The four texts separated by single spaces, always four.
void append_length_quad(std::string& out, const LengthQuad& quad);
std::string fmt_length_quad(const LengthQuad& quad);
// The shorthand form: one to four texts (values compared with Length
// equality, so NaN values never collapse).
void append_length_quad_short(std::string& out, const LengthQuad& quad);
std::string fmt_length_quad_short(const LengthQuad& quad);
// The short form of the horizontal radii, then " / " and the short form of
// the vertical radii when the two quads differ.
void append_corner_radii(std::string& out, const CornerRadii& radii);
std::string fmt_corner_radii(const CornerRadii& radii);

// One axis of a position: "center", the start or end keyword alone for a
// zero-point offset, the offset alone from the start, or the end keyword and
// the offset ("right 10.000pt").
void append_position_component(std::string& out, const PositionComponent& component,
                               std::string_view start_keyword, std::string_view end_keyword);
std::string fmt_position_component(const PositionComponent& component,
                                   std::string_view start_keyword, std::string_view end_keyword);

// One transform step: translate(x, y), scale(sx, sy), rotate(arad),
// skew(axrad, ayrad), matrix(a, b, c, d, ept, fpt).
void append_transform(std::string& out, const Transform& step);
std::string fmt_transform(const Transform& step);
// One text per step, in order.
std::vector<std::string> collect_transform_texts(std::span<const Transform> steps);

// A filter chain as its non-neutral items in a fixed order (blur, drop
// shadows, brightness, contrast, invert, sepia, hue-rotate, opacity,
// saturate); "none" when nothing is left.
void append_filter(std::string& out, const PaintFilterSpec& filter);
std::string fmt_filter(const PaintFilterSpec& filter);

// One text shadow: x, y and blur as lengths, then the colour, "#rrggbb" when
// the alpha is 0.999 or more, else "rgba(r, g, b, a)".
void append_text_shadow(std::string& out, const ShadowSpec& shadow);
// Appends one text per shadow, in order, to `out`.
void collect_text_shadow_texts(std::span<const ShadowSpec> shadows, std::vector<std::string>& out);

}  // namespace qv::style
