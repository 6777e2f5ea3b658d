#pragma once
// Per-font values computed once at registration, in thousandths of an em
// (font units x 1000 / unitsPerEm), and the one way a character code becomes
// a glyph id of a face.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "font/font_face.h"

namespace qv::font {

// Position and thickness of a line (underline or strikeout).
struct LineMetric {
  std::int16_t position = 0;
  std::int16_t thickness = 0;
  friend bool operator==(const LineMetric&, const LineMetric&) = default;
};

// Kerning between two glyph ids (left, right): the pairs sorted, in one
// block, since every registered font holds thousands of them.
class KerningMap {
 public:
  using key_type = std::pair<std::uint16_t, std::uint16_t>;
  using value_type = std::pair<key_type, std::int16_t>;
  using const_iterator = std::vector<value_type>::const_iterator;

  KerningMap() = default;
  // Any order; of pairs with equal keys the first is kept.
  KerningMap(std::initializer_list<value_type> pairs);

  // Adds a pair whose key is greater than every key held.
  void append(key_type key, std::int16_t value) { entries_.emplace_back(key, value); }

  const_iterator find(key_type key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const value_type& e, const key_type& k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  friend bool operator==(const KerningMap&, const KerningMap&) = default;

 private:
  std::vector<value_type> entries_;
};

struct FontMetrics {
  // Advance widths and glyph ids of the characters U+0020 ... U+00FF: entry i
  // belongs to code 32 + i; 0 where there is no glyph.
  std::array<std::uint16_t, 224> widths{};
  std::array<std::uint16_t, 224> glyph_ids{};
  // Pairs of non-zero glyph ids from glyph_ids whose scaled value is not 0.
  KerningMap kerning;
  // x min, y min, x max, y max of the head table.
  std::array<std::int16_t, 4> bbox{};
  std::optional<LineMetric> underline;  // absent without a post table
  std::optional<LineMetric> strikeout;  // absent without an OS/2 table
  std::int16_t ascender = 0;
  std::int16_t descender = 0;  // negative below the baseline
  std::int16_t line_gap = 0;
  std::int16_t cap_height = 0;
  // The OS/2 x-height, else the top of the "x" outline; 0 when neither is
  // there.
  std::int16_t x_height = 0;
  std::int16_t italic_angle = 0;  // whole degrees, not scaled
  std::uint16_t stem_v = 80;
  std::uint16_t missing_width = 0;  // the width of the space
  bool is_fixed_pitch = false;
  bool is_symbolic = false;
  std::uint8_t first_char = 32;
  std::uint8_t last_char = 255;

  // The metrics of a face and whether it has CFF outlines.
  static std::pair<FontMetrics, bool> from_face(const FontFace& face);

  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// Which character map a face needs besides its Unicode lookup.
struct UnicodeCmapChoice {
  bool is_symbolic = false;
  // Index of the chosen cmap encoding record; absent when the Unicode lookup
  // is all that is used.
  std::optional<std::uint16_t> subtable;
  friend bool operator==(const UnicodeCmapChoice&, const UnicodeCmapChoice&) = default;
};

UnicodeCmapChoice select_unicode_cmap(const FontFace& face);

// The glyph id of a character code: the Unicode lookup first (for Unicode
// scalar values), then the chosen subtable at the code and at 0xF000 + code,
// where symbol fonts keep their glyphs.
std::optional<std::uint16_t> cmap_glyph_index(const FontFace& face, std::uint32_t code,
                                              const UnicodeCmapChoice& choice);

}  // namespace qv::font
