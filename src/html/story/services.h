#pragma once
// Small services of the story builders: a table's border side colours and
// packed side styles, the key=value pairs of `data-qv`, and the reversal of
// marker digit pieces. (Counter texts of counters(): format_counter_values
// in markers.h; owner-path steps: dom_path_steps in match.h.)

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "style/record/computed_style.h"

namespace qv::html {

// Top, right, bottom, left: each side's own colour, else border-color, else
// `default_color`.
std::array<canvas::Color, 4> resolve_border_side_colors(const style::ComputedStyle& style,
                                                        canvas::Color default_color);

// The four side styles as line-style codes, one byte each from the lowest
// (top, right, bottom, left); none and hidden give 0.
std::uint32_t pack_border_styles(const style::ComputedStyle& style);

// The pieces in reverse order, each unchanged.
std::vector<std::string> reversed_pieces(std::span<const std::string> pieces);

using KeyValuePairs = std::vector<std::pair<std::string, std::string>>;

// One "key = value" piece (see parse_declared_pair in item_ops.h).
std::optional<std::pair<std::string, std::string>> parse_key_value_pair(std::string_view piece);

// The pairs of a `data-qv` value: split at every ";", each piece through
// parse_key_value_pair, in order, duplicates kept.
KeyValuePairs parse_key_value_list(std::string_view text);
inline KeyValuePairs collect_declared_pairs(std::string_view text) { return parse_key_value_list(text); }

}  // namespace qv::html
