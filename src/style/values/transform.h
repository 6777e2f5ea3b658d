#pragma once
// CSS transforms: the transform list, the individual translate, rotate and
// scale properties, transform-origin, and the angle reader other value
// readers share.
//
// Drawing is two-dimensional: a 3-D function is accepted only when it equals
// a 2-D one, and one refused function refuses the whole list (never a
// partial list). Lengths stay unresolved, except a matrix translation, which
// CSS gives in pixels and becomes points at once. Numbers must be finite.
// Absent results mean "not a valid value"; an empty list means none.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "style/record/values.h"

namespace qv::style {

std::optional<TransformList> parse_transform_list(std::string_view text);
// The individual properties: none (the empty list) or exactly one step.
std::optional<TransformList> parse_translate(std::string_view text);
std::optional<TransformList> parse_rotate(std::string_view text);
std::optional<TransformList> parse_scale(std::string_view text);
// x then y; one or two pieces of keywords and lengths, an unset axis 50%.
std::optional<std::pair<Length, Length>> parse_transform_origin(std::string_view text);

// An angle in radians: deg, grad, rad or turn (white space before the unit
// allowed), or the bare "0".
std::optional<float> parse_angle(std::string_view text);

// Argument readers of the transform functions (the text between the
// parentheses of one function).
std::optional<Transform> parse_translate_args(std::string_view text);
std::optional<Transform> parse_scale_args(std::string_view text);
std::optional<Transform> parse_skew_args(std::string_view text);
std::optional<Transform> parse_rotate3d_args(std::string_view text);
std::optional<Transform> parse_matrix_args(std::string_view text);
std::optional<Transform> parse_matrix3d_args(std::string_view text);
// Exactly `count` numbers separated by commas, or else by ASCII white space.
std::optional<std::vector<float>> parse_number_list(std::string_view text, std::size_t count);
// A number, or a percentage divided by 100.
std::optional<float> parse_scale_factor(std::string_view text);
std::optional<float> parse_finite_number(std::string_view text);

// matrix(a, b, c, d, e, f) with e and f in CSS pixels; none when a number is
// not finite.
std::optional<Transform> transform_from_matrix(float a, float b, float c, float d, float e, float f);
// matrix3d() in CSS's column-major order; none unless it is a 2-D matrix
// (within 1e-6).
std::optional<Transform> transform_from_matrix3d(const std::vector<float>& m);

}  // namespace qv::style
