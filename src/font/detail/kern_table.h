#pragma once
// A reader for the legacy `kern` table (the OpenType version 0 layout and
// the older version 1.0 layout), formats 0, 2 and 3. Every read is bounds
// checked; a damaged subtable contributes nothing.

#include <cstdint>
#include <span>
#include <vector>

namespace qv::font::detail {

struct KernSubtable {
  std::uint8_t format = 0;
  std::span<const std::uint8_t> bytes;  // the whole subtable, header included
  std::size_t header_size = 0;          // 6 (version 0) or 8 (version 1.0)
  // Format 0: every pair key greater than the one before.
  bool sorted = false;
  // Format 0 with pairs out of order (searched pair by pair): the glyphs
  // that occur on each side of some pair. A glyph that occurs in no pair
  // cannot be found by the search, so these let most pair questions be
  // answered without one. Empty for a sorted subtable, which is walked.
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

// True for a format 0 subtable whose pairs are strictly sorted, so that each
// pair occurs once and a walk finds what the search would.
bool is_sorted_format0(const KernSubtable& sub);
// The pairs of such a subtable whose glyphs are both among `glyphs` (sorted
// and distinct), in table order, which is pair order.
std::vector<KernPair> format0_pairs_among(const KernSubtable& sub, std::span<const std::uint16_t> glyphs);

// The subtable's value for a glyph pair, in font units (0 when none).
std::int32_t kern_pair_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right);

// Adds (32-bit, saturating) kern_pair_value(sub, glyphs[i], glyphs[j]) into
// sums[i * n + j] for every pair, n = glyphs.size(); `glyphs` sorted and
// distinct. A format 0 subtable whose pairs are strictly sorted is walked
// once instead of searched per pair, with the same sums.
void add_kern_pair_values(const KernSubtable& sub, std::span<const std::uint16_t> glyphs,
                          std::span<std::int32_t> sums);

}  // namespace qv::font::detail
