#pragma once
// font-size and line-height declarations into their record values, from
// text and from the CSS parser's typed <length-percentage> values. Nothing
// is resolved here: relative parts stay as fixed-point factors of a
// LengthSum (the record's LengthTerms) until the style resolution.
//
// Factors are 32.32 fixed point. A number whose magnitude is 2^31 or more,
// or that is not finite, has no factor: the converters give the not-set
// kind for it. Sums and products of the words saturate at the 64-bit range.

#include <optional>
#include <string_view>

#include "css/units.h"
#include "css/values/length.h"
#include "style/record/values.h"

namespace qv::style {

// The seven-word sum of font sizes and line heights (pt, em, rem, vw, vh,
// vmin, vmax; viewport words as fractions, 50vw is 0.5).
using LengthSum = LengthTerms;
// The declared line-height value; Multiple and Terms carry the em and
// percentage factors and the mixed sums.
using LineHeightValue = LineHeight;

// The exact value of `value` rounded to the nearest multiple of 2^-32 (ties
// to even); none when it is not finite or at least 2^31 in magnitude.
std::optional<Factor> factor_from_f32(float value);

// One dimension as a sum: absolute units into pt (through CSS pixels, then
// × 0.75), em and rem as factors, vw/vh/vmin/vmax as number / 100; none for
// every other unit or a number without a factor.
std::optional<LengthSum> length_sum_from_dimension(css::LengthUnit unit, float number);
// A calc() tree as a sum: percentages count as em, sums and number products
// fold; none for a bare number or any math function but calc().
std::optional<LengthSum> length_sum_from_calc(const css::values::CalcNode& node);

// Keywords (medium, larger, ...), "0" and "+0", the CSS-wide keywords (every
// one but initial as Inherit), and any length-percentage the CSS parser
// reads; NotSet for anything else, a bare number and negative sizes.
FontSizeValue parse_font_size(std::string_view text);
FontSizeValue font_size_from_css(const css::values::LengthPercentage& value);

// A length the two readers above give NotSet for that only the element can
// fold: one holding ex or ch (2ex, calc(1em + 1ex)), whose base is a face's
// x-height or "0" advance, or one comparing units (min(10vw, 1ex)). A plain
// negative dimension is no such length. The caller keeps it as text until
// the face is known: the parent's for a font size, the element's own for a
// line height.
bool font_length_waits_for_element(const css::values::LengthPercentage& value);
bool font_length_waits_for_element(std::string_view text);

// normal, the CSS-wide keywords, a plain non-negative number (a multiplier),
// or a length-percentage; NotSet for anything else.
LineHeightValue parse_line_height(std::string_view text);
LineHeightValue line_height_from_css(const css::values::LengthPercentage& value);

}  // namespace qv::style
