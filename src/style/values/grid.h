#pragma once
// What grid layout needs of the grid properties: how many tracks a template
// defines, and the line an item starts on. Track sizes, line names, spans
// and auto-placement are read past and dropped. Pure functions; nothing is
// logged.
//
// Track counts are data, not allocation sizes: a repeat() count may be as
// large as 2^64 - 1, and products and sums saturate there. Whoever lays out
// tracks must cap them itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::style {

// Nesting of repeat() beyond this depth counts nothing.
inline constexpr int kMaxGridTrackDepth = 8;

// grid-template-columns and grid-template-rows: the track count, never 0;
// none for none, an empty text or a template of line names only. Only the
// part before a "/" counts.
std::optional<std::uint64_t> parse_grid_template_tracks(std::string_view text);

// A start line (grid-column-start, grid-row-start, grid-column, grid-row):
// the first token of the part before a "/" when it is a positive 32-bit
// integer; none for auto, span, names, 0, negatives and anything else.
std::optional<std::int32_t> parse_grid_line(std::string_view text);

// grid-area: the lines of the first and second "/" parts; the second is
// absent without a slash. Later parts are ignored.
std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> parse_grid_line_pair(std::string_view text);

// The tracks of a track list at a repeat() nesting depth, saturating at
// 2^64 - 1; 0 above kMaxGridTrackDepth (a negative depth counts as 0).
// Line-name groups count nothing; a repeat() that cannot be expanded
// (auto-fill, auto-fit, a zero or unreadable count, an empty or name-only
// list) counts as one track.
std::uint64_t count_grid_tracks(std::string_view text, int depth);

// Tokens between white space outside () and [] (a stray closer never takes
// a depth below 0), trimmed, none empty. No quoting.
std::vector<std::string> split_grid_tokens(std::string_view text);

}  // namespace qv::style
