#pragma once
// A reader for the legacy `kern` table (the OpenType version 0 layout and
// the older version 1.0 layout), formats 0, 2 and 3. Every read is bounds
// checked; a damaged subtable contributes nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::font::detail {

struct KernSubtable {
  std::uint8_t format = 0;
  std::span<const std::uint8_t> bytes;  // the whole subtable, header included
  std::size_t header_size = 0;          // 6 (version 0) or 8 (version 1.0)
  // Format 0 with pairs out of order, after index_for_search: the glyphs
  // that occur on each side of some pair. A glyph that occurs in no pair
  // cannot be found by the search, so these let most pair questions be
  // answered without one. Empty otherwise (the search alone answers).
  std::vector<bool> left_glyphs;
  std::vector<bool> right_glyphs;
};

// The subtables that kern horizontally and are neither cross-stream nor
// state machines, in table order. The spans point into `table`.
std::vector<KernSubtable> horizontal_kern_subtables(std::span<const std::uint8_t> table);

struct KernPair {
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  std::int16_t value = 0;
};

// For a format 0 subtable whose pairs are strictly sorted (so that each pair
// occurs once and a walk finds what the search would): its pairs whose
// glyphs are both among `glyphs` (sorted and distinct), in table order,
// which is pair order. Nothing for any other subtable.
std::optional<std::vector<KernPair>> sorted_format0_pairs_among(const KernSubtable& sub,
                                                               std::span<const std::uint16_t> glyphs);

// Readies a format 0 subtable whose pairs are out of order for questions
// pair by pair (kern_pair_value); nothing changes for any other.
void index_for_search(KernSubtable& sub);

// The subtable's value for a glyph pair, in font units (0 when none).
std::int32_t kern_pair_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right);

// Adds (32-bit, saturating) kern_pair_value(sub, glyphs[i], glyphs[j]) into
// sums[i * n + j] for every pair, n = glyphs.size(); `glyphs` sorted and
// distinct. A format 0 subtable whose pairs are strictly sorted is walked
// once instead of searched per pair, with the same sums.
void add_kern_pair_values(const KernSubtable& sub, std::span<const std::uint16_t> glyphs,
                          std::span<std::int32_t> sums);

}  // namespace qv::font::detail
