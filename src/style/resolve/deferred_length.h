#pragma once
// Lengths through var(): a single reference with fallback, a bare custom
// property name, sums and differences of terms, one product or quotient
// with a number or a percentage, and otherwise the plain length reader
// (after substitution when the text still holds var()).
//
// Depth limit 16; every hop through a custom property costs two levels (the
// name, then its value), every term or operand of the arithmetic two. A
// visited list in the context stops cycles.

#include <optional>
#include <string_view>

#include "style/record/values.h"
#include "style/resolve/var_refs.h"

namespace qv::style {

inline constexpr int kLengthDepthLimit = 16;

// None when a reference does not resolve, the limit is passed, or the text
// gives no length. A custom property stored as a length gives that Length
// unchanged, whatever its kind.
std::optional<Length> resolve_var_length(VarContext& ctx, std::string_view text, int depth);

// A number through var(): a custom property stored as a point length gives
// its CSS pixels (points / 0.75), a percentage, em or rem length its number;
// a plain "n%" gives n / 100, a plain number itself. Non-finite numbers are
// no number.
std::optional<float> resolve_var_factor(VarContext& ctx, std::string_view text, int depth);

// The trimmed text, without a calc( ... ) wrapper whose parenthesis closes
// at the last byte; the inner text is trimmed too.
std::string_view strip_calc_wrapper(std::string_view text);
// A finite decimal number, trimmed.
std::optional<float> parse_plain_number(std::string_view text);
// "n%" (white space allowed before the "%") as n / 100, finite only.
std::optional<float> parse_percentage_fraction(std::string_view text);

}  // namespace qv::style
