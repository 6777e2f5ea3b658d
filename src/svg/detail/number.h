#pragma once
// The decimal number grammar shared by every SVG reader, and the small text
// helpers around it. Internal to src/svg.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/ascii.h"

namespace qv::svg::detail {

// The whole text as a decimal number: optional sign, digits with an optional
// point (at least one digit), optional exponent with at least one digit.
// Words such as inf or nan, and numbers beyond the float range, are not
// readable: they would put infinities and NaNs into the geometry. Numbers
// too small for a float read as (signed) zero or the nearest subnormal.
std::optional<float> parse_float(std::string_view text);

// True for the ASCII and Unicode white-space code points, read from UTF-8.
// trim removes them from both ends.
std::string_view trim(std::string_view text);

// Splits at commas and white space, skipping empty pieces.
std::vector<std::string_view> split_list(std::string_view text);

// Splits at white space only (class lists).
std::vector<std::string_view> split_spaces(std::string_view text);

inline bool iequals(std::string_view a, std::string_view b) { return util::ascii_iequals(a, b); }
std::string lower(std::string_view text);

}  // namespace qv::svg::detail
